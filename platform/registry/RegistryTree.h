#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace platform {

enum class RegistryHive { LocalMachine, CurrentUser };

enum class RegistryDataType { Unknown, String, Integer, Binary };

// One named value of a key. The empty name is the key's default value
// (written "@" in a hive file).
struct RegistryValue {
  QString name;  // as first written
  RegistryDataType type = RegistryDataType::Unknown;
  QString text;      // String
  qint32 number = 0; // Integer (stored as a DWORD)
  QByteArray bytes;  // Binary

  static RegistryValue String(const QString& name, const QString& text);
  static RegistryValue Integer(const QString& name, qint32 number);
  static RegistryValue Binary(const QString& name, const QByteArray& bytes);

  // Same type and data; the names are not compared.
  bool SameData(const RegistryValue& other) const;
};

// A key of a hive: its values in the order they were first written and its
// subkeys ordered by name, ignoring case. Names are looked up ignoring case and
// keep the case they were first written with.
class RegistryKey {
 public:
  RegistryKey() = default;
  explicit RegistryKey(QString name) : m_name(std::move(name)) {}

  const QString& Name() const { return m_name; }
  const std::vector<RegistryValue>& Values() const { return m_values; }
  const std::vector<RegistryKey>& SubKeys() const { return m_subkeys; }

  const RegistryValue* FindValue(const QString& name) const;
  // Adds the value or replaces the data of the one with that name (keeping its
  // name's case). Returns false when the stored value already had that data.
  bool SetValue(const RegistryValue& value);
  bool RemoveValue(const QString& name);

  const RegistryKey* FindSubKey(const QString& name) const;
  RegistryKey* FindSubKey(const QString& name);
  // The subkey with that name, created when absent.
  RegistryKey& EnsureSubKey(const QString& name);
  bool RemoveSubKey(const QString& name);

  // The key at the end of a path of names below this one, or null.
  const RegistryKey* Find(const QStringList& path) const;
  RegistryKey* Find(const QStringList& path);

  bool operator==(const RegistryKey& other) const;

 private:
  std::vector<RegistryKey>::iterator LowerBound(const QString& folded);

  QString m_name;
  std::vector<RegistryValue> m_values;
  std::vector<RegistryKey> m_subkeys;  // sorted by m_name.toCaseFolded()
};

}  // namespace platform
