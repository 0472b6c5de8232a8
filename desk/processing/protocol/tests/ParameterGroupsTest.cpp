// The group table itself: codes, cable keywords, ranges, start values and
// control names must agree with one another, or every dialog and decoder that
// walks the table goes wrong together.
#include "desk/processing/protocol/FieldValidator.h"
#include "desk/processing/protocol/ParameterGroups.h"
#include "ProtocolTestValues.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

TEST(ParameterGroupTable, CodesAreUniqueAndFollowTheirShape) {
  QMap<int, QString> owner;
  for (const GroupSpec& g : ParameterGroups()) {
    SCOPED_TRACE(g.name.toStdString());
    QSet<int> codes = {g.writeCode, g.readCode, g.answerCode};
    codes.remove(0);
    EXPECT_FALSE(codes.isEmpty());
    for (int code : codes) {
      EXPECT_FALSE(owner.contains(code)) << "code " << code << " also in " << owner.value(code).toStdString();
      owner.insert(code, g.name);
    }
    switch (g.shape) {
      case GroupShape::Flat:
        EXPECT_EQ(g.entries.size(), 1);
        EXPECT_EQ(g.entries[0].index, -1);
        if (g.readCode) { EXPECT_EQ(g.readCode, g.writeCode); }
        if (g.answerCode) { EXPECT_EQ(g.answerCode, g.writeCode); }
        break;
      case GroupShape::List:
        EXPECT_EQ(g.writeCode % 2, 0);
        EXPECT_GE(g.writeCode, 40);
        EXPECT_LE(g.readCode, 57);
        EXPECT_EQ(g.readCode, g.writeCode + 1);
        EXPECT_EQ(g.answerCode, g.readCode);
        for (qsizetype i = 0; i < g.entries.size(); ++i) EXPECT_EQ(g.entries[i].index, i);
        break;
      case GroupShape::Custom:
        EXPECT_TRUE(g.entries.isEmpty());
        break;
    }
    if (g.answerCode) { EXPECT_EQ(GroupByAnswerCode(g.answerCode), &g); }
  }
  EXPECT_EQ(ParameterGroups().size(), 25);
}

TEST(ParameterGroupTable, EveryCableReadKeywordHasItsReplyPrefix) {
  for (const GroupSpec& g : ParameterGroups()) {
    SCOPED_TRACE(g.name.toStdString());
    EXPECT_EQ(g.cableRead.isEmpty(), g.replyPrefix.isEmpty());
    if (!g.cableRead.isEmpty()) {
      EXPECT_TRUE(g.cableRead.startsWith(u"AT_"));
      EXPECT_EQ(g.replyPrefix, g.cableRead.mid(2) + u':');
      EXPECT_EQ(GroupByReplyPrefix(g.replyPrefix + u" 0"_s), &g);
    }
    if (g.shape == GroupShape::List && !g.cableWrite.isEmpty()) {
      // AT_SETxx writes what AT_GETxx reads.
      EXPECT_TRUE(g.cableWrite.startsWith(u"AT_SET"));
      EXPECT_EQ(g.cableRead, u"AT_GET"_s + g.cableWrite.mid(6));
    }
    if (g.shape == GroupShape::Flat && !g.cableWrite.isEmpty()) { EXPECT_EQ(g.cableWrite, g.cableRead); }
    if (g.inProgrammer) { EXPECT_FALSE(g.cableRead.isEmpty()); }
  }
}

TEST(ParameterGroupTable, EveryStartValueIsOneTheValidatorAccepts) {
  const DeploymentDefaults deployment = BuiltInDeploymentDefaults();
  for (const GroupSpec& g : ParameterGroups())
    for (const EntrySpec& entry : g.entries)
      for (qsizetype i = 0; i < entry.fields.size(); ++i) {
        const FieldSpec& field = entry.fields[i];
        SCOPED_TRACE(u"%1 k=%2 f%3"_s.arg(g.name).arg(entry.index).arg(i + 1).toStdString());
        for (Side side : {Side::Desk, Side::Programmer}) {
          if (side == Side::Programmer && !g.inProgrammer) continue;  // no place in Programmer
          const FieldValue value = DefaultValue(field, side, deployment);
          // A check box that starts not set has no value; nothing else may lack one.
          if (std::holds_alternative<std::monostate>(value) && field.kind != FieldKind::Empty) {
            EXPECT_EQ(side, Side::Desk);
            EXPECT_TRUE(field.kind == FieldKind::Flag || field.kind == FieldKind::BitMask);
            continue;
          }
          EXPECT_EQ(FieldProblem(field, value), QString()) << Show(value).toStdString();
        }
      }
}

TEST(ParameterGroupTable, RangesItemsAndControlsAgree) {
  for (const GroupSpec& g : ParameterGroups())
    for (const EntrySpec& entry : g.entries)
      for (qsizetype i = 0; i < entry.fields.size(); ++i) {
        const FieldSpec& f = entry.fields[i];
        SCOPED_TRACE(u"%1 k=%2 f%3"_s.arg(g.name).arg(entry.index).arg(i + 1).toStdString());
        EXPECT_EQ(f.controls.isEmpty(), f.kind == FieldKind::Empty);
        switch (f.kind) {
          case FieldKind::Choice:
            EXPECT_EQ(f.min, 0);
            EXPECT_EQ(f.max, f.items.size() - 1);
            break;
          case FieldKind::BitMask:
            EXPECT_EQ(f.max, (qint64{1} << f.controls.size()) - 1);
            if (!f.bits.isEmpty()) { EXPECT_EQ(f.bits.size(), f.controls.size()); }
            else { EXPECT_EQ(f.items.size(), 2); }  // one two-item combo box per bit
            break;
          case FieldKind::Flag:
            EXPECT_EQ(f.max, 1);
            break;
          case FieldKind::Letter:
            EXPECT_EQ(f.letters.size(), f.items.size());
            break;
          default:
            EXPECT_LE(f.min, f.max);
        }
        EXPECT_TRUE(!f.optional || i > 0) << "the first field is never left out";
      }
}

TEST(ParameterGroupTable, ControlNamesAreUniqueInEachWindow) {
  QMap<QString, QSet<QString>> byDialog;
  for (const GroupSpec& g : ParameterGroups())
    for (const EntrySpec& entry : g.entries)
      for (const FieldSpec& f : entry.fields)
        for (const QString& control : f.controls) {
          EXPECT_FALSE(byDialog[g.dialog].contains(control)) << g.dialog.toStdString() << " " << control.toStdString();
          byDialog[g.dialog].insert(control);
        }
  // Programmer's main window holds the controls of the whole configuration.
  QSet<QString> programmer;
  for (const ConfigurationPart& part : CompleteConfiguration())
    for (const FieldSpec& f : part.group->Entry(part.index)->fields)
      for (const QString& control : f.controls) {
        EXPECT_FALSE(programmer.contains(control)) << control.toStdString();
        programmer.insert(control);
      }
  EXPECT_TRUE(byDialog[u"TSendLevelForm"_s].contains(u"OffRelay4INT3_CheckBox"_s));
  EXPECT_TRUE(byDialog[u"TSendClassForm"_s].contains(u"GPSSingleClientCheckBox"_s));
  EXPECT_TRUE(byDialog[u"TSendPhoneForm"_s].contains(u"PhoneDefaultSpy_Edit"_s));
}

TEST(ParameterGroupTable, ListsHoldTheirEntriesAndFieldCounts) {
  const struct {
    const char16_t* group;
    QList<int> fieldsPerEntry;
  } cases[] = {
      {u"InputLevels", {3}},
      {u"InputReaction", {3, 3, 3, 3}},
      {u"OutputLines", {3, 3, 3, 3}},
      {u"ClassRecipients", {1, 1, 1, 1, 1}},
      {u"PhoneLists", {8, 8, 8, 4, 8, 1}},
      {u"AlarmTexts", {4, 4, 4}},
      {u"WorkModes", {1, 1, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    const GroupSpec& g = Group(c.group);
    QList<int> counts;
    for (const EntrySpec& entry : g.entries) counts.append(static_cast<int>(entry.fields.size()));
    EXPECT_EQ(counts, c.fieldsPerEntry) << g.name.toStdString();
  }
  EXPECT_EQ(CompleteConfiguration().size(), 26);
}

TEST(ParameterGroupTable, SecretFieldsAreThePasswords) {
  QStringList secret;
  for (const GroupSpec& g : ParameterGroups())
    for (const EntrySpec& entry : g.entries)
      for (const FieldSpec& f : entry.fields)
        if (f.secret) secret.append(f.controls.join(u','));
  EXPECT_EQ(secret, (QStringList{u"UserPasswordGPRSEdit"_s, u"UserPasswordGSMEdit"_s, u"FTPUserPasswordEdit"_s}));
}

TEST(ParameterGroupTable, WhereTheProgramsStartDifferentlyBothValuesAreThere) {
  EXPECT_EQ(Defaults(u"FtpConfig").fields[6], FieldValue(u"DATA"_s));
  EXPECT_EQ(Defaults(u"FtpConfig", -1, Side::Programmer).fields[6], FieldValue(u"/DATA"_s));
  const qint64 programmerMasks[] = {7, 3, 1, 3, 1};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Defaults(u"ClassRecipients", k).fields[0], FieldValue{}) << k;
    EXPECT_EQ(Defaults(u"ClassRecipients", k, Side::Programmer).fields[0], FieldValue(programmerMasks[k])) << k;
  }
  // 19: send a message, report the coordinate, power the GPS receiver.
  EXPECT_EQ(Defaults(u"InputReaction", 1).fields[2], FieldValue(qint64{19}));
  EXPECT_EQ(Defaults(u"InputReaction", 2).fields[2], FieldValue(qint64{0}));
  const FieldSpec& reactions = Group(u"InputReaction").Entry(0)->fields[2];
  QStringList ticked;
  for (int bit = 0; bit < reactions.bits.size(); ++bit)
    if (19 & (1 << bit)) ticked.append(reactions.bits[bit]);
  EXPECT_EQ(ticked, (QStringList{u"Отправить сообщение"_s, u"Выводить координату"_s, u"Прогрев GPS приёмника"_s}));
}

TEST(ParameterGroupTable, LetterItemTakesOnlyExactlyTheFirstLetterAsItemZero) {
  const FieldSpec& type = Group(u"FtpConfig").Entry(-1)->fields[2];
  const struct {
    QString text;
    int item;
  } cases[] = {{u"A"_s, 0}, {u"I"_s, 1}, {u"a"_s, 1}, {QString(), 1}, {u"AA"_s, 1}};
  for (const auto& c : cases) EXPECT_EQ(LetterItem(type, c.text), c.item) << c.text.toStdString();
  EXPECT_EQ(type.items[LetterItem(type, u"a"_s)], u"бинарные"_s);
}

}  // namespace
}  // namespace protocol
