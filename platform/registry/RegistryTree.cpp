#include "RegistryTree.h"

#include <algorithm>

namespace platform {

RegistryValue RegistryValue::String(const QString& name, const QString& text) {
  RegistryValue v;
  v.name = name;
  v.type = RegistryDataType::String;
  v.text = text;
  return v;
}

RegistryValue RegistryValue::Integer(const QString& name, qint32 number) {
  RegistryValue v;
  v.name = name;
  v.type = RegistryDataType::Integer;
  v.number = number;
  return v;
}

RegistryValue RegistryValue::Binary(const QString& name, const QByteArray& bytes) {
  RegistryValue v;
  v.name = name;
  v.type = RegistryDataType::Binary;
  v.bytes = bytes;
  return v;
}

bool RegistryValue::SameData(const RegistryValue& other) const {
  if (type != other.type) return false;
  switch (type) {
    case RegistryDataType::String: return text == other.text;
    case RegistryDataType::Integer: return number == other.number;
    case RegistryDataType::Binary: return bytes == other.bytes;
    case RegistryDataType::Unknown: return true;
  }
  return false;
}

namespace {

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

const RegistryValue* RegistryKey::FindValue(const QString& name) const {
  for (const RegistryValue& v : m_values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

bool RegistryKey::SetValue(const RegistryValue& value) {
  for (RegistryValue& v : m_values) {
    if (!SameName(v.name, value.name)) continue;
    if (v.SameData(value)) return false;
    const QString keptName = v.name;
    v = value;
    v.name = keptName;
    return true;
  }
  m_values.push_back(value);
  return true;
}

bool RegistryKey::RemoveValue(const QString& name) {
  auto it = std::find_if(m_values.begin(), m_values.end(),
                         [&](const RegistryValue& v) { return SameName(v.name, name); });
  if (it == m_values.end()) return false;
  m_values.erase(it);
  return true;
}

std::vector<RegistryKey>::iterator RegistryKey::LowerBound(const QString& folded) {
  return std::lower_bound(m_subkeys.begin(), m_subkeys.end(), folded,
                          [](const RegistryKey& k, const QString& f) { return k.m_name.toCaseFolded() < f; });
}

RegistryKey* RegistryKey::FindSubKey(const QString& name) {
  const QString folded = name.toCaseFolded();
  auto it = LowerBound(folded);
  if (it == m_subkeys.end() || it->m_name.toCaseFolded() != folded) return nullptr;
  return &*it;
}

const RegistryKey* RegistryKey::FindSubKey(const QString& name) const {
  return const_cast<RegistryKey*>(this)->FindSubKey(name);
}

RegistryKey& RegistryKey::EnsureSubKey(const QString& name) {
  const QString folded = name.toCaseFolded();
  auto it = LowerBound(folded);
  if (it != m_subkeys.end() && it->m_name.toCaseFolded() == folded) return *it;
  return *m_subkeys.insert(it, RegistryKey(name));
}

bool RegistryKey::RemoveSubKey(const QString& name) {
  const QString folded = name.toCaseFolded();
  auto it = LowerBound(folded);
  if (it == m_subkeys.end() || it->m_name.toCaseFolded() != folded) return false;
  m_subkeys.erase(it);
  return true;
}

RegistryKey* RegistryKey::Find(const QStringList& path) {
  RegistryKey* key = this;
  for (const QString& name : path) {
    key = key->FindSubKey(name);
    if (!key) return nullptr;
  }
  return key;
}

const RegistryKey* RegistryKey::Find(const QStringList& path) const {
  return const_cast<RegistryKey*>(this)->Find(path);
}

bool RegistryKey::operator==(const RegistryKey& other) const {
  if (m_name != other.m_name || m_values.size() != other.m_values.size() || m_subkeys != other.m_subkeys)
    return false;
  for (size_t i = 0; i < m_values.size(); ++i)
    if (m_values[i].name != other.m_values[i].name || !m_values[i].SameData(other.m_values[i])) return false;
  return true;
}

}  // namespace platform
