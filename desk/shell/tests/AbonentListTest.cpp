// The abonent list's logic over a real Users table, on both engines.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include "core/tables/Schema.h"
#include "core/text/Clock.h"
#include "desk/shell/AbonentList.h"
#include "desk/shell/AbonentTexts.h"
#include "panel/codec/PasswordCodec.h"
#include "platform/prompt/ScriptedPrompter.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk {
namespace {

using platform::testing::Engine;
using platform::testing::TestStore;

struct StatusLog final : panel::StatusSink {
  void ShowStatusMessage(const QString& text) override { texts << text; }
  QStringList texts;
};

struct CallLog final : AbonentLayers, AbonentProcessing {
  void EnsureAbonentLayers(const QString& phone) override { calls << "ensure " + phone; }
  void MoveAbonentLayers(const QString& from, const QString& to) override { calls << "move " + from + " " + to; }
  void RemoveAbonentLayers(const QString& phone) override { calls << "remove " + phone; }
  void MarkTablesChanged() override { calls << "resubscribe"; }
  bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) override {
    calls << QStringLiteral("reshow %1 %2 %3").arg(messageClass).arg(phone).arg(int(stopItemShown));
    return true;
  }
  QStringList calls;
};

std::string S(const QVariant& v) { return v.isNull() ? "<null>" : v.toString().toStdString(); }

class AbonentListTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    // What another program (the core, the panel) sees of the table.
    peer_ = std::make_unique<platform::Table>(store_.db(), core::SharedTableDef("Users"));
    peer_->Create();
    peer_->Open();
    ASSERT_TRUE(list_.Open(store_.db()));
    list_.SetLayers(&calls_);
    list_.SetProcessing(&calls_);
  }

  // The Users row of a phone as stored.
  QVariantMap Stored(const QString& phone) {
    return peer_->Locate("Phone", phone) ? peer_->Row() : QVariantMap();
  }

  AbonentEdit Edit(const QString& phone, const QString& imsi = {}) {
    AbonentEdit e;
    e.phone = phone;
    e.imsi = imsi;
    return e;
  }

  TestStore store_{GetParam()};
  std::unique_ptr<platform::Table> peer_;
  core::TestClock clock_{QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0))};
  StatusLog status_;
  CallLog calls_;
  AbonentList list_{status_, &clock_};
};

TEST_P(AbonentListTest, PostChecksEmptyBadValuesWithTheirTexts) {
  const QString phone = "+380501234567";
  const QString imsi = "255010123456789";
  struct Case {
    const char* name;
    QString phone, imsi, password;
    bool posted;
    QStringList told;
    QString storedImsi;
  } cases[] = {
      {"good row", phone, imsi, {}, true, {}, imsi},
      {"12-character phone", "+38050123456", imsi, {}, false, {texts::kBadPhone.toString()}, {}},
      {"phone without plus", "3805012345678", imsi, {}, false, {texts::kBadPhone.toString()}, {}},
      {"empty phone", {}, imsi, {}, false, {texts::kBadPhone.toString()}, {}},
      {"bad phone and 14-digit IMSI", "+38050123456", "25501012345678", {}, false,
       {texts::kBadPhone.toString(), texts::kBadPhoneAndImsi.toString()}, {}},
      {"only the IMSI bad", phone, "25501012345678", {}, true, {texts::kBadImsi.toString()}, {}},
      {"16-digit IMSI", phone, "2550101234567890", {}, true, {texts::kBadImsi.toString()}, {}},
      {"three-character password", phone, imsi, "abc", true, {texts::kShortPassword.toString()}, imsi},
      {"ten-character password", phone, imsi, "abcdefghij", false, {texts::kLongPassword.toString()}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_->First();
    while (peer_->HasRow() && !peer_->Eof()) peer_->Delete();
    status_.texts = {"an earlier text"};
    AbonentEdit e = Edit(c.phone, c.imsi);
    e.password = c.password;
    e.passwordTyped = !c.password.isEmpty();
    EXPECT_EQ(list_.Post({}, e), c.posted);
    EXPECT_EQ(status_.texts.mid(1), c.told);
    if (c.posted) {
      const QVariantMap row = Stored(phone);
      EXPECT_EQ(S(row.value("IMSI")), S(c.storedImsi.isEmpty() ? QVariant() : QVariant(c.storedImsi)));
      EXPECT_EQ(S(row.value("UserPassword")), "<null>");
      EXPECT_EQ(row.value("Manage"), QVariant(true)) << "Manage empty is stored true";
    } else {
      EXPECT_EQ(peer_->RecordCount(), 0);
      if (c.told.contains(texts::kBadPhone.toString())) {
        EXPECT_TRUE(e.phone.isEmpty()) << "the bad phone is emptied";
      }
      if (c.password.size() > 9) {
        EXPECT_EQ(e.password, c.password) << "a long password is kept to be corrected";
      }
    }
  }
}

TEST_P(AbonentListTest, TypedPasswordIsStoredEncodedOnceAndDecodes) {
  AbonentEdit e = Edit("+380501234567");
  e.password = "mervalto1";
  e.passwordTyped = true;
  ASSERT_TRUE(list_.Post({}, e));
  const QString stored = Stored("+380501234567").value("UserPassword").toString();
  EXPECT_EQ(stored.size(), 19) << "nine characters fill the field";
  EXPECT_EQ(e.password, stored);
  EXPECT_FALSE(e.passwordTyped);
  panel::PasswordCodec codec(status_, &clock_);
  EXPECT_EQ(codec.DecodePassword(stored), "mervalto1");

  // Editing only the information keeps the stored form as it is, even a
  // minute later, when a second encoding would differ.
  clock_.AdvanceSecs(60);
  e.objectInfo = "Грузовик 7";
  ASSERT_TRUE(list_.Post("+380501234567", e));
  EXPECT_EQ(Stored("+380501234567").value("UserPassword").toString(), stored);
  EXPECT_EQ(Stored("+380501234567").value("ObjectInfo").toString(), "Грузовик 7");

  // A password typed again is encoded anew.
  e.password = "kelp";
  e.passwordTyped = true;
  ASSERT_TRUE(list_.Post("+380501234567", e));
  EXPECT_EQ(codec.DecodePassword(Stored("+380501234567").value("UserPassword").toString()), "kelp");

  // A password Windows-1251 cannot hold is not stored empty.
  status_.texts.clear();
  e.password = "漢字漢字";
  e.passwordTyped = true;
  EXPECT_FALSE(list_.Post("+380501234567", e));
  EXPECT_EQ(status_.texts, QStringList{panel::kBadValueText.toString()});
  EXPECT_EQ(codec.DecodePassword(Stored("+380501234567").value("UserPassword").toString()), "kelp");
}

TEST_P(AbonentListTest, ConflictsKeepTheRowInEditing) {
  ASSERT_TRUE(list_.AddAbonent("+380501234567", "255010123456789", "первый"));
  status_.texts.clear();
  AbonentEdit samePhone = Edit("+380501234567");
  EXPECT_FALSE(list_.Post({}, samePhone));
  AbonentEdit sameImsi = Edit("+380509999999", "255010123456789");
  EXPECT_FALSE(list_.Post({}, sameImsi));
  EXPECT_EQ(status_.texts, QStringList(2, texts::kAbonentExists.toString()));
  EXPECT_EQ(peer_->RecordCount(), 1);

  // Its own IMSI is no conflict; several abonents without IMSI are none either.
  AbonentEdit self = Edit("+380501234567", "255010123456789");
  self.objectInfo = "исправлен";
  EXPECT_TRUE(list_.Post("+380501234567", self));
  AbonentEdit noImsi = Edit("+380501111111");
  EXPECT_TRUE(list_.Post({}, noImsi));
}

TEST_P(AbonentListTest, MapLayersAndResubscriptionFollowPostsAndDeletes) {
  AbonentEdit e = Edit("+380501234567");
  ASSERT_TRUE(list_.Post({}, e));
  e.other = "замечание";
  ASSERT_TRUE(list_.Post("+380501234567", e));
  e.phone = "+380507654321";
  ASSERT_TRUE(list_.Post("+380501234567", e));
  EXPECT_TRUE(Stored("+380501234567").isEmpty());
  EXPECT_EQ(Stored("+380507654321").value("Other").toString(), "замечание");

  platform::ScriptedPrompter prompt;
  prompt.AnswerYesNo(false);
  EXPECT_FALSE(list_.Delete("+380507654321", prompt));
  EXPECT_FALSE(Stored("+380507654321").isEmpty()) << "a no keeps the abonent";
  prompt.AnswerYesNo(true);
  EXPECT_TRUE(list_.Delete("+380507654321", prompt));
  EXPECT_EQ(peer_->RecordCount(), 0);
  EXPECT_EQ(calls_.calls, (QStringList{"resubscribe", "ensure +380501234567", "resubscribe", "ensure +380501234567",
                                       "resubscribe", "move +380501234567 +380507654321", "resubscribe",
                                       "remove +380507654321"}));
  EXPECT_EQ(list_.ReshowStoredMessages(4, "+380501234567", false), true);
  EXPECT_EQ(calls_.calls.last(), "reshow 4 +380501234567 0");
}

TEST_P(AbonentListTest, FilterKeepsRowsStartingWithTheTypedText) {
  struct Abonent {
    const char* phone;
    const char* imsi;
    const char* info;
  } abonents[] = {
      {"+380501234567", "255010000000001", "Иванов 100%"},
      {"+380501299999", "255010000000002", "Иванов_А"},
      {"+380671234567", "255029000000003", "O'Brien"},
      {"+380679999999", "", "ИвановБ"},
      {"+790000000000", "250010000000004", "100% груз"},
  };
  for (const Abonent& a : abonents) ASSERT_TRUE(list_.AddAbonent(a.phone, a.imsi, QString::fromUtf8(a.info)));

  struct Case {
    AbonentFilter mode;
    const char* text;
    QStringList phones;
  } cases[] = {
      {AbonentFilter::Phone, "+3805", {"+380501234567", "+380501299999"}},
      {AbonentFilter::Phone, "+38050123", {"+380501234567"}},
      {AbonentFilter::Phone, "+_80", {}},
      {AbonentFilter::Phone, "%", {}},
      {AbonentFilter::Phone, "", {"+380501234567", "+380501299999", "+380671234567", "+380679999999", "+790000000000"}},
      {AbonentFilter::Imsi, "2550", {"+380501234567", "+380501299999", "+380671234567"}},
      {AbonentFilter::Imsi, "25501_", {}},
      {AbonentFilter::Name, "Иванов", {"+380501234567", "+380501299999", "+380679999999"}},
      {AbonentFilter::Name, "Иванов_", {"+380501299999"}},
      {AbonentFilter::Name, "Иванов 100%", {"+380501234567"}},
      {AbonentFilter::Name, "иванов", {}},
      {AbonentFilter::Name, "100%", {"+790000000000"}},
      {AbonentFilter::Name, "O'", {"+380671234567"}},
      {AbonentFilter::Name, "' OR ''='", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(int(c.mode)));
    list_.StartFilter(c.mode);
    // Typed key by key the rows are narrowed from the first read; read again
    // they come from the table's own match: both must agree.
    const QString text = QString::fromUtf8(c.text);
    for (int n = 0; n <= text.size(); ++n) list_.SetFilterText(text.left(n));
    EXPECT_EQ(list_.Phones(), c.phones) << "typed";
    list_.Refresh();
    EXPECT_EQ(list_.Phones(), c.phones) << "read";
    // A key taken back below the prefix of that read reads again.
    list_.SetFilterText(text + "x");
    list_.Refresh();
    list_.SetFilterText(text);
    EXPECT_EQ(list_.Phones(), c.phones) << "taken back";
  }
  list_.StopFilter();
  EXPECT_EQ(list_.Phones().size(), 5);
  list_.SetFilterText("+7");
  EXPECT_EQ(list_.Phones().size(), 5) << "the edit filters only while filtering is on";
}

TEST_P(AbonentListTest, SortsByIndexAndShowsRowsOfOtherPrograms) {
  ASSERT_TRUE(list_.AddAbonent("+380500000003", "255010000000001", {}));
  ASSERT_TRUE(list_.AddAbonent("+380500000001", "255010000000003", {}));
  ASSERT_TRUE(list_.AddAbonent("+380500000002", "", {}));
  AbonentEdit barred = Edit("+380500000004", "255010000000002");
  barred.manage = false;
  ASSERT_TRUE(list_.Post({}, barred));

  EXPECT_EQ(list_.Phones(), (QStringList{"+380500000001", "+380500000002", "+380500000003", "+380500000004"}));
  list_.SetSort(AbonentSort::Imsi);
  EXPECT_EQ(list_.Phones(), (QStringList{"+380500000002", "+380500000003", "+380500000004", "+380500000001"}));
  list_.SetSort(AbonentSort::Manage);
  EXPECT_EQ(list_.Phones(), (QStringList{"+380500000004", "+380500000001", "+380500000002", "+380500000003"}));

  // A row another program wrote appears at the next refresh, in the order.
  peer_->Append({{"Phone", "+380500000000"}, {"IMSI", "255010000000000"}, {"Manage", false}});
  list_.SetSort(AbonentSort::Imsi);
  EXPECT_EQ(list_.Phones().size(), 5);
  EXPECT_EQ(list_.Phones()[1], "+380500000000");
}

TEST_P(AbonentListTest, RowsOfAnotherProgramGetAndLoseTheirLayersAtTheRefresh) {
  ASSERT_TRUE(list_.Post({}, *std::make_unique<AbonentEdit>(Edit("+380500000001"))));
  calls_.calls.clear();
  peer_->Append({{"Phone", "+380500000002"}, {"Manage", true}});
  list_.Refresh();
  EXPECT_EQ(calls_.calls, QStringList{"ensure +380500000002"});
  list_.Refresh();
  EXPECT_EQ(calls_.calls.size(), 1) << "layers are made only for rows that appeared";

  // A filter hides rows; it deletes none.
  list_.StartFilter(AbonentFilter::Phone);
  list_.SetFilterText("+3805000000022");
  EXPECT_EQ(calls_.calls.size(), 1);
  list_.StopFilter();

  ASSERT_TRUE(peer_->Locate("Phone", "+380500000001"));
  peer_->Delete();
  list_.Refresh();
  EXPECT_EQ(calls_.calls.last(), "remove +380500000001");
  EXPECT_EQ(list_.FindAbonent("+380500000002").value_or(QVariantMap()).contains("ObjectInfo"), true);
  EXPECT_FALSE(list_.FindAbonent("+380500000001"));
}

TEST_P(AbonentListTest, AddAbonentAndGetPhoneByImsi) {
  ASSERT_TRUE(list_.AddAbonent("+380501234567", "255010123456789", "Объект"));
  const QVariantMap row = Stored("+380501234567");
  EXPECT_EQ(row.value("Manage"), QVariant(true));
  EXPECT_EQ(S(row.value("UserPassword")), "<null>");
  EXPECT_EQ(row.value("ObjectInfo").toString(), "Объект");
  EXPECT_TRUE(calls_.calls.isEmpty()) << "the program's own insert moves no layer and resubscribes nothing";
  EXPECT_EQ(list_.Phones(), QStringList{"+380501234567"});
  ASSERT_TRUE(list_.AddAbonent("+380507654321", "", {}));

  struct Case {
    const char* imsi;
    const char* phone;
  } cases[] = {
      {"255010123456789", "+380501234567"},
      {"25501012345678", ""},     // a prefix is not the IMSI
      {"255010123456780", ""},
      {"", ""},                   // not the abonent without IMSI
  };
  for (const Case& c : cases) EXPECT_EQ(list_.GetPhoneByIMSI(c.imsi), c.phone) << c.imsi;

  status_.texts.clear();
  EXPECT_FALSE(list_.AddAbonent("+380501234567", {}, {})) << "a duplicate is not reported as added";
  EXPECT_EQ(status_.texts.size(), 1);

  list_.Close();
  status_.texts.clear();
  EXPECT_FALSE(list_.AddAbonent("+380500000000", {}, {}));
  EXPECT_EQ(status_.texts, QStringList{texts::kNoUsersTable.toString()});
  EXPECT_EQ(list_.GetPhoneByIMSI("255010123456789"), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, AbonentListTest, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace desk
