#include "core/tables/Schema.h"

#include <stdexcept>

namespace core {

namespace {

using platform::FieldDef;
using platform::FieldType;
using platform::IndexDef;
using platform::TableDef;

// A table written as its schema reads: fields, then the secondary indexes
// (name, field, options); the primary index always covers the first field.
struct Secondary {
  const char* name;
  const char* field;
  int options = kSecondaryIndex;
};

constexpr int kMemoSize = 240;

FieldDef AutoInc(const char* n) { return {QString::fromLatin1(n), FieldType::AutoInc, 0}; }
FieldDef Date(const char* n) { return {QString::fromLatin1(n), FieldType::Date, 0}; }
FieldDef Time(const char* n) { return {QString::fromLatin1(n), FieldType::Time, 0}; }
FieldDef Alpha(const char* n, int size) { return {QString::fromLatin1(n), FieldType::Alpha, size}; }
FieldDef Int(const char* n) { return {QString::fromLatin1(n), FieldType::Integer, 0}; }
FieldDef Bool(const char* n) { return {QString::fromLatin1(n), FieldType::Bool, 0}; }
FieldDef Memo(const char* n) { return {QString::fromLatin1(n), FieldType::Memo, kMemoSize}; }
FieldDef Ole(const char* n) { return {QString::fromLatin1(n), FieldType::Ole, 0}; }

TableDef Make(const char* name, QList<FieldDef> fields, std::initializer_list<Secondary> secondary) {
  TableDef def{QString::fromLatin1(name), std::move(fields), {}};
  def.indexes << IndexDef{QString(), def.fields.first().name, kPrimaryIndex};
  for (const Secondary& s : secondary)
    def.indexes << IndexDef{QString::fromLatin1(s.name), QString::fromLatin1(s.field), s.options};
  return def;
}

QList<TableDef> Build() {
  return {
      Make(kLogTable,
           {AutoInc("Nmbr"), Date("DateEvent"), Time("TimeEvent"), Alpha("Phone", 13), Alpha("IMSI", 15), Int("Port"),
            Int("TypeMessage"), Memo("Message"), Memo("Other")},
           {{"PhoneIndex", "Phone"}, {"IMSIIndex", "IMSI"}, {"PortIndex", "Port"}, {"TypeIndex", "TypeMessage"}}),
      Make(kUsersTable,
           {Alpha("Phone", 13), Alpha("IMSI", 15), Alpha("UserPassword", 20), Memo("ObjectInfo"), Memo("Other"),
            Alpha("IP", 15), Bool("Manage")},
           {{"IMSIIndex", "IMSI", kUniqueSecondaryIndex}, {"ManageIndex", "Manage"}}),
      Make(kReceiveTable,
           {AutoInc("Nmbr"), Date("DateEvent"), Time("TimeEvent"), Alpha("Phone", 13), Alpha("IMSI", 15), Int("Port"),
            Int("ClassMessage"), Memo("Message"), Memo("Other")},
           {{"PhoneIndex", "Phone"}, {"IMSIIndex", "IMSI"}, {"PortIndex", "Port"}, {"ClassIndex", "ClassMessage"}}),
      Make(kSendTable,
           {AutoInc("Nmbr"), Date("DateEvent"), Time("TimeEvent"), Alpha("Phone", 13), Alpha("IMSI", 15), Int("Port"),
            Memo("Message"), Ole("OLEData"), Memo("Other"), Int("SendStatus"), Time("SendTime")},
           {{"PhoneIndex", "Phone"}, {"IMSIIndex", "IMSI"}, {"PortIndex", "Port"}, {"StatusIndex", "SendStatus"}}),
      Make(kManageTable,
           {AutoInc("Nmbr"), Date("DateEvent"), Time("TimeEvent"), Alpha("Phone", 13), Alpha("IMSI", 15), Int("Port"),
            Memo("Command"), Memo("Other"), Int("CommandStatus")},
           {{"PhoneIndex", "Phone"}, {"IMSIIndex", "IMSI"}, {"PortIndex", "Port"}}),
      Make(kResponseTable,
           {AutoInc("Nmbr"), Date("DateEvent"), Time("TimeEvent"), Alpha("Phone", 13), Alpha("IMSI", 15),
            Alpha("Request", 20), Memo("Message"), Memo("Other")},
           {{"PhoneIndex", "Phone"}, {"IMSIIndex", "IMSI"}, {"ReqIndex", "Request"}}),
  };
}

}  // namespace

const QList<TableDef>& SharedTableDefs() {
  static const QList<TableDef> defs = Build();
  return defs;
}

const TableDef& SharedTableDef(const QString& name) {
  for (const TableDef& def : SharedTableDefs())
    if (def.name == name) return def;
  throw std::out_of_range("no shared table " + name.toStdString());
}

}  // namespace core
