// The abonent window offscreen over a real Users table, on both engines.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolBar>

#include "core/tables/Schema.h"
#include "desk/processing/data/ProcessTexts.h"
#include "desk/shell/AbonentTexts.h"
#include "desk/shell/TUsersForm.h"
#include "desk/shell/tests/DeskFixture.h"
#include "panel/codec/PasswordCodec.h"
#include "platform/tables/Table.h"
#include "platform/tables/tests/TestStore.h"

namespace desk::testing {
namespace {

using platform::testing::Engine;

// The processing thread as far as the abonent window uses it.
class RecordingProcessing final : public DeskProcessing {
 public:
  struct PasswordChange {
    QString phone, stored, newStored;
    std::function<void(bool)> done;
  };
  void CloseDataSets() override {}
  void CloseNmeaPort() override {}
  void StopShowing() override {}
  bool Stop(std::chrono::milliseconds) override { return true; }
  void QueueSendRow(const QString&, const QString&) override {}
  void QueueManageRow(const QString&) override {}
  void QueuePasswordChange(const QString& phone, const QString& stored, const QString& newStored,
                           std::function<void(bool)> done) override {
    passwords.push_back({phone, stored, newStored, std::move(done)});
  }
  void MarkTablesChanged() override { ++resubscriptions; }
  bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) override {
    reshows << QStringLiteral("%1 %2 %3").arg(messageClass).arg(phone).arg(int(stopItemShown));
    return true;
  }

  std::vector<PasswordChange> passwords;
  int resubscriptions = 0;
  QStringList reshows;
};

// The main window with what the abonent window asks of it recorded.
class RecordingMainForm final : public TQuillmarInterfaceMainForm {
 public:
  using TQuillmarInterfaceMainForm::TQuillmarInterfaceMainForm;
  void BringFormsToFront() override {
    calls << "front";
    TQuillmarInterfaceMainForm::BringFormsToFront();
  }
  void SetStopInfoVisible(bool visible) override {
    calls << QStringLiteral("stop item %1").arg(int(visible));
    TQuillmarInterfaceMainForm::SetStopInfoVisible(visible);
  }
  void CentreOnAbonent(const QString& phone) override {
    calls << "centre " + phone;
    TQuillmarInterfaceMainForm::CentreOnAbonent(phone);
  }
  QStringList calls;
};

struct NullStatus final : panel::StatusSink {
  void ShowStatusMessage(const QString&) override {}
};

class UsersForm : public DeskFixture, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    QUILLMAR_NEED_STORE(store_);
    PutConfig("Bin_Dir", BinDir());
    PutConfig("Data_Dir", store_.Dir());
    PutConfig("Database", store_.Connection());
    DeskEnvironment env = Environment();
    env.processing = [this](DeskHost&) {
      auto p = std::make_unique<RecordingProcessing>();
      processing_ = p.get();
      return p;
    };
    auto main = std::make_unique<RecordingMainForm>(std::move(env));
    recording_ = main.get();
    main_ = std::move(main);
    peer_ = std::make_unique<platform::Table>(store_.db(), core::SharedTableDef("Users"));
    peer_->Open();
  }

  void Add(const QString& phone, const QString& imsi, const QString& info, const QString& password = {}) {
    peer_->Append({{"Phone", phone}, {"IMSI", imsi}, {"ObjectInfo", info}, {"Manage", true},
                   {"UserPassword", password.isEmpty() ? QVariant() : QVariant(password)}});
  }
  std::unique_ptr<TUsersForm> MakeForm() {
    auto form = std::make_unique<TUsersForm>(*main_, time);
    form->resize(560, 480);
    form->show();
    Settle();
    return form;
  }
  static QStringList Shown(QTableView* grid, int column = AbonentGridModel::PhoneColumn) {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, column).data().toString();
    return out;
  }
  // Key presses with their texts: the Cyrillic too.
  static void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(widget, &release);
    }
  }
  // Types into a cell of the editable grid as the operator does.
  // The echo of the cell's editor; nothing when the cell cannot be edited.
  static std::optional<QLineEdit::EchoMode> TypeInto(QTableView* grid, int row, int column, const QString& text) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->setCurrentIndex(index);
    grid->edit(index);
    // Editors of earlier cells may wait for their deletion, hidden.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) editor = e;
    if (!editor) return std::nullopt;
    const QLineEdit::EchoMode echo = editor->echoMode();
    editor->selectAll();
    Type(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    return echo;
  }
  QVariantMap Stored(const QString& phone) {
    return peer_->Locate("Phone", phone) ? peer_->Row() : QVariantMap();
  }

  platform::testing::TestStore store_{GetParam()};
  std::unique_ptr<TQuillmarInterfaceMainForm> main_;
  std::unique_ptr<platform::Table> peer_;
  RecordingProcessing* processing_ = nullptr;
  RecordingMainForm* recording_ = nullptr;
};

TEST_P(UsersForm, GridShowsTheRowsAndTypingAFilterNarrowsThem) {
  Add("+380501234567", "255010000000001", "Иванов");
  Add("+380501299999", "255010000000002", "Петров");
  Add("+380671234567", "255029000000003", "Сидоров");
  auto form = MakeForm();
  EXPECT_EQ(form->windowTitle(), "Абоненты системы");
  EXPECT_TRUE(form->ShortInfoRxDBGrid->isVisible()) << "the short view at start";
  EXPECT_FALSE(form->UserDBNavigator->isEnabled());
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid), QStringList({"+380501234567", "+380501299999", "+380671234567"}));
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid, AbonentGridModel::InfoColumn), QStringList({"Иванов", "Петров", "Сидоров"}));
  EXPECT_EQ(form->UsersInfoDBMemo->toPlainText(), "Иванов");

  EXPECT_FALSE(form->FilterEdit->isVisible());
  form->FilterToPhoneBtnClick();
  ASSERT_TRUE(form->FilterEdit->isVisible());
  struct Step {
    const char* typed;
    QStringList phones;
  } steps[] = {
      {"+3805", {"+380501234567", "+380501299999"}},
      {"0123", {"+380501234567"}},
      {"9", {}},
  };
  for (const Step& s : steps) {
    Type(form->FilterEdit, QString::fromUtf8(s.typed));
    EXPECT_EQ(Shown(form->ShortInfoRxDBGrid), s.phones) << form->FilterEdit->text().toStdString();
  }
  form->FilterEdit->clear();
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid).size(), 3) << "an empty edit shows all rows";
  form->FilterToUserBtnClick();
  Type(form->FilterEdit, "Пет");
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid), QStringList{"+380501299999"});
  EXPECT_EQ(form->UsersInfoDBMemo->toPlainText(), "Петров") << "the memo follows the selected abonent";
  form->NoFilterBtnClick();
  EXPECT_FALSE(form->FilterEdit->isVisible());
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid).size(), 3);

  form->SortToIMSIBtnClick();
  Add("+380500000000", "255000000000000", "Новый");
  form->Navigate(TUsersForm::nbRefresh);
  EXPECT_EQ(Shown(form->ShortInfoRxDBGrid).first(), "+380500000000") << "a row of another program, in IMSI order";
}

TEST_P(UsersForm, ABadPostShowsItsTextAndKeepsTheRowInEditing) {
  Add("+380501234567", "255010000000001", "Иванов");
  auto form = MakeForm();
  main_->ConnectTimerTimer();
  ASSERT_NE(processing_, nullptr);
  form->FullModeBtnClick();
  ASSERT_TRUE(form->LongInfoRxDBGrid->isVisible());
  ASSERT_TRUE(form->UserDBNavigator->isEnabled());

  form->NavigatorAction(TUsersForm::nbInsert)->trigger();
  Settle();
  QTableView* grid = form->LongInfoRxDBGrid;
  ASSERT_EQ(grid->model()->rowCount(), 2);
  ASSERT_NE(TypeInto(grid, 1, AbonentGridModel::PhoneColumn, "+38050765432"), std::nullopt);  // 12 characters
  ASSERT_NE(TypeInto(grid, 1, AbonentGridModel::ImsiColumn, "25501000000002"), std::nullopt);  // 14 digits
  form->NavigatorAction(TUsersForm::nbPost)->trigger();
  Settle();
  EXPECT_EQ(form->StatusText(), texts::kBadPhoneAndImsi.toString());
  EXPECT_EQ(form->findChild<QStatusBar*>("DBStatusBar")->findChild<QLabel*>("StatusText")->text(),
            texts::kBadPhoneAndImsi.toString());
  EXPECT_TRUE(form->Cursor().Editing()) << "the row stays in editing";
  EXPECT_EQ(peer_->RecordCount(), 1) << "nothing stored";
  EXPECT_EQ(processing_->resubscriptions, 0);

  // Moving to another row posts first, and a refused post stays put.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  Settle();
  EXPECT_EQ(form->Cursor().Current(), 1);
  EXPECT_EQ(grid->currentIndex().row(), 1);

  // The operator corrects it: a password typed unseen is stored encoded.
  ASSERT_NE(TypeInto(grid, 1, AbonentGridModel::PhoneColumn, "+380507654321"), std::nullopt);
  EXPECT_EQ(TypeInto(grid, 1, AbonentGridModel::PasswordColumn, "kelp1"), QLineEdit::Password);
  Type(form->UsersOtherDBMemo, "ночью");
  form->NavigatorAction(TUsersForm::nbPost)->trigger();
  Settle();
  EXPECT_FALSE(form->Cursor().Editing());
  const QVariantMap row = Stored("+380507654321");
  ASSERT_FALSE(row.isEmpty());
  EXPECT_EQ(row.value("Other").toString(), "ночью");
  NullStatus quiet;
  EXPECT_EQ(panel::PasswordCodec(quiet).DecodePassword(row.value("UserPassword").toString()), "kelp1");
  EXPECT_TRUE(grid->model()->index(1, AbonentGridModel::PasswordColumn).data().toString().isEmpty())
      << "a password never shows as text";
  EXPECT_EQ(processing_->resubscriptions, 1);

  // The text stays 5 s.
  time.AdvanceMs(4900);
  EXPECT_FALSE(form->StatusText().isEmpty());
  time.AdvanceMs(100);
  EXPECT_TRUE(form->StatusText().isEmpty());

  // Deleting asks first.
  prompter.AnswerYesNo(true, texts::kDeleteAbonentQuestion.toString().arg("+380507654321"));
  form->NavigatorAction(TUsersForm::nbDelete)->trigger();
  Settle();
  EXPECT_TRUE(Stored("+380507654321").isEmpty());
  EXPECT_EQ(Shown(grid), QStringList{"+380501234567"});
}

TEST_P(UsersForm, RemotePasswordChangeGoesToTheProcessingRequest) {
  Add("+380501234567", "255010000000001", "Иванов", "OLDSTOREDFORM12345");
  auto form = MakeForm();
  const QString caption = texts::kNewPasswordCaption.toString();
  const QString label = texts::kNewPasswordPrompt.toString();

  // Without the data connection nothing is asked and nothing queued.
  form->SetNewPasswordBtnClick();
  EXPECT_EQ(form->StatusText(), texts::kNoDataServer.toString());
  main_->ConnectTimerTimer();
  ASSERT_NE(processing_, nullptr);
  form->SetNewPasswordBtnClick();
  EXPECT_EQ(form->StatusText(), texts::kNoDataServer.toString());
  EXPECT_TRUE(processing_->passwords.empty());

  main_->SetDataConnected(true);
  // Too short, too long to store: asked again; then a good one.
  prompter.AnswerText("abc", label);
  prompter.AnswerText("abcdefghij", label);
  prompter.AnswerText("mervalto1", label);
  form->SetNewPasswordBtnClick();
  EXPECT_EQ(prompter.PendingAnswers(), 0);
  ASSERT_EQ(processing_->passwords.size(), 1u);
  const auto& change = processing_->passwords[0];
  EXPECT_EQ(change.phone, "+380501234567");
  EXPECT_EQ(change.stored, "OLDSTOREDFORM12345");
  NullStatus quiet;
  EXPECT_EQ(panel::PasswordCodec(quiet).DecodePassword(change.newStored), "mervalto1");
  QStringList texts;
  for (const auto& r : prompter.Asked())
    if (r.caption == caption) texts << r.text;
  EXPECT_EQ(texts.size(), 3);

  change.done(false);
  EXPECT_EQ(form->StatusText(), texts::kPasswordNotChanged.toString());
  peer_->Locate("Phone", "+380501234567");
  peer_->Edit({{"UserPassword", change.newStored}});
  change.done(true);
  EXPECT_EQ(form->StatusText(), texts::kPasswordChanged.toString());
  EXPECT_EQ(form->Cursor().CurrentRow().value("UserPassword").toString(), change.newStored)
      << "the rows are read again";

  prompter.AnswerText(std::nullopt, label);
  form->SetNewPasswordBtnClick();
  EXPECT_EQ(processing_->passwords.size(), 1u) << "a cancel queues nothing";
}

TEST_P(UsersForm, MessageButtonsAskForTheSelectedAbonentsStoredMessagesAndShowTheStopItem) {
  Add("+380501234567", "255010000000001", "Иванов");
  Add("+380501299999", "255010000000002", "Петров");
  auto form = MakeForm();
  const auto trigger = [&](const char* name) {
    QAction* item = form->UserPopupMenu->findChild<QAction*>(QLatin1String(name));
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
  };
  // Without the processing thread nothing is asked and nothing shown.
  trigger("GPSMessageBtn");
  EXPECT_TRUE(recording_->calls.isEmpty());

  main_->ConnectTimerTimer();
  ASSERT_NE(processing_, nullptr);
  form->Cursor().MoveTo(1);
  const struct {
    const char* item;
    QString reshow;
    QStringList calls;
  } cases[] = {
      {"AlarmMessageBtn", "1 +380501299999 1", {"stop item 1", "front"}},
      {"DevparamMessageBtn", "2 +380501299999 1", {"stop item 1", "front"}},
      {"CommandMessageBtn", "3 +380501299999 1", {"stop item 1", "front"}},
      {"InfoMessageBtn", "4 +380501299999 0", {"front"}},
      {"GPSMessageBtn", "5 +380501299999 1", {"stop item 1", "front"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    processing_->reshows.clear();
    recording_->calls.clear();
    trigger(c.item);
    EXPECT_EQ(processing_->reshows, QStringList{c.reshow});
    EXPECT_EQ(recording_->calls, c.calls);
  }
}

TEST_P(UsersForm, ADoubleClickInTheShortGridCentresTheMapOnThatAbonent) {
  Add("+380501234567", "255010000000001", "Иванов");
  Add("+380501299999", "255010000000002", "Петров");
  auto form = MakeForm();
  QTableView* grid = form->ShortInfoRxDBGrid;
  const QRect cell = grid->visualRect(grid->model()->index(1, AbonentGridModel::InfoColumn));
  // As the window system sends a double click: a click, then a press that
  // is the double click, and its release.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  Settle();
  EXPECT_EQ(recording_->calls, QStringList{"centre +380501299999"});
  EXPECT_EQ(form->Cursor().CurrentPhone(), "+380501299999");
}

TEST_P(UsersForm, LooksRightToAnOperator) {
  Add("+380501234567", "255010000000001", "Иванов, грузовик МАЗ", "OLDSTOREDFORM12345");
  Add("+380501299999", "", "Петров");
  auto form = MakeForm();
  const QString dir = qEnvironmentVariable("QUILLMAR_GRAB_DIR");
  if (!dir.isEmpty()) form->grab().save(dir + "/UsersForm-short.png");
  form->FullModeBtnClick();
  Settle();
  if (!dir.isEmpty()) form->grab().save(dir + "/UsersForm-full.png");
  // Nothing of the window is cut off: the grids and the memos have room.
  EXPECT_GE(form->LongInfoRxDBGrid->height(), 120);
  EXPECT_GE(form->UsersOtherDBMemo->height(), 40);
}

INSTANTIATE_TEST_SUITE_P(Engines, UsersForm, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         platform::testing::EngineName);

}  // namespace
}  // namespace desk::testing
