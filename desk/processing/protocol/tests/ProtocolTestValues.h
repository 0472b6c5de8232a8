#pragma once

#include "desk/processing/protocol/DeploymentDefaults.h"
#include "desk/processing/protocol/ParameterGroups.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <ostream>

// Shorthands for the protocol tests: a group by name, its values, and
// printing of values in failure messages.
namespace protocol {

inline const GroupSpec& Group(const char16_t* name) {
  const GroupSpec* group = FindGroup(name);
  if (!group) throw std::runtime_error("no such group");
  return *group;
}

inline GroupValues Values(const char16_t* group, int index, QList<FieldValue> fields) {
  return {&Group(group), index, std::move(fields)};
}

inline GroupValues Defaults(const char16_t* group, int index = -1, Side side = Side::Desk) {
  return DefaultValues(Group(group), index, side, BuiltInDeploymentDefaults());
}

inline QString Show(const FieldValue& value) {
  if (const auto* n = std::get_if<qint64>(&value)) return QString::number(*n);
  if (const auto* t = std::get_if<QString>(&value)) return u'"' + *t + u'"';
  return QStringLiteral("(none)");
}

inline QString Show(const QList<FieldValue>& values) {
  QStringList texts;
  for (const FieldValue& v : values) texts.append(Show(v));
  return texts.join(u", ");
}

}  // namespace protocol

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) { *os << texts.join(u'|').toStdString(); }
QT_END_NAMESPACE
