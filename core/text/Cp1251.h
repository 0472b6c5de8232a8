#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Texts to and from the units and in their settings files are Windows-1251.
namespace core {

// False when this Qt has no Windows-1251 codec (a build without ICU).
bool HasWindows1251();

// Nothing when the codec is missing or reports an error. Every byte has a
// character (the unassigned 0x98 reads as U+0098), so bytes read back as
// they were.
std::optional<QString> FromWindows1251(QByteArrayView bytes);
// Nothing when the codec is missing or the text holds a character that
// Windows-1251 cannot write.
std::optional<QByteArray> ToWindows1251(QStringView text);

}  // namespace core
