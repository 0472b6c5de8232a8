#pragma once

#include <QStringView>

// Texts of the channels' Log rows, notices and sounds. The panel and the desk
// show them as they are, so they stay word for word.
namespace core::texts {

// Supervision and set-up of the channels
inline constexpr QStringView kPortUnregistered = u"Снята регистрация порта ";  // + N
inline constexpr QStringView kPortNotFound = u"Порт не обнаружен";
inline constexpr QStringView kCannotInitialisePort = u"Невозможно инициализировать порт ";  // + N
inline constexpr QStringView kPortMaybeBusy = u"Возможно порт занят другим приложением...";
inline constexpr QStringView kPortOpenError = u"Ошибка открытия порта";
inline constexpr QStringView kPortCloseError = u"Ошибка закрытия порта";
inline constexpr QStringView kPortWord = u"Порт ";      // "Порт " + N + " закрыт"
inline constexpr QStringView kPortClosedTail = u" закрыт";

// The AT engine
inline constexpr QStringView kSendingCommand = u"Передача команды";
inline constexpr QStringView kCommandTextPrefix = u"Текст команды : ";
inline constexpr QStringView kNoModemAnswer = u"Нет ответа от модема";
inline constexpr QStringView kCheckModemConnection = u"Проверьте подключение модема !!!";

// The initialisation
inline constexpr QStringView kLineModemInit = u"Инициализация линейного модема";
inline constexpr QStringView kInitStringPrefix = u"Стринг инициализации : ";
inline constexpr QStringView kLineModemStringError = u"Ошибка стринга линейного модема";
inline constexpr QStringView kModemOnChannel = u"Модем на канале ";  // + N + kModemNotFoundTail
inline constexpr QStringView kModemNotFoundTail = u" не обнаружен, порт отключен";
inline constexpr QStringView kModemAbsentAnswer = u"Отсутствует ответ от модема !!!";
inline constexpr QStringView kInitCommandError = u"При инициализации модема произошла ошибка выполнения AT команды";

// Failure texts of the initialisation steps (the appended ones start a new line)
inline constexpr QStringView kErrorAt = u"Ошибка команды AT";
inline constexpr QStringView kErrorAtF = u"Ошибка команды &F";
inline constexpr QStringView kErrorE0 = u"\r\nОшибка команды E0";
inline constexpr QStringView kErrorCsmp = u"\r\nОшибка команды CSMP";
inline constexpr QStringView kErrorCsdh = u"\r\nОшибка команды CSDH";
inline constexpr QStringView kErrorCmee = u"\r\nОшибка команды CMEE";
inline constexpr QStringView kErrorClip = u"\r\nОшибка команды CLIP";
inline constexpr QStringView kErrorCmgf = u"\r\nОшибка команды CMGF";
inline constexpr QStringView kErrorCnmi = u"\r\nОшибка команды CNMI";
inline constexpr QStringView kErrorCpms = u"\r\nОшибка команды CPMS";
inline constexpr QStringView kErrorGsmString = u"\r\nОшибка стринга GSM модема";
inline constexpr QStringView kErrorCmgd = u"\r\nОшибка команды CMGD";

// The presence probe: notice + N + kNoticeAbsentModemTail
inline constexpr QStringView kNoticeAbsentModem = u"ABSENT MODEM RESPONSE FOR PORT ";
inline constexpr QStringView kNoticeAbsentModemTail = u", VERIFY MODEM !!!";

// Sounds (in Bin_Dir/SOUND)
inline constexpr QStringView kSoundPortClose = u"v_port_close.wav";

// Text logs
inline constexpr QStringView kTraceLogPrefix = u"TraceCannel";  // + N + ".log"

}  // namespace core::texts
