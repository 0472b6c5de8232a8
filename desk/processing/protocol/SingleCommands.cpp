#include "desk/processing/protocol/SingleCommands.h"

#include "desk/processing/protocol/FieldValidator.h"

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

CommandText ItemError(const SingleCommandSpec& spec, int item) {
  return {{}, u"%1: нет пункта %2"_s.arg(spec.code).arg(item)};
}

}  // namespace

const QList<SingleCommandSpec>& SingleCommands() {
  static const QList<SingleCommandSpec> commands = {
      {SingleCommand::ModemPower, 20, 0, {u"снятие регистрации в сети GSM"_s, u"переход в спящий режим"_s}, 0, 0},
      {SingleCommand::GpsPower, 20, 1, {u"выключить"_s, u"включить"_s, u"по уровню INT15"_s}, 2, 0},
      {SingleCommand::ModemRestart, 21, 0, {u"перезапустить"_s}, 0, 0},
      {SingleCommand::GpsRestart,
       21,
       1,
       {u"перезапуск по таймеру ожидания"_s, u"холодный перезапуск"_s, u"тёплый перезапуск"_s,
        u"гарячий перезапуск"_s},
       3,
       0},
      {SingleCommand::Passwords, 22, -1, {u"пароль блокировки команд"_s, u"пароль обновления ПО"_s}, 0, 2},
      {SingleCommand::CommandLock,
       23,
       -1,
       {u"снять блокировку"_s, u"установить блокировку"_s, u"экстренная разблокировка"_s},
       0,
       1},
      {SingleCommand::Information,
       28,
       -1,
       {u"общая информация"_s, u"GPS информация"_s, u"информация о соте связи"_s,
        u"информация о соседних сотах связи"_s, u"информация о переданных сообщениях"_s},
       0,
       0},
      {SingleCommand::SoftwareVersion, 30, -1, {u"чтение версии ПО"_s, u"чтение даты и времени сборки ПО"_s}, 0, 0},
  };
  return commands;
}

const SingleCommandSpec& Spec(SingleCommand kind) {
  for (const SingleCommandSpec& spec : SingleCommands())
    if (spec.kind == kind) return spec;
  return SingleCommands().first();  // every kind is in the table
}

CommandText SingleCommandText(SingleCommand kind, int item, const QStringList& texts) {
  const SingleCommandSpec& spec = Spec(kind);
  if (item < 0 || item >= spec.items.size()) return ItemError(spec, item);
  if (texts.size() != spec.texts) return {{}, u"%1: ожидается текстов: %2"_s.arg(spec.code).arg(spec.texts)};
  QStringList fields;
  if (spec.selector >= 0) fields.append(QString::number(spec.selector));
  fields.append(QString::number(item));
  for (const QString& text : texts) {
    if (const QString problem = TextProblem(text, TextForm::Free); !problem.isEmpty())
      return {{}, u"%1: %2"_s.arg(spec.code).arg(problem)};
    fields.append(u'"' + text + u'"');
  }
  return {CommandFrame(spec.code, fields), {}};
}

CommandText CablePasswordCommand(int item, const QString& oldPassword, const QString& newPassword) {
  const CommandText sms = SingleCommandText(SingleCommand::Passwords, item, {oldPassword, newPassword});
  if (!sms.ok()) return sms;
  return {u"AT_PAS=%1,\"%2\",\"%3\"\r"_s.arg(item).arg(oldPassword, newPassword), {}};
}

CommandText CableSoftwareVersionRead(int item) {
  const SingleCommandSpec& spec = Spec(SingleCommand::SoftwareVersion);
  if (item < 0 || item >= spec.items.size()) return ItemError(spec, item);
  return {u"AT_VER=%1\r"_s.arg(item), {}};
}

QString LastCoordinateRead() { return CommandFrame(24, {u"1"_s}); }
QString CableLastCoordinateRead() { return u"AT_ECD=1\r"_s; }

CommandText ModemCommandText(const QString& command) {
  if (command.isEmpty()) return {{}, u"25: "_s + QString::fromUtf16(kNoValueText)};
  if (const QString problem = TextProblem(command, TextForm::ModemCommand); !problem.isEmpty())
    return {{}, u"25: "_s + problem};
  return {CommandFrame(25, {u'"' + command + u'"'}), {}};
}

}  // namespace protocol
