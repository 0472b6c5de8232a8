#pragma once

#include "desk/processing/protocol/FieldTypes.h"

#include <QList>
#include <QString>
#include <QStringView>

// The unit's parameter groups as data: codes, cable keywords and, per list
// entry, the fields in the order in which writes, answers, cable commands and
// settings-file lines carry them. The dialogs, the answer decoder and
// Programmer all walk this one table.
namespace protocol {

// "#1#02#00#": frame 1, class 02 COMMAND, type 00, before every command code.
inline constexpr char16_t kCommandHeader[] = u"#1#02#00#";

enum class GroupShape {
  Flat,    // codes 1..7 and 27: code and all fields
  List,    // codes 40..57: even code writes, odd code reads and answers; list index k first
  Custom,  // a codec of its own (hour cells, zone, the single commands)
};

// One row of fields: the only one of a flat group, or list entry k.
struct EntrySpec {
  int index = -1;  // k; -1 for a flat group
  QList<FieldSpec> fields;
};

struct GroupSpec {
  QString name;  // "DeviceConfig"
  GroupShape shape = GroupShape::Flat;
  int writeCode = 0;   // 0: not written
  int readCode = 0;    // 0: not read
  int answerCode = 0;  // 0: no answer is decoded
  // Cable forms: the keyword that writes ("AT_DEVCFG", "AT_SETPH"), the one
  // that reads ("AT_DEVCFG", "AT_GETPH") and the reply's prefix ("_DEVCFG:",
  // "_GETPH:"); empty where the group has none.
  QString cableWrite;
  QString cableRead;
  QString replyPrefix;
  QString dialog;             // the desk dialog that edits it, "TSendModeForm"
  bool inProgrammer = false;  // one of the groups of a complete configuration
  QList<EntrySpec> entries;   // Flat: one; List: one per k; Custom: none

  const EntrySpec* Entry(int index) const;  // nullptr when there is no such k
};

// Every group, in the order of the codes.
const QList<GroupSpec>& ParameterGroups();

const GroupSpec* FindGroup(QStringView name);
const GroupSpec* GroupByAnswerCode(int code);
// The group whose reply prefix begins `line`.
const GroupSpec* GroupByReplyPrefix(QStringView line);

// One group of a complete configuration: (group, k), k = -1 for a flat group.
struct ConfigurationPart {
  const GroupSpec* group;
  int index;
};
// The 26 parts in the order in which Programmer reads, writes and stores them:
// groups 1..7, phone lists 0..5, levels, reactions 0..3, alarm texts 0..2,
// class recipients 0..4.
const QList<ConfigurationPart>& CompleteConfiguration();

// The start value of a field for one side.
FieldValue DefaultValue(const FieldSpec& field, Side side, const DeploymentDefaults& deployment);

// A group entry's fields with values, as written or as an answer gave them.
struct GroupValues {
  const GroupSpec* group = nullptr;
  int index = -1;
  QList<FieldValue> fields;  // an answer: only the fields it carried
};

// Every field of entry k at its start value.
GroupValues DefaultValues(const GroupSpec& group, int index, Side side, const DeploymentDefaults& deployment);

// A letter field's item for a text: item 0 only for exactly its first letter
// ("A"), the last item for anything else ("a", "I", "").
int LetterItem(const FieldSpec& field, const QString& text);

}  // namespace protocol
