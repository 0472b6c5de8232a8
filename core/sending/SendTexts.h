#pragma once

#include <QStringView>

// The Log texts of the SMS sender and the send queue.
namespace core::sending::texts {

// SMS sender.
inline constexpr QStringView kSmsSending = u"Передача SMS сообщения";
inline constexpr QStringView kSmsResending = u"Повторная попытка передачи SMS сообщения";
inline constexpr QStringView kMessageTextPrefix = u"Текст сообщения : ";
inline constexpr QStringView kAttemptPrefix = u" номер попытки : ";
inline constexpr QStringView kSmsNotSent = u"Сообщение не передано";
inline constexpr QStringView kCannotSend = u"Невозможно передать команду абоненту";
inline constexpr QStringView kRetriesExhausted = u"Закончились попытки передачи сообщения";
inline constexpr QStringView kModemOnChannel = u"Модем на канале ";
inline constexpr QStringView kModemPresent = u" присутствует";
inline constexpr QStringView kOperatorProblems = u"Возможны проблемы у оператора связи или отсутствует оплата услуг...";
inline constexpr QStringView kModemSilentPortClosed = u" не отвечает, порт отключен";
inline constexpr QStringView kCheckModem = u"Проверьте подключение и исправность модема !!!";
inline constexpr QStringView kDirectEnded = u"Прямое соединение завершено";
inline constexpr QStringView kClosedByTimer = u"Соединение закрыто по таймеру ожидания";
inline constexpr QStringView kSmsNotBuilt = u"Ошибка формирования SMS сообщения";
inline constexpr QStringView kSmsNoPrompt = u"Модем не принял текст сообщения, передача прервана";

// Send queue.
inline constexpr QStringView kAbonentPrefix = u"Абонент ";
inline constexpr QStringView kNotInUsers = u" отсутствует в базе пользователей";
inline constexpr QStringView kBarred = u" запрещён к обслуживанию оператором системы";
inline constexpr QStringView kMessageNotSent = u"Сообщение не отправлено...";
inline constexpr QStringView kMessageSent = u"Сообщение отправлено...";
inline constexpr QStringView kNoSendChannels = u"Отсутствуют каналы передачи сообщений...";
inline constexpr QStringView kReceivedForAbonent = u"Получено сообщение для передачи абоненту ";
inline constexpr QStringView kFreeChannelFound = u"Определён свободный канал для передачи сообщения";
inline constexpr QStringView kMessageTooLong = u"Слишком большой размер сообщения";
inline constexpr QStringView kSystemSendErrorPrefix = u"Системная ошибка передачи сообщения абоненту ";
inline constexpr QStringView kUnsafeText = u"Недопустимые символы в тексте сообщения";
inline constexpr QStringView kUnsafePhone = u"Недопустимый номер абонента для передачи SMS";
inline constexpr QStringView kRequeuedUnconfirmed = u"Сообщение не подтверждено модемом, поставлено в очередь повторно";
inline constexpr QStringView kSendErrorNotice = u"QUILLMAR CORE SEND ERROR";
inline constexpr QStringView kHangUpCommand = u"#1#02#00#56,3,0";

}  // namespace core::sending::texts
