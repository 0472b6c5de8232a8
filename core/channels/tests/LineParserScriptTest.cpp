// The line parser fed scripted line sequences, one table of cases: a real
// service on a machine root of its own, channel 1 closed, its channel values
// set by the case. Commands the parser sends cannot reach a modem then, but
// the AT engine's Log row "Передача команды" shows each of them in order.
//
// Vectors: the PDUs are built in the tabled form the modems in use hand over
// (service centre +380500000000, 12-digit sender, GSM 7-bit text, time stamp
// 26/12/26 10:00:00 +08); variants say which field they change.

#include <QTimer>

#include "core/channels/ModemLineParser.h"
#include "core/channels/SmsReception.h"
#include "core/tables/CodedValues.h"
#include "core/text/Clock.h"
#include "core/channels/tests/ChannelFixture.h"

namespace core::testing {
namespace {

constexpr int kN = 1;
const QString kRoot = QStringLiteral("+380500000001");
const QString kKnown = QStringLiteral("+380501234567");
const QString kKnownImsi = QStringLiteral("250991234567890");

// Deliver PDU, sender +380501234567 (0x91), text "#1#04#00#55".
const QString kDeliver91 =
    QStringLiteral("0791835000000000040C918350103254760000622162010000800BA3D808461BC160A35A0D");
// The same sender with type 0x81 (digits without "+"), text "ABCDEFG" (7 septets).
const QString kDeliver81 = QStringLiteral("0791835000000000040C818350103254760000622162010000800741E19058341E01");
// kDeliver91 without the service-centre field (length 00), text "#1#04#00#77".
const QString kDeliverNoSca = QStringLiteral("00040C918350103254760000622162010000800BA3D808461BC160A3DB0D");
// Status report without service centre, recipient +380501234567, status 0.
const QString kReport0 = QStringLiteral("00062E0C91835010325476622162010000806221620100008000");
// Status report with an empty recipient (length 0, type 0x81), status 0x46 (failed).
const QString kReportEmpty46 = QStringLiteral("00062E0081622162010000806221620100008046");

struct Row {
  int type;
  QString phone;  // empty: none
  QString message;
  QString other;  // "*tail": Other ends with tail
  bool operator==(const Row& r) const {
    if (type != r.type || phone != r.phone || message != r.message) return false;
    if (other.startsWith('*')) return r.other.endsWith(other.mid(1));
    if (r.other.startsWith('*')) return other.endsWith(r.other.mid(1));
    return other == r.other;
  }
};
void PrintTo(const Row& r, std::ostream* os) {
  *os << "{" << r.type << ", \"" << r.phone.toStdString() << "\", \"" << r.message.toStdString() << "\", \""
      << r.other.toStdString() << "\"}";
}

struct Stored {
  QString phone, imsi, message, other;
  bool operator==(const Stored&) const = default;
};
void PrintTo(const Stored& r, std::ostream* os) {
  *os << "{" << r.phone.toStdString() << ", " << r.imsi.toStdString() << ", " << r.message.toStdString() << ", "
      << r.other.toStdString() << "}";
}

Row Cmd(const QString& command) {
  return {tmInformation, {}, "Передача команды", "Текст команды : \"" + command + '"'};
}
Row Info(const QString& message, const QString& other = {}, const QString& phone = {}) {
  return {tmInformation, phone, message, other};
}
Row Warn(const QString& message, const QString& other = {}, const QString& phone = {}) {
  return {tmWarning, phone, message, other};
}
Row Err(const QString& message, const QString& other = {}) { return {tmError, {}, message, other}; }

const Row kDeleting = Info("Удаление принятого сообщения");
const Row kCmti = Info("Получено SMS сообщение...", "CMTI,TEXT");
const Row kFormatError = Err("Нарушен формат сообщения, сообщение не обработано !!!");
Row Dropped(const QString& phone, const QString& text) {
  return Warn("Принятое сообщение удалено без занесения в базу...",
              "Отправитель " + phone + " не зарегистрирован в системе... Текст сообщения : " + text);
}
Row Incoming(int type, const QString& caller, const QString& other) {
  return {type, {}, "Получен входящий звонок от абонента " + caller, other};
}

struct ScriptCase {
  const char* name;
  int cmgf = 2;  // 1 PDU, 2 text
  int lineModem = 0;
  int allowRing = 0;
  QStringList lines;
  QList<Row> log;
  QList<Stored> received = {};
  QStringList notices = {};  // Send rows to the root phone
  bool closeReceive = false;
  QList<int> sendPorts = {};  // Send rows in status 1, by port, before the lines
  QList<int> sendStatusAfter = {};
  int sendingRow = -1;  // index into sendPorts of the row the channel handed to its modem; -1 none
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const QString kCmgrKnown = QStringLiteral("+CMGR: \"REC UNREAD\",\"+380501234567\",,\"26/12/26,10:00:00+08\"");
const QString kCmgrStranger = QStringLiteral("+CMGR: \"REC UNREAD\",\"+380509999999\",,\"26/12/26,10:00:00+08\"");
const Stored kStoredKnown{kKnown, kKnownImsi, "#1#04#00#55", "SMS CANNEL"};
// Text-mode headers of a stranger's message with the <length> of AT+CSDH=1.
QString CmgrStrangerLength(int length) {
  return kCmgrStranger + QStringLiteral(",145,4,0,0,\"+380500000000\",145,%1").arg(length);
}
QString CmtStrangerLength(int length) {
  return QStringLiteral("+CMT: \"+380509999999\",,\"26/12/26,10:00:00+08\",145,4,0,0,\"+380500000000\",145,%1")
      .arg(length);
}
QString CmglStranger(int index, std::optional<int> length, const QString& sender = "+380509999999") {
  return QStringLiteral("+CMGL: %1,\"REC UNREAD\",\"%2\",,\"26/12/26,10:00:00+08\"").arg(index).arg(sender) +
         (length ? QStringLiteral(",145,%1").arg(*length) : QString());
}
const Row kCmtText = Info("Получено SMS сообщение...", "CMT,TEXT");

const ScriptCase kCases[] = {
    {"TextCmtiRegistered",
     2, 0, 0,
     {"+CMTI: \"SM\",3", kCmgrKnown, "#1#04#00#55", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), kDeleting, Cmd("AT+CMGD=3")},
     {kStoredKnown}},
    {"TextCmtiUnregisteredDroppedThenDeleted",
     2, 0, 0,
     {"+CMTI: \"SM\",3", kCmgrStranger, "hello", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), Dropped("+380509999999", "hello"), kDeleting, Cmd("AT+CMGD=3")}},
    {"TextCmtNationalFormLooksUpWithPlus3",
     2, 0, 0,
     {"+CMT: \"80501234567\",,\"26/12/26,10:00:00+08\"", "#1#04#00#55"},
     {Info("Получено SMS сообщение...", "CMT,TEXT")},
     {kStoredKnown}},
    {"TextCmtSenderBeginningWith0IsDropped",
     2, 0, 0,
     {"+CMT: \"0501234567\",,\"26/12/26,10:00:00+08\"", "#1#04#00#55"},
     {Info("Получено SMS сообщение...", "CMT,TEXT"), Dropped("", "#1#04#00#55")}},
    {"TextCmtMalformedUnitMessageGetsFormatRow",
     2, 0, 0,
     {"+CMT: \"+380501234567\",,\"26/12/26,10:00:00+08\"", "#1#04#"},
     {Info("Получено SMS сообщение...", "CMT,TEXT"), kFormatError,
      Warn("Принятое сообщение удалено без занесения в базу...",
           "Отправитель +380501234567 Текст сообщения : #1#04#")}},
    {"PduCmtSender91Stored",
     1, 0, 0,
     {"+CMT: ,29", kDeliver91},
     {Info("Получено SMS сообщение...", "CMT,PDU")},
     {kStoredKnown}},
    {"PduCmtSender81NoPlusSevenSeptets",
     1, 0, 0,
     {"+CMT: ,26", kDeliver81},
     {Info("Получено SMS сообщение...", "CMT,PDU"), Dropped("380501234567", "ABCDEFG")}},
    {"PduCmtLowerCaseHex",
     1, 0, 0,
     {"+CMT: ,29", kDeliver91.toLower()},
     {Info("Получено SMS сообщение...", "CMT,PDU")},
     {kStoredKnown}},
    {"PduCmtWithoutServiceCentreByFieldLengths",
     1, 0, 0,
     {"+CMT: ,29", kDeliverNoSca},
     {Info("Получено SMS сообщение...", "CMT,PDU")},
     {{kKnown, kKnownImsi, "#1#04#00#77", "SMS CANNEL"}}},
    {"PduBadHexLoggedWithRawLine",
     1, 0, 0,
     {"+CMTI: \"SM\",4", "+CMGR: 0,,29", "0791ZZ"},
     {kCmti, Cmd("AT+CMGR=4"), Warn("Принятое сообщение не удалось декодировать", "* Принятая строка : 0791ZZ"),
      kDeleting, Cmd("AT+CMGD=4")}},
    {"PduTruncatedUserDataLoggedWithRawLine",
     1, 0, 0,
     {"+CMT: ,29", kDeliver91.left(60)},
     {Info("Получено SMS сообщение...", "CMT,PDU"),
      Warn("Принятое сообщение не удалось декодировать", "* Принятая строка : " + kDeliver91.left(60))}},
    {"PduCmglListingAnnouncesBodyNotDeleted",
     1, 0, 0,
     {"+CMGL: 1,1,,29", kDeliver91, "OK"},
     {},
     {kStoredKnown}},
    {"TextCmglThirteenCharSenderStoredNotDeleted",
     2, 0, 0,
     {"+CMGL: 2,\"REC READ\",\"+380501234567\",,\"26/12/26,10:00:00+08\"", "#1#04#00#55",
      "+CMGL: 3,\"REC READ\",6,46,\"+380501234567\",145,\"26/12/26,10:00:00+08\",\"26/12/26,10:00:05+08\",0",
      "#1#04#00#55"},
     {},
     {kStoredKnown}},
    // Text mode: a body is taken whole, by the header's length or (without
    // it) up to the final result, or in a listing up to the next entry.
    {"TextCountedBodyHoldsResultAndSentLines",
     2, 0, 0,
     {"+CMTI: \"SM\",3", CmgrStrangerLength(13), "OK", "+CMGS: 77", "", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), Dropped("+380509999999", "OK\r\n+CMGS: 77"), kDeleting, Cmd("AT+CMGD=3")},
     {}, {}, false, {1}, {ssInModem}, 0},
    {"TextCountedBodyKeepsItsEmptyLines",
     2, 0, 0,
     {"+CMTI: \"SM\",3", CmgrStrangerLength(6), "a", "", "b", "", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), Dropped("+380509999999", "a\r\n\r\nb"), kDeleting, Cmd("AT+CMGD=3")}},
    {"TextCountedBodyOfLengthZeroIsCompleteAtItsHeader",
     2, 0, 0,
     {"+CMTI: \"SM\",3", CmgrStrangerLength(0), "OK"},
     {kCmti, Cmd("AT+CMGR=3"), Dropped("+380509999999", ""), kDeleting, Cmd("AT+CMGD=3")}},
    {"TextLinePastTheLengthGivesItsPartAndTheRestIsLogged",
     2, 0, 0,
     {"+CMTI: \"SM\",3", CmgrStrangerLength(3), "abcOK", "", "OK"},
     {kCmti, Cmd("AT+CMGR=3"),
      Warn("Текст принятого сообщения длиннее указанного модемом, лишние символы отброшены", "Лишние символы : OK"),
      Dropped("+380509999999", "abc"), kDeleting, Cmd("AT+CMGD=3")}},
    {"TextUncountedReadRunsToTheFinalResult",
     2, 0, 0,
     {"+CMTI: \"SM\",3", kCmgrStranger, "a", "+CMGS: 77", kCmgrKnown, "#1#00#01#55", "", "OK"},
     {kCmti, Cmd("AT+CMGR=3"),
      Dropped("+380509999999", "a\r\n+CMGS: 77\r\n" + kCmgrKnown + "\r\n#1#00#01#55"), kDeleting, Cmd("AT+CMGD=3")},
     {}, {}, false, {1}, {ssInModem}, 0},
    {"TextRegisteredMessageOfTwoLinesIsStoredWithItsCrLf",
     2, 0, 0,
     {"+CMTI: \"SM\",3", kCmgrKnown + ",145,4,0,0,\"+380500000000\",145,17", "#1#04#00#55", "more", "", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), kDeleting, Cmd("AT+CMGD=3")},
     {{kKnown, kKnownImsi, "#1#04#00#55\r\nmore", "SMS CANNEL"}}},
    {"TextCountedCmtHoldsASentLine",
     2, 0, 0,
     {CmtStrangerLength(12), "x", "+CMGS: 77", "+CMGS: 78"},
     {kCmtText, Dropped("+380509999999", "x\r\n+CMGS: 77"),
      Info("Сообщение отправлено...", "Номер сообщения : 78", "+380500000010")},
     {}, {}, false, {1}, {ssSent}, 0},
    {"TextUncountedCmtIsOneLine",
     2, 0, 0,
     {"+CMT: \"+380509999999\",,\"26/12/26,10:00:00+08\"", ""},
     {kCmtText, Dropped("+380509999999", "")}},
    {"TextListingBodiesByLengthAndUpToTheNextEntry",
     2, 0, 0,
     {CmglStranger(2, 12), "x", "+CMGS: 77", CmglStranger(3, std::nullopt), "y", "+CMGS: 78", "",
      CmglStranger(4, std::nullopt, "0501234567"), "z", "OK", "", "OK"},
     {Dropped("+380509999999", "x\r\n+CMGS: 77"), Dropped("+380509999999", "y\r\n+CMGS: 78"),
      Dropped("", "z")},
     {}, {}, false, {1}, {ssInModem}, 0},
    // One read at a time, each message deleted before the next is read: a
    // crash leaves at most the one in hand stored and still on the modem.
    {"TwoAnnouncementsBeforeTheFirstReadDeleteTheirOwnIndexBeforeTheNextRead",
     2, 0, 0,
     {"+CMTI: \"SM\",3", "+CMTI: \"SM\",4", kCmgrKnown, "#1#04#00#55", "OK", kCmgrKnown, "#1#04#00#55", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), kCmti, kDeleting, Cmd("AT+CMGD=3"), Cmd("AT+CMGR=4"), kDeleting, Cmd("AT+CMGD=4")},
     {kStoredKnown, kStoredKnown}},
    {"EmptyTextBodyEndedByOk",
     2, 0, 0,
     {"+CMTI: \"SM\",5", kCmgrStranger, "OK"},
     {kCmti, Cmd("AT+CMGR=5"), Dropped("+380509999999", ""), kDeleting, Cmd("AT+CMGD=5")}},
    {"ClosedReceiveKeepsTheMessageOnTheModem",
     2, 0, 0,
     {"+CMTI: \"SM\",3", kCmgrKnown, "#1#04#00#55", "OK"},
     {kCmti, Cmd("AT+CMGR=3"), Err("Таблица принятых сообщений не активна", "Возможно отсутствует в директории базы данных...")},
     {},
     {},
     true},
    {"CmtiIndexNotANumberNoRead",
     2, 0, 0,
     {"+CMTI: \"SM\",x"},
     {kCmti}},
    {"LineModemNeverDeletes",
     2, 1, 0,
     {"+CMTI: \"SM\",3", kCmgrKnown, "#1#04#00#55", "OK"},
     {kCmti, Cmd("AT+CMGR=3")},
     {kStoredKnown}},
    // Errors and notices
    {"PlainError",
     2, 0, 0,
     {"ERROR"},
     {Err("Получено сообщение об ошибке выполнения команды", "Код ошибки отсутствует")},
     {},
     {"QUILLMAR CORE PORT 1 ERROR"}},
    {"CmeError",
     2, 0, 0,
     {"+CME ERROR: 10"},
     {Err("Получено сообщение о CME ошибке выполнения команды", "Код ошибки 10")},
     {},
     {"QUILLMAR CORE PORT 1 CME ERROR"}},
    {"CmsErrorWithoutTableRow",
     2, 0, 0,
     {"+CMS ERROR: 500"},
     {Err("Получено сообщение о CMS ошибке выполнения команды", "Код ошибки 500")},
     {},
     {"QUILLMAR CORE PORT 1 CMS ERROR"}},
    {"CmsErrorWithTableRow",
     2, 0, 0,
     {"+CMS ERROR: 330"},
     {Err("Получено сообщение о CMS ошибке выполнения команды", "Код ошибки 330"),
      Err("Неизвестен номер SMS центра", "Возможно номер SMS центра удалён из SIM карты")},
     {},
     {"QUILLMAR CORE PORT 1 CMS ERROR"}},
    {"CmsErrorCodeNotANumberEndsAfterFirstRow",
     2, 0, 0,
     {"+CMS ERROR: abc"},
     {Err("Получено сообщение о CMS ошибке выполнения команды", "Код ошибки abc")}},
    {"RepeatedErrorGivesOneNotice",
     2, 0, 0,
     {"+CMS ERROR: 21", "+CMS ERROR: 21"},
     {Err("Получено сообщение о CMS ошибке выполнения команды", "Код ошибки 21"),
      Err("Оператором запрещена передача SMS сообщения", "Возможно отсутствуют средства на счету :("),
      Err("Получено сообщение о CMS ошибке выполнения команды", "Код ошибки 21"),
      Err("Оператором запрещена передача SMS сообщения", "Возможно отсутствуют средства на счету :(")},
     {},
     {"QUILLMAR CORE PORT 1 CMS ERROR"}},
    {"BusyAndCarrier",
     2, 0, 0,
     {"BUSY", "CARRIER"},
     {Info("Абонент занят..."), Info("Попытка соединения...")}},
    // Calls
    {"RingOnGsmModemAnswersNothing", 2, 0, 1, {"RING", "RING"}, {}},
    {"RingOnLineModemAnswersAtOnce",
     2, 1, 0,
     {"RING"},
     {Info("Получено сообщение об входящем звонке, линейный модем не может определить номер абонента",
           "Устанавливаю соединение..."),
      Cmd("ATA")}},
    {"ClipRegisteredAcceptedOnceAcrossRepeats",
     2, 0, 1,
     {"RING", "+CLIP: \"+380501234567\",145,,,,0", "RING", "+CLIP: \"+380501234567\",145,,,,0"},
     {Incoming(tmInformation, kKnown, "Абонент проверен, устанавливаю соединение..."), Cmd("ATA")}},
    {"ClipStrangerRefused",
     2, 0, 1,
     {"+CLIP: \"+380509999999\",145"},
     {Incoming(tmWarning, "+380509999999", "Соединение будет завершено по запрету обслуживания посторонних абонентов"),
      Cmd("ATH")}},
    {"ClipWithCallsForbiddenRefused",
     2, 0, 0,
     {"+CLIP: \"+380501234567\",145"},
     {Incoming(tmWarning, kKnown, "Соединение будет завершено по запрету обработки входящих звонков"), Cmd("ATH")}},
    {"DataCallLinesGoToReceive",
     2, 0, 1,
     {"+CLIP: \"+380501234567\",145", "CONNECT 9600", "#1#04#00#55", "OK", "NO CARRIER", "OK"},
     {Incoming(tmInformation, kKnown, "Абонент проверен, устанавливаю соединение..."), Cmd("ATA"),
      Info("Соединение установлено...", "Скорость соединения 9600 Бод", kKnown), kFormatError,
      Info("Соединение завершено...", "Соединение закрыто абонентом")},
     {{kKnown, kKnownImsi, "#1#04#00#55", "DIRECT CANNEL"}}},
    {"NoCarrierOutsideACall", 2, 0, 0, {"NO CARRIER"}, {Info("Соединение завершено...")}},
    // Delivery reports
    {"CdsiNamingReportStorage",
     2, 0, 0,
     {"+CDSI: \"SR\",2"},
     {Info("Получен рапорт о доставке SMS сообщения абоненту, номер абонента отсутствует", "CDSI", "BROADCAST")}},
    {"CdsiIndexNotANumberNoRead", 2, 0, 0, {"+CDSI: \"SM\",x"}, {}},
    {"PduCdsiReadAndDeleted",
     1, 0, 0,
     {"+CDSI: \"SM\",5", "+CMGR: 0,,25", kReport0},
     {Cmd("AT+CMGR=5"), Info("Получен рапорт о доставке SMS сообщения абоненту " + kKnown, "CDS,TEXT"),
      Info("Сообщение доставлено абоненту " + kKnown, "DELIVERY REPORT", kKnown), kDeleting, Cmd("AT+CMGD=5")}},
    {"PduCdsNotDeliveredWithoutRecipientIsType0",
     1, 0, 0,
     {"+CDS: 19", kReportEmpty46},
     {Info("Получен рапорт о доставке SMS сообщения абоненту, получатель сообщения не указан", "CDS,TEXT"),
      Info("Сообщение не доставлено абоненту, номер абонента отсутствует", "DELIVERY REPORT", "BROADCAST")}},
    {"TextCdsDelivered",
     2, 0, 0,
     {"+CDS: 6,46,\"+380501234567\",145,\"26/12/26,10:00:00+08\",\"26/12/26,10:00:05+08\",0"},
     {Info("Получен рапорт о доставке SMS сообщения абоненту " + kKnown, "CDS,TEXT"),
      Info("Сообщение доставлено абоненту " + kKnown, "DELIVERY REPORT", kKnown)}},
    {"TextCdsNotDelivered",
     2, 0, 0,
     {"+CDS: 6,46,\"+380501234567\",145,\"26/12/26,10:00:00+08\",\"26/12/26,10:00:05+08\",70"},
     {Info("Получен рапорт о доставке SMS сообщения абоненту " + kKnown, "CDS,TEXT"),
      Warn("Сообщение не доставлено абоненту " + kKnown, "DELIVERY REPORT", kKnown)}},
    {"TextCdsNotDeliveredWithoutRecipientIsType1",
     2, 0, 0,
     {"+CDS: 6,46,,129"},
     {Info("Получен рапорт о доставке SMS сообщения абоненту, получатель сообщения не указан", "CDS,TEXT"),
      Warn("Сообщение не доставлено абоненту, номер абонента отсутствует", "DELIVERY REPORT", "BROADCAST")}},
    // Sent messages
    {"CmgsMarksOnlyTheRowTheChannelIsSending",
     2, 0, 0,
     {"+CMGS: 46"},
     {Info("Сообщение отправлено...", "Номер сообщения : 46", "+380500000012")},
     {},
     {},
     false,
     {2, 1, 1},
     {ssInModem, ssInModem, ssSent},
     2},
    {"CmgsWithoutRowInFlight", 2, 0, 0, {"+CMGS: 46"}, {}, {}, {}, false, {2}, {ssInModem}},
    // A row left in status 1 on this port by an earlier opening is not the
    // one this confirmation belongs to.
    {"CmgsLeavesARowTheChannelIsNotSending", 2, 0, 0, {"+CMGS: 46"}, {}, {}, {}, false, {1}, {ssInModem}},
    {"CmgsForARowOfAnotherPort", 2, 0, 0, {"+CMGS: 46"}, {}, {}, {}, false, {2}, {ssInModem}, 0},
};

class LineParserScript : public ChannelFixture, public ::testing::WithParamInterface<ScriptCase> {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    WriteConfig({{"Send_Delay", 0}, {"Root_Phone", kRoot}});
    Service().Tables().UserTable().Append({{"Phone", kKnown}, {"IMSI", kKnownImsi}});
  }

  QList<Row> Rows() {
    platform::Table& t = Service().Tables().LogTable();
    QList<Row> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows.append({t.Value("TypeMessage").toInt(), t.Value("Phone").toString(), t.Value("Message").toString(),
                   t.Value("Other").toString()});
    return rows;
  }
  QList<Stored> Received() {
    platform::Table& t = Service().Tables().ReceiveTable();
    QList<Stored> rows;
    for (t.First(); !t.Eof(); t.Next())
      rows.append({t.Value("Phone").toString(), t.Value("IMSI").toString(), t.Value("Message").toString(),
                   t.Value("Other").toString()});
    return rows;
  }
  QStringList Notices() {
    platform::Table& t = Service().Tables().SendTable();
    QStringList texts;
    for (t.First(); !t.Eof(); t.Next())
      if (t.Value("Phone").toString() == kRoot) texts.append(t.Value("Message").toString());
    return texts;
  }
  void Feed(const QStringList& lines) {
    for (const QString& line : lines) {
      Channels().LineParser().ModemLineReceived(kN, line);
      // The rows of the line committed (a delete waits for that), then the
      // commands the line made go out.
      Service().Tables().CommitGroupedRows();
      QCoreApplication::processEvents();
    }
  }
  void SetChannel(int cmgf, int lineModem, int allowRing) {
    ModemSetting s;
    s.CMD_CMGF = std::uint8_t(cmgf);
    s.Line_Modem = std::uint8_t(lineModem);
    s.Allow_Input_Ring = std::uint8_t(allowRing);
    Channels().Channel(kN).SetModemSetting(s);
  }
};

TEST_P(LineParserScript, RowsAndCommands) {
  const ScriptCase& c = GetParam();
  SetChannel(c.cmgf, c.lineModem, c.allowRing);
  platform::Table& send = Service().Tables().SendTable();
  for (int i = 0; i < c.sendPorts.size(); ++i) {
    const QVariant nmbr = send.Append({{"Phone", QString("+3805000000%1").arg(10 + i)}, {"Message", "x"},
                                       {"SendStatus", ssInModem}, {"Port", c.sendPorts[i]}});
    if (i == c.sendingRow) Channels().Channel(kN).FSendNmbr = nmbr.toInt();
  }
  if (c.closeReceive) Service().Tables().ReceiveTable().Close();
  ClearLog();

  Feed(c.lines);

  EXPECT_EQ(Rows(), c.log);
  if (!c.closeReceive) {
    EXPECT_EQ(Received(), c.received);
  }
  EXPECT_EQ(Notices(), c.notices);
  if (!c.sendStatusAfter.isEmpty()) {
    QList<int> statuses;
    for (send.First(); !send.Eof(); send.Next())
      if (send.Value("Phone").toString() != kRoot) statuses.append(send.Value("SendStatus").toInt());
    EXPECT_EQ(statuses, c.sendStatusAfter);
  }
  // Every case ends outside a body unless a call is still up.
  const ModemChannel& ch = Channels().Channel(kN);
  EXPECT_EQ(ch.sms_info.WaitBody != 0, ch.call_info.CallUp.load());
  EXPECT_EQ(ch.sms_info.Report, 0);
}

INSTANTIATE_TEST_SUITE_P(LineParserCases, LineParserScript, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LineParserState : public LineParserScript {};

TEST_F(LineParserState, FlagsOfResultsAndCalls) {
  SetChannel(2, 0, 1);
  ModemChannel& ch = Channels().Channel(kN);
  Feed({"OK"});
  EXPECT_TRUE(ch.port_message.OK);  // stays until a wait consumes it
  Feed({"+CMS ERROR: 330"});
  EXPECT_TRUE(ch.port_message.Error);
  EXPECT_EQ(ch.port_message.ErrorCode, "330");
  Feed({"ERROR"});
  EXPECT_EQ(ch.port_message.ErrorCode, "");

  Feed({"+CLIP: \"+380501234567\",145"});
  EXPECT_TRUE(ch.call_info.IncomingCall);
  EXPECT_EQ(ch.call_info.IMSI, kKnownImsi);
  Feed({"CONNECT 9600"});
  EXPECT_TRUE(ch.call_info.CallUp);
  EXPECT_FALSE(ch.call_info.IncomingCall);
  Feed({"#1#04#00#55"});
  EXPECT_EQ(ch.call_info.Line, "#1#04#00#55");
  Feed({"NO CARRIER"});
  EXPECT_FALSE(ch.call_info.CallUp);
  EXPECT_EQ(ch.sms_info.WaitBody, 0);

  ch.FSendRetries = 2;
  Feed({"+CMGS: 7"});
  EXPECT_EQ(ch.FSendRetries, 0);
}

// After a notice, the next one of the same kind on the channel needs a
// successful exchange and a minute; another kind or channel is not held back.
TEST_F(LineParserState, ErrorNoticesCannotLoop) {
  TestClock clock(QDateTime(QDate(2026, 12, 26), QTime(10, 0)));
  ScopedClock scoped(clock);
  SetChannel(2, 0, 0);
  Feed({"+CMS ERROR: 500", "+CMS ERROR: 500"});
  EXPECT_EQ(Notices().size(), 1);
  Feed({"OK", "+CMS ERROR: 500"});  // good exchange, but too soon
  EXPECT_EQ(Notices().size(), 1);
  clock.AdvanceSecs(61);
  Feed({"+CMS ERROR: 500"});  // the OK before still counts
  EXPECT_EQ(Notices().size(), 2);
  clock.AdvanceSecs(600);
  Feed({"+CMS ERROR: 500"});  // time alone is not enough
  EXPECT_EQ(Notices().size(), 2);
  Feed({"ERROR"});  // another kind
  EXPECT_EQ(Notices().size(), 3);
  Channels().Channel(2).SetModemSetting(ModemSetting{});
  Channels().LineParser().ModemLineReceived(2, u"+CMS ERROR: 500");  // another channel
  QCoreApplication::processEvents();
  EXPECT_EQ(Notices().size(), 4);
}

// A table that fails under a handler leaves the line's work undone but
// the message on the modem, and the parser usable.
TEST_F(LineParserState, ClosedUsersKeepsMessageOnModem) {
  SetChannel(2, 0, 0);
  Service().Tables().UserTable().Close();
  ClearLog();
  Feed({"+CMTI: \"SM\",3", kCmgrKnown, "#1#04#00#55", "OK"});
  EXPECT_EQ(Rows(), (QList<Row>{kCmti, Cmd("AT+CMGR=3"),
                                Err("Принятое сообщение не занесено в базу, оставлено в памяти модема",
                                    "Таблица абонентов не активна")}));
  EXPECT_EQ(Channels().LineParser().PendingReads(kN), 0u);
}

TEST(LineParserDecode, PduBodies) {
  struct Vector {
    const char* name;
    QString hex;
    bool reportExpected;
    std::optional<int> length;
    ReceivedBody::Kind kind;
    QString phone;
    QString text;
  };
  const Vector vectors[] = {
      {"deliver 0x91", kDeliver91, false, 29, ReceivedBody::Kind::Message, kKnown, "#1#04#00#55"},
      {"deliver 0x81", kDeliver81, false, 26, ReceivedBody::Kind::Message, "380501234567", "ABCDEFG"},
      {"report where a message was expected (listing)", kReport0, false, 25, ReceivedBody::Kind::Report, kKnown, ""},
      {"deliver where a report was expected", kDeliver91, true, 29, ReceivedBody::Kind::Undecodable, "", ""},
      {"odd hex length", kDeliver91.chopped(1), false, std::nullopt, ReceivedBody::Kind::Undecodable, "", ""},
      {"empty", "", false, std::nullopt, ReceivedBody::Kind::Undecodable, "", ""},
      {"only the service centre", kDeliver91.left(16), false, std::nullopt, ReceivedBody::Kind::Undecodable, "", ""},
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    const ReceivedBody body = DecodePduBody(v.hex, v.reportExpected, v.length);
    EXPECT_EQ(body.kind, v.kind);
    EXPECT_EQ(body.phone, v.phone);
    EXPECT_EQ(body.text, v.text);
    if (v.kind == ReceivedBody::Kind::Undecodable) {
      EXPECT_FALSE(body.error.isEmpty());
    }
  }
  // Longer than any PDU: cut before converting, never read past the line.
  EXPECT_EQ(DecodePduBody(QString(100000, 'F'), false, std::nullopt).kind, ReceivedBody::Kind::Undecodable);
}

}  // namespace
}  // namespace core::testing
