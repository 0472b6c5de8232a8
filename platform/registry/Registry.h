#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/registry/RegistryError.h"
#include "platform/registry/RegistryTree.h"
#include "platform/root/MachineRoot.h"

namespace platform {

class HiveFile;

// A registry in the manner of the Windows one, with a current key.
//
// The hives are the files <root>/registry/HKLM.reg and HKCU.reg (see
// RegistryText.h for their syntax), shared by every process of the machine:
// each operation sees what other processes wrote before it, and each write
// is a read-modify-write of the file under its lock (see HiveFile.h). A
// missing file is an empty hive; the directory is made by the first write.
//
// Paths are key names joined with '\', e.g. "SOFTWARE\\Maker\\Product". A
// path starting with '\' is taken from the hive; any other is taken from the
// current key (from the hive when no key is open). Empty names between
// backslashes are skipped, so "\\A\\\\B\\" is the key B in A. Key and value
// names compare ignoring case and keep the case they were first written with;
// the empty value name is the key's default value.
//
// Errors: every operation that looks at the hive throws RegistryError Parse
// when its file is broken (and then never writes it), or Io. Read* and
// Write* throw NoKey when no key is open or the open key no longer exists;
// Write* and DeleteValue also when the key was opened read-only. Read* of a
// missing value throws MissingValue, of a value of another type TypeMismatch.
// The queries (ValueExists, GetDataType, Get*Names, HasSubKeys) answer
// false, Unknown or nothing in those cases instead.
//
// A Registry object belongs to one thread; several may use the same hive.
class Registry {
 public:
  // The machine root of another computer gives that computer's registry.
  explicit Registry(RegistryHive hive = RegistryHive::LocalMachine, QString machineRoot = MachineRoot());
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // The hive file, e.g. "<root>/registry/HKLM.reg".
  QString HiveFilePath() const;
  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
  static QString HiveName(RegistryHive hive);

  // Makes the key the current one; creates it (with the keys above it) when
  // canCreate. False when it does not exist and may not be created, or when a
  // name in it cannot be stored; the current key is then unchanged.
  bool OpenKey(const QString& path, bool canCreate);
  // Makes an existing key the current one, for reading only.
  bool OpenKeyReadOnly(const QString& path);
  void CloseKey();
  // The current key from the hive, without a leading '\' ("" when none).
  QString CurrentPath() const;

  bool KeyExists(const QString& path);
  bool ValueExists(const QString& name);
  RegistryDataType GetDataType(const QString& name);

  QString ReadString(const QString& name);
  qint32 ReadInteger(const QString& name);
  bool ReadBool(const QString& name);  // ReadInteger(name) != 0
  QByteArray ReadBinaryData(const QString& name);

  // A value keeps its name's first case and takes the new type and data.
  // Throws BadName for a name holding a control character.
  void WriteString(const QString& name, const QString& value);
  void WriteInteger(const QString& name, qint32 value);
  void WriteBool(const QString& name, bool value);  // as the integer 1 or 0
  void WriteBinaryData(const QString& name, const QByteArray& value);

  // False when there was no such value.
  bool DeleteValue(const QString& name);
  // Deletes a key with all its subkeys; the path as for OpenKey. False when
  // there was no such key, and for a path naming no key ("" or "\\"): neither
  // the hive nor the current key itself is deleted that way.
  bool DeleteKey(const QString& path);

  // The names of the current key's subkeys (ordered ignoring case) and
  // values (in the order they were first written; "" for the default).
  QStringList GetKeyNames();
  QStringList GetValueNames();
  bool HasSubKeys();

 private:
  QStringList Resolve(const QString& path) const;
  const RegistryKey* CurrentKey(const RegistryKey& root) const;
  RegistryValue ReadValue(const QString& name, RegistryDataType type);
  void Write(const RegistryValue& value);
  bool OpenExisting(const QStringList& names, bool readOnly);
  QString Describe(const QString& valueName) const;

  RegistryHive m_hive;
  std::shared_ptr<HiveFile> m_file;
  bool m_open = false;
  bool m_readOnly = false;
  QStringList m_current;  // names of the current key, as stored
};

}  // namespace platform
