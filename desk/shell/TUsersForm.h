#pragma once

#include <QWidget>

#include <memory>

#include "desk/shell/AbonentActions.h"
#include "desk/shell/AbonentCursor.h"
#include "desk/shell/AbonentGridModel.h"
#include "desk/shell/AbonentList.h"
#include "desk/shell/StatusMessageRule.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTableView;
class QToolBar;

namespace desk {

class DeskHost;
class TimeBase;

// "Абоненты системы": the Users table in two grids (the short one of phones
// and information, the editable one of phones, IMSI, passwords and service),
// the two memos of the selected abonent, the navigator, the hidden filter
// edit and the status bar, with the pop-up menu of the abonent's commands.
// Made at start, it lives for the run; closing it hides it. The logic is in
// AbonentList, AbonentCursor and AbonentActions.
class TUsersForm : public QWidget, public panel::StatusSink {
  Q_OBJECT

 public:
  static constexpr char kFormClass[] = "TUsersForm";
  enum NavigatorButton { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };

  TUsersForm(DeskHost& host, TimeBase& timeBase, QWidget* parent = nullptr);
  ~TUsersForm() override;

  // For the other windows: AddAbonent, GetPhoneByIMSI, the rows.
  AbonentList& Abonents() { return list_; }
  AbonentCursor& Cursor() { return cursor_; }
  bool ShowAtStart() const { return showAtStart_; }

  // ShowStatusMessage: the text stays 5 s after the newest one.
  void ShowStatusMessage(const QString& text) override;
  QString StatusText() const { return status_->Text(); }

  // Handlers.
  void ShortModeBtnClick();
  void FullModeBtnClick();
  void SendCommandBtnClick();
  void SendQueryBtnClick();
  void SetNewPasswordBtnClick();
  void SortToPhoneBtnClick() { Sort(AbonentSort::Phone); }
  void SortToIMSIBtnClick() { Sort(AbonentSort::Imsi); }
  void SortToManageBtnClick() { Sort(AbonentSort::Manage); }
  void FilterToPhoneBtnClick() { StartFilter(AbonentFilter::Phone); }
  void FilterToIMSIBtnClick() { StartFilter(AbonentFilter::Imsi); }
  void FilterToUserBtnClick() { StartFilter(AbonentFilter::Name); }
  void NoFilterBtnClick();
  void FilterEditChange();
  void AlarmMessageBtnClick() { ShowMessages(1); }
  void DevparamMessageBtnClick() { ShowMessages(2); }
  void CommandMessageBtnClick() { ShowMessages(3); }
  void InfoMessageBtnClick() { ShowMessages(4); }
  void GPSMessageBtnClick() { ShowMessages(5); }
  // The map centred on the selected abonent's newest point.
  void ShortInfoRxDBGridDblClick();
  void Navigate(NavigatorButton button);

  QTableView* LongInfoRxDBGrid = nullptr;
  QTableView* ShortInfoRxDBGrid = nullptr;
  QPlainTextEdit* UsersInfoDBMemo = nullptr;
  QPlainTextEdit* UsersOtherDBMemo = nullptr;
  QToolBar* UserDBNavigator = nullptr;
  QLineEdit* FilterEdit = nullptr;
  QMenu* UserPopupMenu = nullptr;
  QAction* NavigatorAction(NavigatorButton button) const { return navigator_[button]; }

 private:
  void CreateGrids();
  void CreateNavigator();
  void CreateMenu();
  void Sort(AbonentSort sort);
  void StartFilter(AbonentFilter mode);
  void ShowMessages(int messageClass);
  // The grids, the memos and the selection after the cursor changed.
  void Sync();
  void MemoChanged(QPlainTextEdit* memo, const QString& field);

  DeskHost& host_;
  std::unique_ptr<StatusMessageRule> status_;
  HostAbonentProcessing processing_;
  AbonentList list_;
  AbonentCursor cursor_;
  AbonentActions actions_;
  AbonentGridModel* model_ = nullptr;
  QStackedWidget* grids_ = nullptr;
  QLabel* statusText_ = nullptr;
  QAction* navigator_[nbRefresh + 1] = {};
  bool showAtStart_ = false;
  bool syncing_ = false;
};

}  // namespace desk
