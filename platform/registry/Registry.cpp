#include "Registry.h"

#include "platform/registry/HiveFile.h"
#include "platform/registry/RegistryText.h"

namespace platform {

namespace {

QString TypeName(RegistryDataType type) {
  switch (type) {
    case RegistryDataType::String: return QStringLiteral("string");
    case RegistryDataType::Integer: return QStringLiteral("integer");
    case RegistryDataType::Binary: return QStringLiteral("binary");
    case RegistryDataType::Unknown: break;
  }
  return QStringLiteral("unknown");
}

void CheckValueName(const QString& name) {
  if (!IsValidValueName(name))
    throw RegistryError(RegistryError::Kind::BadName,
                        QStringLiteral("the value name '%1' holds a control character").arg(name));
}

}  // namespace

QString Registry::HiveName(RegistryHive hive) {
  return hive == RegistryHive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

Registry::Registry(RegistryHive hive, QString machineRoot) : m_hive(hive) {
  const QString file = hive == RegistryHive::CurrentUser ? QStringLiteral("HKCU.reg") : QStringLiteral("HKLM.reg");
  m_file = HiveFile::ForPath(machineRoot + QStringLiteral("/registry/") + file, HiveName(hive));
}

Registry::~Registry() = default;

QString Registry::HiveFilePath() const { return m_file->Path(); }

QStringList Registry::Resolve(const QString& path) const {
  QStringList names = path.startsWith('\\') || !m_open ? QStringList() : m_current;
  for (const QString& name : path.split('\\', Qt::SkipEmptyParts)) names.append(name);
  return names;
}

const RegistryKey* Registry::CurrentKey(const RegistryKey& root) const {
  return m_open ? root.Find(m_current) : nullptr;
}

QString Registry::Describe(const QString& valueName) const {
  const QString key = HiveName(m_hive) + (m_current.isEmpty() ? QString() : '\\' + m_current.join('\\'));
  return QStringLiteral("'%1' in [%2]").arg(valueName.isEmpty() ? QStringLiteral("@") : valueName, key);
}

bool Registry::OpenExisting(const QStringList& names, bool readOnly) {
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  QStringList stored;
  const RegistryKey* key = root.get();
  for (const QString& name : names) {
    key = key->FindSubKey(name);
    if (!key) return false;
    stored.append(key->Name());
  }
  m_current = stored;
  m_open = true;
  m_readOnly = readOnly;
  return true;
}

bool Registry::OpenKey(const QString& path, bool canCreate) {
  const QStringList names = Resolve(path);
  for (const QString& name : names)
    if (!IsValidKeyName(name)) return false;
  if (OpenExisting(names, false)) return true;
  if (!canCreate) return false;
  QStringList stored;
  m_file->Update([&](RegistryKey& root) {
    stored.clear();
    bool created = false;
    RegistryKey* key = &root;
    for (const QString& name : names) {
      RegistryKey* sub = key->FindSubKey(name);
      if (!sub) {
        sub = &key->EnsureSubKey(name);
        created = true;
      }
      stored.append(sub->Name());
      key = sub;
    }
    return created;
  });
  m_current = stored;
  m_open = true;
  m_readOnly = false;
  return true;
}

bool Registry::OpenKeyReadOnly(const QString& path) { return OpenExisting(Resolve(path), true); }

void Registry::CloseKey() {
  m_open = false;
  m_readOnly = false;
  m_current.clear();
}

QString Registry::CurrentPath() const { return m_current.join('\\'); }

bool Registry::KeyExists(const QString& path) { return m_file->Snapshot()->Find(Resolve(path)) != nullptr; }

bool Registry::ValueExists(const QString& name) { return GetDataType(name) != RegistryDataType::Unknown; }

RegistryDataType Registry::GetDataType(const QString& name) {
  if (!m_open) return RegistryDataType::Unknown;
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  const RegistryKey* key = CurrentKey(*root);
  const RegistryValue* value = key ? key->FindValue(name) : nullptr;
  return value ? value->type : RegistryDataType::Unknown;
}

RegistryValue Registry::ReadValue(const QString& name, RegistryDataType type) {
  if (!m_open) throw RegistryError(RegistryError::Kind::NoKey, QStringLiteral("no key is open to read '%1'").arg(name));
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  const RegistryKey* key = CurrentKey(*root);
  if (!key)
    throw RegistryError(RegistryError::Kind::NoKey,
                        QStringLiteral("the key of %1 no longer exists").arg(Describe(name)));
  const RegistryValue* value = key->FindValue(name);
  if (!value) throw RegistryError(RegistryError::Kind::MissingValue, QStringLiteral("no value %1").arg(Describe(name)));
  if (value->type != type)
    throw RegistryError(RegistryError::Kind::TypeMismatch,
                        QStringLiteral("the value %1 is %2, not %3")
                            .arg(Describe(name), TypeName(value->type), TypeName(type)));
  return *value;
}

QString Registry::ReadString(const QString& name) { return ReadValue(name, RegistryDataType::String).text; }

qint32 Registry::ReadInteger(const QString& name) { return ReadValue(name, RegistryDataType::Integer).number; }

bool Registry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

QByteArray Registry::ReadBinaryData(const QString& name) { return ReadValue(name, RegistryDataType::Binary).bytes; }

void Registry::Write(const RegistryValue& value) {
  if (!m_open)
    throw RegistryError(RegistryError::Kind::NoKey, QStringLiteral("no key is open to write '%1'").arg(value.name));
  if (m_readOnly)
    throw RegistryError(RegistryError::Kind::NoKey,
                        QStringLiteral("cannot write %1: the key is open read-only").arg(Describe(value.name)));
  CheckValueName(value.name);
  m_file->Update([&](RegistryKey& root) {
    RegistryKey* key = root.Find(m_current);
    if (!key)
      throw RegistryError(RegistryError::Kind::NoKey,
                          QStringLiteral("cannot write %1: the key no longer exists").arg(Describe(value.name)));
    return key->SetValue(value);
  });
}

void Registry::WriteString(const QString& name, const QString& value) { Write(RegistryValue::String(name, value)); }

void Registry::WriteInteger(const QString& name, qint32 value) { Write(RegistryValue::Integer(name, value)); }

void Registry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void Registry::WriteBinaryData(const QString& name, const QByteArray& value) {
  Write(RegistryValue::Binary(name, value));
}

bool Registry::DeleteValue(const QString& name) {
  if (!m_open) throw RegistryError(RegistryError::Kind::NoKey, QStringLiteral("no key is open to delete '%1'").arg(name));
  if (m_readOnly)
    throw RegistryError(RegistryError::Kind::NoKey,
                        QStringLiteral("cannot delete %1: the key is open read-only").arg(Describe(name)));
  if (GetDataType(name) == RegistryDataType::Unknown) return false;
  bool removed = false;
  m_file->Update([&](RegistryKey& root) {
    RegistryKey* key = root.Find(m_current);
    removed = key && key->RemoveValue(name);
    return removed;
  });
  return removed;
}

bool Registry::DeleteKey(const QString& path) {
  // "" would be the current key itself: too easy to do by mistake.
  if (path.split('\\', Qt::SkipEmptyParts).isEmpty()) return false;
  QStringList names = Resolve(path);
  if (names.isEmpty() || !KeyExists('\\' + names.join('\\'))) return false;
  const QString last = names.takeLast();
  bool removed = false;
  m_file->Update([&](RegistryKey& root) {
    RegistryKey* parent = root.Find(names);
    removed = parent && parent->RemoveSubKey(last);
    return removed;
  });
  return removed;
}

QStringList Registry::GetKeyNames() {
  QStringList names;
  if (!m_open) return names;
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  if (const RegistryKey* key = CurrentKey(*root))
    for (const RegistryKey& sub : key->SubKeys()) names.append(sub.Name());
  return names;
}

QStringList Registry::GetValueNames() {
  QStringList names;
  if (!m_open) return names;
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  if (const RegistryKey* key = CurrentKey(*root))
    for (const RegistryValue& value : key->Values()) names.append(value.name);
  return names;
}

bool Registry::HasSubKeys() {
  if (!m_open) return false;
  const std::shared_ptr<const RegistryKey> root = m_file->Snapshot();
  const RegistryKey* key = CurrentKey(*root);
  return key && !key->SubKeys().empty();
}

}  // namespace platform
