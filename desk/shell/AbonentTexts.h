#pragma once

// The abonent list's texts for the operator.

#include <QStringView>

namespace desk::texts {

inline constexpr QStringView kUsersCaption = u"Абоненты системы";
inline constexpr QStringView kNoUsersTable = u"Отсутствует таблица пользователей !!!";
inline constexpr QStringView kNoAbonentTable = u"Отсутствует таблица абонентов !!!";
inline constexpr QStringView kNoAbonentConnection = u"Нет соединения с таблицей абонентов !!!";
inline constexpr QStringView kBadPhone = u"Неправильно введен телефон абонента !!!";
inline constexpr QStringView kBadImsi = u"Неправильно введен IMSI абонента !!!";
inline constexpr QStringView kBadPhoneAndImsi = u"Неправильно введен телефон и IMSI абонента !!!";
inline constexpr QStringView kShortPassword = u"Длина пароля должна быть больше 3-х символов !!!";
// The stored form of a longer password does not fit UserPassword.
inline constexpr QStringView kLongPassword = u"Длина пароля должна быть не больше 9 символов !!!";
inline constexpr QStringView kAbonentExists = u"Абонент с этим номером или IMSI уже имеется в таблице !!!";
inline constexpr QStringView kDeleteAbonentCaption = u"Удалить запись";
inline constexpr QStringView kDeleteAbonentQuestion = u"Удалить абонента %1 ?";
inline constexpr QStringView kNoDataServer = u"Нет соединения с сервером данных !!!";
inline constexpr QStringView kNewPasswordCaption = u"Изменение пароля";
inline constexpr QStringView kNewPasswordPrompt = u"Введите новый пароль";
inline constexpr QStringView kCommandCaption = u"Передача команды абоненту ";
inline constexpr QStringView kQueryCaption = u"Передача запроса по абоненту ";

}  // namespace desk::texts
