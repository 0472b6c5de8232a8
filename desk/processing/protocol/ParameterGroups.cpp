#include "desk/processing/protocol/ParameterGroups.h"

#include <type_traits>
#include <utility>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

// Field builders: each says the kind, range, start value and control(s);
// programmerDefault follows the desk's unless ProgrammerDefault() says else.
FieldSpec Make(FieldKind kind, qint64 min, qint64 max, FieldDefault def, QStringList controls) {
  FieldSpec f;
  f.kind = kind;
  f.min = min;
  f.max = max;
  f.deskDefault = def;
  f.programmerDefault = std::move(def);
  f.controls = std::move(controls);
  return f;
}

FieldSpec Number(qint64 min, qint64 max, FieldDefault def, const QString& control) {
  return Make(FieldKind::Number, min, max, std::move(def), {control});
}

FieldSpec Flag(FieldDefault def, const QString& control) {
  return Make(FieldKind::Flag, 0, 1, std::move(def), {control});
}

FieldSpec Choice(QStringList items, FieldDefault def, const QString& control) {
  FieldSpec f = Make(FieldKind::Choice, 0, items.size() - 1, std::move(def), {control});
  f.items = std::move(items);
  return f;
}

// A mask of bits.size() (or controls.size()) bits, one control per bit.
FieldSpec Mask(FieldDefault def, QStringList controls, QStringList bits, QStringList items = {}) {
  const qint64 max = (qint64{1} << controls.size()) - 1;
  FieldSpec f = Make(FieldKind::BitMask, 0, max, std::move(def), std::move(controls));
  f.bits = std::move(bits);
  f.items = std::move(items);
  return f;
}

FieldSpec Text(FieldDefault def, const QString& control, int maxLength = 0, TextForm form = TextForm::Free) {
  FieldSpec f = Make(FieldKind::Text, 0, 0, std::move(def), {control});
  f.maxLength = maxLength;
  f.form = form;
  return f;
}

FieldSpec Empty() { return Make(FieldKind::Empty, 0, 0, {}, {}); }

FieldSpec Letter(QStringList letters, QStringList items, FieldDefault def, const QString& control) {
  FieldSpec f = Make(FieldKind::Letter, 0, items.size() - 1, std::move(def), {control});
  f.letters = std::move(letters);
  f.items = std::move(items);
  f.maxLength = 1;
  return f;
}

// "Name%1Suffix" for n = first..last.
QStringList Numbered(const QString& pattern, int first, int last) {
  QStringList names;
  for (int n = first; n <= last; ++n) names.append(pattern.arg(n));
  return names;
}

GroupSpec Flat(QString name, int code, QString keyword, QString dialog, QList<FieldSpec> fields) {
  GroupSpec g;
  g.name = std::move(name);
  g.shape = GroupShape::Flat;
  g.writeCode = g.readCode = g.answerCode = code;
  if (!keyword.isEmpty()) {
    g.cableWrite = g.cableRead = keyword;
    g.replyPrefix = keyword.mid(2) + u':';
    g.inProgrammer = true;
  }
  g.dialog = std::move(dialog);
  g.entries = {EntrySpec{-1, std::move(fields)}};
  return g;
}

// A list group whose set, get and answer texts begin with k; `key` is the
// cable's code ("PH" for AT_SETPH / AT_GETPH), empty when it has none.
GroupSpec List(QString name, int writeCode, const QString& key, QString dialog, QList<EntrySpec> entries) {
  GroupSpec g;
  g.name = std::move(name);
  g.shape = GroupShape::List;
  g.writeCode = writeCode;
  g.readCode = g.answerCode = writeCode + 1;
  if (!key.isEmpty()) {
    g.cableWrite = u"AT_SET"_s + key;
    g.cableRead = u"AT_GET"_s + key;
    g.replyPrefix = u"_GET"_s + key + u':';
    g.inProgrammer = true;
  }
  g.dialog = std::move(dialog);
  g.entries = std::move(entries);
  return g;
}

GroupSpec Custom(QString name, int writeCode, int readCode, int answerCode, QString cableWrite, QString cableRead,
                 QString dialog) {
  GroupSpec g;
  g.name = std::move(name);
  g.shape = GroupShape::Custom;
  g.writeCode = writeCode;
  g.readCode = readCode;
  g.answerCode = answerCode;
  g.cableWrite = std::move(cableWrite);
  g.cableRead = std::move(cableRead);
  if (!g.cableRead.isEmpty()) g.replyPrefix = g.cableRead.mid(2) + u':';
  g.dialog = std::move(dialog);
  return g;
}

const QString kPhoneDefault = u"0000000000000"_s;

QList<EntrySpec> InputReactions() {
  QList<EntrySpec> entries;
  for (int k = 0; k < 4; ++k) {
    const QString n = QString::number(k + 1);
    QStringList relays;
    for (int r = 1; r <= 4; ++r) {
      relays.append(u"OnRelay%1INT%2_CheckBox"_s.arg(r).arg(n));
      relays.append(u"OffRelay%1INT%2_CheckBox"_s.arg(r).arg(n));
    }
    QStringList reactions;
    for (const char16_t* name : {u"SendMessage", u"EndCoord", u"VoiceConnect", u"StartAccompaniment", u"OnGPS"})
      reactions.append(QString::fromUtf16(name) + u"INT"_s + n + u"_CheckBox"_s);
    entries.append({k,
                    {Number(0, 255, 3, u"TimePush"_s + n + u"_CSpinEdit"_s),
                     Mask(0, relays,
                          {u"Включить реле 1"_s, u"Выключать реле 1"_s, u"Включать реле 2"_s, u"Выключать реле 2"_s,
                           u"Включить реле 3"_s, u"Выключать реле 3"_s, u"Включать реле 4"_s,
                           u"Выключать реле 4"_s}),
                     // Inputs 1 and 2 start with message, coordinate and GPS power (19).
                     Mask(k < 2 ? 19 : 0, reactions,
                          {u"Отправить сообщение"_s, u"Выводить координату"_s, u"Производить звонок"_s,
                           u"Включить сопровождение"_s, u"Прогрев GPS приёмника"_s})}});
  }
  return entries;
}

QList<EntrySpec> OutputLines() {
  QList<EntrySpec> entries;
  for (int k = 0; k < 4; ++k) {
    const QString n = QString::number(k + 1);
    // The check box starts not set: only the lines the operator touched are sent.
    entries.append({k,
                    {Flag({}, u"OnOffOut"_s + n + u"CheckBox"_s),
                     Choice({u"секунд"_s, u"минут"_s}, 0, u"TimeValue"_s + n + u"ComboBox"_s).Optional(),
                     Number(0, 255, 0, u"TimeOff"_s + n + u"RxSpinEdit"_s).Optional()}});
  }
  return entries;
}

QList<EntrySpec> ClassRecipients() {
  // Programmer starts every box ticked, so its masks read 7, 3, 1, 3, 1; the
  // desk starts them not set, so that only the classes touched are sent.
  const QStringList classes = {u"ALARM"_s, u"DEVPARAM"_s, u"COMMAND"_s, u"INFO"_s, u"GPS"_s};
  const qint64 programmer[] = {7, 3, 1, 3, 1};
  QList<EntrySpec> entries;
  for (int k = 0; k < classes.size(); ++k) {
    const QString& c = classes[k];
    entries.append({k,
                    {Mask({}, {c + u"BaseCheckBox"_s, c + u"ClientsCheckBox"_s, c + u"SingleClientCheckBox"_s},
                          {u"базовые станции"_s, u"абоненты SMS"_s, u"аб. голосового соединения"_s})
                         .ProgrammerDefault(programmer[k])}});
  }
  return entries;
}

QList<EntrySpec> PhoneLists() {
  const struct {
    const char16_t* pattern;
    int count;
  } lists[] = {{u"PhoneClient%1_Edit", 8}, {u"PhoneManage%1_Edit", 8},    {u"PhoneBase%1_Edit", 8},
               {u"PhoneVoice%1_Edit", 4},  {u"PhoneInputRing%1_Edit", 8}, {u"PhoneDefaultSpy_Edit", 1}};
  QList<EntrySpec> entries;
  for (int k = 0; k < 6; ++k) {
    EntrySpec entry{k, {}};
    const QString pattern = QString::fromUtf16(lists[k].pattern);
    const QStringList controls = lists[k].count == 1 ? QStringList{pattern} : Numbered(pattern, 1, lists[k].count);
    for (const QString& control : controls) entry.fields.append(Text(kPhoneDefault, control, 13, TextForm::ListPhone));
    entries.append(entry);
  }
  return entries;
}

QList<EntrySpec> AlarmTexts() {
  const struct {
    const char16_t* control;
    const char16_t* text;
  } lists[] = {{u"MessageBaseInput%1_Edit", u"ALARM%1"},
               {u"MessageAbonentsInput%1_Edit", u"*MESSAGE%1"},
               {u"MessageSingleAbonentInput%1_Edit", u"*ALERT%1"}};
  QList<EntrySpec> entries;
  for (int k = 0; k < 3; ++k) {
    EntrySpec entry{k, {}};
    for (int input = 1; input <= 4; ++input)
      entry.fields.append(Text(QString::fromUtf16(lists[k].text).arg(input),
                               QString::fromUtf16(lists[k].control).arg(input), 10));
    entries.append(entry);
  }
  return entries;
}

QList<EntrySpec> WorkModes() {
  const char16_t* boxes[] = {u"ViewGPSCheckBox", u"SpeedFilerCheckBox", u"AllCoordinateCheckBox",
                             u"DirectConnectCheckBox", u"HearObjectCheckBox"};
  QList<EntrySpec> entries;
  for (int k = 0; k < 5; ++k) {
    EntrySpec entry{k, {Flag({}, QString::fromUtf16(boxes[k]))}};
    // Direct connection and listen-in may name the phone to call; without it
    // the unit calls the sender of the command.
    if (k == 3) entry.fields.append(Text(QString(), u"DirectConnectPhoneEdit"_s, 13, TextForm::CallPhone).Optional());
    if (k == 4) entry.fields.append(Text(QString(), u"HearObjectPhoneEdit"_s, 13, TextForm::CallPhone).Optional());
    entries.append(entry);
  }
  return entries;
}

QList<GroupSpec> BuildGroups() {
  return {
      Flat(u"DeviceConfig"_s, 1, u"AT_DEVCFG"_s, u"TSendModeForm"_s,
           {Mask(3, Numbered(u"InOut%1CheckBox"_s, 1, 4), Numbered(u"Линия %1 - вход"_s, 1, 4)),
            Choice({u"звук выключен"_s, u"только звонки"_s, u"звук включен"_s}, 2, u"SoundModeComboBox"_s),
            // The unit's update flag: set only by the firmware transfer over the cable.
            Empty(),
            Flag(0, u"SuppressCheckBox"_s),
            Number(0, 24, 0, u"RestartTimeCSpinEdit"_s),  // 24: no restart
            Number(0, 24, 12, u"SyncTimeCSpinEdit"_s),    // 24: no synchronisation
            Flag(0, u"SaveModeCheckBox"_s)}),
      Flat(u"GpsConfig"_s, 2, u"AT_GPSCFG"_s, u"TSendModeForm"_s,
           {Choice({u"не контролировать"_s, u"въезд в зону"_s, u"выезд из зоны"_s, u"въезд и выезд из зоны"_s}, 0,
                   u"ZoneControlComboBox"_s),
            Number(1, 255, 15, u"GPSTimeReadCSpinEdit"_s),
            Choice({u"нормальный"_s, u"быстрый захват"_s, u"чувствительный"_s}, 0, u"GPSModeComboBox"_s),
            Choice({u"выключено"_s, u"внутреннее 3.3 В"_s, u"внутреннее 5 В"_s, u"через разъём модема"_s}, 1,
                   u"GPSAntPowerComboBox"_s),
            Flag(0, u"SendHourCellCheckBox"_s)}),
      Flat(u"VoiceConfig"_s, 3, u"AT_VCECFG"_s, u"TSendModeForm"_s,
           {Choice({u"запретить автоподъём"_s, u"только для разрешённых"_s, u"разрешить всем"_s}, 1,
                   u"InputRingComboBox"_s)}),
      Flat(u"NetworkConfig"_s, 4, u"AT_NETCFG"_s, u"TSendModeForm"_s,
           {Choice({u"запретить"_s, u"только для IP"_s, u"разрешить"_s}, 2, u"RoamingComboBox"_s),
            Choice({u"GSM"_s, u"GPRS"_s}, 1, u"BearerIPComboBox"_s),
            Choice({u"только SMS"_s, u"приоритет IP"_s, u"только IP"_s}, 0, u"CannelPriorityComboBox"_s),
            Choice({u"FTP сервер"_s, u"TCP порт"_s, u"UDP порт"_s}, 0, u"IPRecipientComboBox"_s)}),
      Flat(u"GprsConfig"_s, 5, u"AT_GPRSCFG"_s, u"TSendGSMGPRSForm"_s,
           {Number(1, 4, 1, u"CIDCSpinEdit"_s),
            Text(&DeploymentDefaults::GprsAccessPoint, u"AccesPointGPRSEdit"_s),
            Text(QString(), u"UserNameGPRSEdit"_s),
            Text(QString(), u"UserPasswordGPRSEdit"_s).Secret()}),
      Flat(u"GsmConfig"_s, 6, u"AT_GSMCFG"_s, u"TSendGSMGPRSForm"_s,
           {Number(1, 2, 1, u"UseNumberCSpinEdit"_s),
            Text(u"*99***1#"_s, u"GSMNumberPhone1Edit"_s, 0, TextForm::DialNumber),
            Text(u"*99#"_s, u"GSMNumberPhone2Edit"_s, 0, TextForm::DialNumber),
            Text(QString(), u"UserNameGSMEdit"_s, 64),
            Text(QString(), u"UserPasswordGSMEdit"_s, 64).Secret(),
            Number(0, 14, 5, u"RetryRingCSpinEdit"_s),
            Number(5, 14, 5, u"PauseRingCSpinEdit"_s),
            Number(1, 255, 1, u"TimeOutCSpinEdit"_s)}),
      Flat(u"FtpConfig"_s, 7, u"AT_FTPCFG"_s, u"TSendFTPForm"_s,
           {Number(0, 65535, 6000, u"FTPPortCSpinEdit"_s),
            Choice({u"FTP клиент"_s, u"FTP сервер"_s}, 0, u"FTPModeComboBox"_s),
            Letter({u"A"_s, u"I"_s}, {u"символьные"_s, u"бинарные"_s}, u"A"_s, u"FTPDataTypeComboBox"_s),
            Text(&DeploymentDefaults::FtpServerName, u"FTPServerNameEdit"_s),
            Text(&DeploymentDefaults::FtpUserName, u"FTPUserNameEdit"_s),
            Text(&DeploymentDefaults::FtpPassword, u"FTPUserPasswordEdit"_s).Secret(),
            Text(u"DATA"_s, u"FTPDefaultFolderEdit"_s).ProgrammerDefault(u"/DATA"_s)}),
      Custom(u"PowerControl"_s, 20, 0, 0, {}, {}, u"TSendPwrRstPassForm"_s),
      Custom(u"RestartControl"_s, 21, 0, 0, {}, {}, u"TSendPwrRstPassForm"_s),
      Custom(u"Passwords"_s, 22, 0, 0, u"AT_PAS"_s, {}, u"TSendPwrRstPassForm"_s),
      Custom(u"CommandLock"_s, 23, 0, 0, {}, {}, u"TSendPwrRstPassForm"_s),
      Custom(u"LastCoordinate"_s, 0, 24, 0, {}, u"AT_ECD"_s, u"TSendCommandForm"_s),
      Custom(u"ModemCommand"_s, 25, 0, 0, {}, {}, u"TSendCommandForm"_s),
      [] {
        // The cable's firmware transfer is another procedure: no cable form here.
        GroupSpec g = Flat(u"FirmwareUpdate"_s, 27, {}, u"TSendUpdateForm"_s,
                           {Choice({u"загрузить без инсталляции"_s, u"загрузить и инсталлировать"_s,
                                    u"инсталлировать загруженное"_s},
                                   1, u"ModeComboBox"_s),
                            Number(0, 100000, 77, u"CellIDRxSpinEdit"_s),
                            Choice({u"через COM порт"_s, u"с FTP сервера"_s}, 1, u"ProtocolComboBox"_s),
                            Choice({u"GSM"_s, u"GPRS"_s, u"UART1"_s, u"UART2"_s, u"USB"_s}, 1, u"FlowComboBox"_s),
                            Choice({u"не запрашивать пароль"_s, u"запрашивать пароль"_s}, 0, u"PasswordComboBox"_s),
                            Text(u"qmupdate"_s, u"FileNameEdit"_s),
                            Text(u"/UPDATE"_s, u"FilePachEdit"_s)});
        g.readCode = g.answerCode = 0;
        return g;
      }(),
      Custom(u"InfoRequest"_s, 0, 28, 28, {}, {}, u"TSendPwrRstPassForm"_s),
      Custom(u"SoftwareVersion"_s, 0, 30, 30, {}, u"AT_VER"_s, u"TSendPwrRstPassForm"_s),
      List(u"InputLevels"_s, 40, u"LV"_s, u"TSendLevelForm"_s,
           {{0,
             {Mask(0, Numbered(u"Level%1_ComboBox"_s, 1, 4), {}, {u"низким уровенем"_s, u"высоким уровнем"_s}),
              Number(0, 255, 10, u"TimeReadInputCSpinEdit"_s),
              Number(0, 255, 60, u"TimeOffOutputCSpinEdit"_s)}}}),
      List(u"InputReaction"_s, 42, u"LP"_s, u"TSendLevelForm"_s, InputReactions()),
      List(u"OutputLines"_s, 44, {}, u"TSendSetPinForm"_s, OutputLines()),
      List(u"ClassRecipients"_s, 46, u"RC"_s, u"TSendClassForm"_s, ClassRecipients()),
      List(u"PhoneLists"_s, 48, u"PH"_s, u"TSendPhoneForm"_s, PhoneLists()),
      List(u"AlarmTexts"_s, 50, u"MS"_s, u"TSendMessageForm"_s, AlarmTexts()),
      Custom(u"HourCells"_s, 52, 53, 53, u"AT_SETSG"_s, u"AT_GETSG"_s, u"TSendMemoryForm"_s),
      Custom(u"ControlZone"_s, 54, 55, 55, u"AT_SETZN"_s, u"AT_GETZN"_s, u"TSendCommandForm"_s),
      List(u"WorkModes"_s, 56, {}, u"TSendWorkModeForm"_s, WorkModes()),
  };
}

}  // namespace

const EntrySpec* GroupSpec::Entry(int index) const {
  for (const EntrySpec& entry : entries)
    if (entry.index == index) return &entry;
  return nullptr;
}

const QList<GroupSpec>& ParameterGroups() {
  static const QList<GroupSpec> groups = BuildGroups();
  return groups;
}

const GroupSpec* FindGroup(QStringView name) {
  for (const GroupSpec& g : ParameterGroups())
    if (g.name == name) return &g;
  return nullptr;
}

const GroupSpec* GroupByAnswerCode(int code) {
  if (code <= 0) return nullptr;
  for (const GroupSpec& g : ParameterGroups())
    if (g.answerCode == code) return &g;
  return nullptr;
}

const GroupSpec* GroupByReplyPrefix(QStringView line) {
  for (const GroupSpec& g : ParameterGroups())
    if (!g.replyPrefix.isEmpty() && line.startsWith(g.replyPrefix)) return &g;
  return nullptr;
}

const QList<ConfigurationPart>& CompleteConfiguration() {
  static const QList<ConfigurationPart> parts = [] {
    QList<ConfigurationPart> list;
    for (const char16_t* name : {u"DeviceConfig", u"GpsConfig", u"VoiceConfig", u"NetworkConfig", u"GprsConfig",
                                 u"GsmConfig", u"FtpConfig"})
      list.append({FindGroup(name), -1});
    for (const char16_t* name : {u"PhoneLists", u"InputLevels", u"InputReaction", u"AlarmTexts", u"ClassRecipients"}) {
      const GroupSpec* g = FindGroup(name);
      for (const EntrySpec& entry : g->entries) list.append({g, entry.index});
    }
    return list;
  }();
  return parts;
}

FieldValue DefaultValue(const FieldSpec& field, Side side, const DeploymentDefaults& deployment) {
  const FieldDefault& def = side == Side::Desk ? field.deskDefault : field.programmerDefault;
  return std::visit(
      [&](const auto& v) -> FieldValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return std::monostate{};
        else if constexpr (std::is_same_v<T, qint64>) return v;
        else if constexpr (std::is_same_v<T, QString>) return v;
        else return deployment.*v;
      },
      def);
}

GroupValues DefaultValues(const GroupSpec& group, int index, Side side, const DeploymentDefaults& deployment) {
  GroupValues values{&group, index, {}};
  if (const EntrySpec* entry = group.Entry(index))
    for (const FieldSpec& field : entry->fields) values.fields.append(DefaultValue(field, side, deployment));
  return values;
}

int LetterItem(const FieldSpec& field, const QString& text) {
  if (field.letters.isEmpty()) return -1;
  return text == field.letters.first() ? 0 : static_cast<int>(field.letters.size()) - 1;
}

}  // namespace protocol
