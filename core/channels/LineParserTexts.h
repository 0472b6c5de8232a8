#pragma once

#include <QStringView>

// Texts of the line parser's Log rows and notices. The panel and the desk
// show them as they are, so they stay word for word.
namespace core::texts {

// Final results and errors
inline constexpr QStringView kErrorReceived = u"Получено сообщение об ошибке выполнения команды";
inline constexpr QStringView kNoErrorCode = u"Код ошибки отсутствует";
inline constexpr QStringView kCmeErrorReceived = u"Получено сообщение о CME ошибке выполнения команды";
inline constexpr QStringView kCmsErrorReceived = u"Получено сообщение о CMS ошибке выполнения команды";
inline constexpr QStringView kErrorCodePrefix = u"Код ошибки ";  // + code
// Alarm notices: kNoticePortPrefix + N + one of the tails
inline constexpr QStringView kNoticePortPrefix = u"QUILLMAR CORE PORT ";
inline constexpr QStringView kNoticeErrorTail = u" ERROR";
inline constexpr QStringView kNoticeCmeTail = u" CME ERROR";
inline constexpr QStringView kNoticeCmsTail = u" CMS ERROR";

// Sent messages
inline constexpr QStringView kMessageSent = u"Сообщение отправлено...";
inline constexpr QStringView kMessageNumberPrefix = u"Номер сообщения : ";  // + message reference

// Calls
inline constexpr QStringView kAbonentBusy = u"Абонент занят...";
inline constexpr QStringView kLineModemRing =
    u"Получено сообщение об входящем звонке, линейный модем не может определить номер абонента";
inline constexpr QStringView kConnecting = u"Устанавливаю соединение...";
inline constexpr QStringView kConnected = u"Соединение установлено...";
inline constexpr QStringView kSpeedPrefix = u"Скорость соединения ";  // + speed + kBaudTail
inline constexpr QStringView kBaudTail = u" Бод";
inline constexpr QStringView kCarrier = u"Попытка соединения...";
inline constexpr QStringView kCallEnded = u"Соединение завершено...";
inline constexpr QStringView kClosedByAbonent = u"Соединение закрыто абонентом";
inline constexpr QStringView kIncomingCallFrom = u"Получен входящий звонок от абонента ";  // + caller
inline constexpr QStringView kAbonentChecked = u"Абонент проверен, устанавливаю соединение...";
inline constexpr QStringView kRefusedStranger =
    u"Соединение будет завершено по запрету обслуживания посторонних абонентов";
inline constexpr QStringView kRefusedAllCalls = u"Соединение будет завершено по запрету обработки входящих звонков";

// Received messages
inline constexpr QStringView kSmsReceived = u"Получено SMS сообщение...";
inline constexpr QStringView kDeletingReceived = u"Удаление принятого сообщения";
inline constexpr QStringView kDroppedUnregistered = u"Принятое сообщение удалено без занесения в базу...";
inline constexpr QStringView kSenderPrefix = u"Отправитель ";  // + phone + kSenderNotRegistered
inline constexpr QStringView kSenderNotRegistered = u" не зарегистрирован в системе...";
inline constexpr QStringView kMessageTextPrefix = u" Текст сообщения : ";  // + text
// A body that is not a readable PDU (bad hex, short field, other coding):
// Other = the decoder's words + kRawLinePrefix + the line as it came.
inline constexpr QStringView kBodyUndecodable = u"Принятое сообщение не удалось декодировать";
inline constexpr QStringView kRawLinePrefix = u" Принятая строка : ";
// A text-mode body whose last line ran past the <length> of its header:
// Other = kExcessPrefix + what that line held beyond it (not read further).
inline constexpr QStringView kBodyPastLength = u"Текст принятого сообщения длиннее указанного модемом, лишние символы отброшены";
inline constexpr QStringView kExcessPrefix = u"Лишние символы : ";
// The Receive row could not be written: the message stays on the modem.
inline constexpr QStringView kKeptOnModem = u"Принятое сообщение не занесено в базу, оставлено в памяти модема";
// More messages announced at once than the reads keep: the whole storage
// is listed once they are through.
inline constexpr QStringView kReadQueueOverflow =
    u"Очередь чтения сообщений переполнена, память модема будет прочитана целиком";
// Other of that row when the abonents cannot be looked up.
inline constexpr QStringView kUsersInactive = u"Таблица абонентов не активна";

// Delivery reports
inline constexpr QStringView kReportReceivedPrefix = u"Получен рапорт о доставке SMS сообщения абоненту ";  // + phone
inline constexpr QStringView kReportNoRecipient =
    u"Получен рапорт о доставке SMS сообщения абоненту, получатель сообщения не указан";
inline constexpr QStringView kReportNoNumber =
    u"Получен рапорт о доставке SMS сообщения абоненту, номер абонента отсутствует";
inline constexpr QStringView kDeliveredPrefix = u"Сообщение доставлено абоненту ";  // + phone
inline constexpr QStringView kDeliveredNoNumber = u"Сообщение доставлено абоненту, номер абонента отсутствует";
inline constexpr QStringView kNotDeliveredPrefix = u"Сообщение не доставлено абоненту ";  // + phone
inline constexpr QStringView kNotDeliveredNoNumber = u"Сообщение не доставлено абоненту, номер абонента отсутствует";

// Other tags
inline constexpr QStringView kTagDeliveryReport = u"DELIVERY REPORT";
inline constexpr QStringView kTagCdsText = u"CDS,TEXT";
inline constexpr QStringView kTagCdsi = u"CDSI";
inline constexpr QStringView kTagCmtPdu = u"CMT,PDU";
inline constexpr QStringView kTagCmtText = u"CMT,TEXT";
inline constexpr QStringView kTagCmtiText = u"CMTI,TEXT";

}  // namespace core::texts
