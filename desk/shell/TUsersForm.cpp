#include "desk/shell/TUsersForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "desk/shell/AbonentTexts.h"
#include "desk/shell/DeskHost.h"
#include "desk/shell/DeskSettings.h"
#include "desk/shell/DeskStartup.h"
#include "desk/shell/WindowPlacement.h"
#include "platform/registry/Registry.h"

namespace desk {

namespace {

// Passwords are typed unseen and never shown.
class PasswordDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(AbonentList::kLongestPassword);
    return edit;
  }
};

// A padlock: the cell holds a password.
QIcon PadlockIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.drawArc(QRectF(4, 1, 8, 9), 0, 180 * 16);
  p.drawLine(QPointF(4, 5.5), QPointF(4, 8));
  p.drawLine(QPointF(12, 5.5), QPointF(12, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 150, 30));
  p.drawRoundedRect(QRectF(2, 7, 12, 8), 1.5, 1.5);
  return QIcon(pixmap);
}

QLabel* Caption(const QString& text) {
  auto* label = new QLabel(text);
  label->setStyleSheet(QStringLiteral("font-weight: bold"));
  return label;
}

}  // namespace

TUsersForm::TUsersForm(DeskHost& host, TimeBase& timeBase, QWidget* parent)
    : QWidget(parent, Qt::Window),
      host_(host),
      processing_(host),
      list_(*this),
      cursor_(list_),
      actions_(host, list_, cursor_, *this) {
  setObjectName(QStringLiteral("UsersForm"));
  setWindowTitle(texts::kUsersCaption.toString());
  status_ = std::make_unique<StatusMessageRule>(
      timeBase, [] { return false; }, [this](const QString& text) { statusText_->setText(text); });
  list_.SetProcessing(&processing_);

  model_ = new AbonentGridModel(cursor_, this);
  model_->SetPasswordIcon(PadlockIcon());
  cursor_.onChanged = [this] { Sync(); };

  CreateNavigator();
  CreateGrids();
  FilterEdit = new QLineEdit(this);
  FilterEdit->setObjectName(QStringLiteral("FilterEdit"));
  FilterEdit->setToolTip(QStringLiteral("Введите значение фильтра"));
  FilterEdit->setPlaceholderText(QStringLiteral("Введите значение фильтра"));
  FilterEdit->hide();
  connect(FilterEdit, &QLineEdit::textChanged, this, [this] { FilterEditChange(); });

  UsersInfoDBMemo = new QPlainTextEdit(this);
  UsersInfoDBMemo->setObjectName(QStringLiteral("UsersInfoDBMemo"));
  UsersOtherDBMemo = new QPlainTextEdit(this);
  UsersOtherDBMemo->setObjectName(QStringLiteral("UsersOtherDBMemo"));
  for (auto [memo, field] : {std::pair{UsersInfoDBMemo, QStringLiteral("ObjectInfo")},
                             std::pair{UsersOtherDBMemo, QStringLiteral("Other")}}) {
    memo->setMaximumHeight(80);
    connect(memo, &QPlainTextEdit::textChanged, this, [this, memo, field] { MemoChanged(memo, field); });
  }

  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("DBStatusBar"));
  bar->setSizeGripEnabled(false);
  statusText_ = new QLabel(bar);
  statusText_->setObjectName(QStringLiteral("StatusText"));
  bar->addWidget(statusText_, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->setSpacing(3);
  layout->addWidget(UserDBNavigator);
  layout->addWidget(FilterEdit);
  layout->addWidget(grids_, 1);
  layout->addWidget(Caption(QStringLiteral("Информация о пользователе")));
  layout->addWidget(UsersInfoDBMemo);
  layout->addWidget(Caption(QStringLiteral("Дополнительная информация")));
  layout->addWidget(UsersOtherDBMemo);
  layout->addWidget(bar);

  CreateMenu();

  resize(560, 480);
  platform::Registry registry(platform::RegistryHive::LocalMachine, host_.MachineRoot());
  if (const auto placement = LoadWindowPlacement(registry, QLatin1String(kFormClass))) {
    setGeometry(placement->geometry);
    showAtStart_ = placement->visible;
  }
  const DeskSetting& setting = host_.Setting();
  if (!setting.Data_Dir.isEmpty() && QDir(setting.Data_Dir).exists()) {
    if (!list_.Open(DeskDatabase(setting))) ShowStatusMessage(texts::kNoAbonentTable.toString());
  } else if (showAtStart_) {
    ShowStatusMessage(texts::kNoAbonentTable.toString());
  }
  cursor_.Reload([] {});
  ShortModeBtnClick();
}

TUsersForm::~TUsersForm() { cursor_.onChanged = nullptr; }

void TUsersForm::CreateGrids() {
  LongInfoRxDBGrid = new QTableView;
  LongInfoRxDBGrid->setObjectName(QStringLiteral("LongInfoRxDBGrid"));
  ShortInfoRxDBGrid = new QTableView;
  ShortInfoRxDBGrid->setObjectName(QStringLiteral("ShortInfoRxDBGrid"));
  for (QTableView* grid : {LongInfoRxDBGrid, ShortInfoRxDBGrid}) {
    grid->setModel(model_);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint& at) { UserPopupMenu->popup(grid->viewport()->mapToGlobal(at)); });
  }
  // One selection: the selected abonent is the same in both grids.
  ShortInfoRxDBGrid->setSelectionModel(LongInfoRxDBGrid->selectionModel());
  for (int c : {AbonentGridModel::InfoColumn, AbonentGridModel::OtherColumn}) LongInfoRxDBGrid->hideColumn(c);
  for (int c : {AbonentGridModel::ImsiColumn, AbonentGridModel::PasswordColumn, AbonentGridModel::ManageColumn,
                AbonentGridModel::OtherColumn})
    ShortInfoRxDBGrid->hideColumn(c);
  LongInfoRxDBGrid->setItemDelegateForColumn(AbonentGridModel::PasswordColumn, new PasswordDelegate(LongInfoRxDBGrid));
  LongInfoRxDBGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                    QAbstractItemView::AnyKeyPressed);
  LongInfoRxDBGrid->setColumnWidth(AbonentGridModel::PhoneColumn, 130);
  LongInfoRxDBGrid->setColumnWidth(AbonentGridModel::ImsiColumn, 150);
  LongInfoRxDBGrid->setColumnWidth(AbonentGridModel::PasswordColumn, 70);
  ShortInfoRxDBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // After the click has moved the selection: the abonent of the clicked row.
  connect(ShortInfoRxDBGrid, &QAbstractItemView::doubleClicked, this, [this] {
    QMetaObject::invokeMethod(this, [this] { ShortInfoRxDBGridDblClick(); }, Qt::QueuedConnection);
  });
  ShortInfoRxDBGrid->setColumnWidth(AbonentGridModel::PhoneColumn, 130);

  connect(LongInfoRxDBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (syncing_ || !current.isValid() || current.row() == cursor_.Current()) return;
            // After the view is done with its selection: the move may post and
            // read the rows again. A refused post keeps the row in editing, and
            // the selection goes back to it.
            const int row = current.row();
            QMetaObject::invokeMethod(
                this, [this, row] { if (!cursor_.MoveTo(row)) Sync(); }, Qt::QueuedConnection);
          });

  grids_ = new QStackedWidget;
  grids_->addWidget(LongInfoRxDBGrid);
  grids_->addWidget(ShortInfoRxDBGrid);
}

void TUsersForm::CreateNavigator() {
  UserDBNavigator = new QToolBar(this);
  UserDBNavigator->setObjectName(QStringLiteral("UserDBNavigator"));
  UserDBNavigator->setIconSize(QSize(16, 16));
  struct Button {
    NavigatorButton button;
    const char* name;
    const char* glyph;
    const char* hint;
  } buttons[] = {
      {nbFirst, "nbFirst", "|◀", "К первой записи"},
      {nbPrior, "nbPrior", "◀", "Предыдущая запись"},
      {nbNext, "nbNext", "▶", "Следущая запись"},
      {nbLast, "nbLast", "▶|", "К последней записи"},
      {nbInsert, "nbInsert", "+", "Вставить запись"},
      {nbDelete, "nbDelete", "−", "Удалить запись"},
      {nbEdit, "nbEdit", "✎", "Редактировать запись"},
      {nbPost, "nbPost", "✔", "Сохранить запись"},
      {nbCancel, "nbCancel", "✖", "Отменить редактирование"},
      {nbRefresh, "nbRefresh", "⟳", "Обновить таблицу"},
  };
  for (const Button& b : buttons) {
    QAction* a = UserDBNavigator->addAction(QString::fromUtf8(b.glyph));
    a->setObjectName(QLatin1String(b.name));
    a->setToolTip(QString::fromUtf8(b.hint));
    const NavigatorButton which = b.button;
    connect(a, &QAction::triggered, this, [this, which] { Navigate(which); });
    navigator_[b.button] = a;
  }
}

void TUsersForm::CreateMenu() {
  UserPopupMenu = new QMenu(this);
  UserPopupMenu->setObjectName(QStringLiteral("UserPopupMenu"));
  auto item = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    if (handler)
      connect(a, &QAction::triggered, this, [handler] { handler(); });
    else
      a->setEnabled(false);  // its window is not part of this desk yet
    return a;
  };
  auto submenu = [this](const char* name, const QString& text) {
    QMenu* menu = UserPopupMenu->addMenu(text);
    menu->setObjectName(QLatin1String(name));
    return menu;
  };
  item(UserPopupMenu, "SendCommandBtn", QStringLiteral("Послать команду"), [this] { SendCommandBtnClick(); });
  item(UserPopupMenu, "SendQueryBtn", QStringLiteral("Послать запрос"), [this] { SendQueryBtnClick(); });
  item(UserPopupMenu, "SetNewPasswordBtn", QStringLiteral("Изменить пароль в удалённой базе"),
       [this] { SetNewPasswordBtnClick(); });
  QMenu* mode = submenu("VisibleModeBtn", QStringLiteral("Вид информации"));
  item(mode, "ShortModeBtn", QStringLiteral("только пользователи"), [this] { ShortModeBtnClick(); });
  item(mode, "FullModeBtn", QStringLiteral("полная информация"), [this] { FullModeBtnClick(); });
  QMenu* route = submenu("RouteCommandBtn", QStringLiteral("Маршрут"));
  item(route, "SelectRouteBtn", QStringLiteral("выделить"), {});
  item(route, "DeleteRouteBtn", QStringLiteral("удалить"), {});
  item(route, "DeleteAllRouteBtn", QStringLiteral("удалить всe"), {});
  item(route, "DeleteNMEARouteBtn", QStringLiteral("удалить NMEA"), {});
  item(route, "GetRouteFromFileBtn", QStringLiteral("получить из файла"), {});
  QMenu* sort = submenu("SortBtn", QStringLiteral("Сортировать"));
  item(sort, "SortToPhoneBtn", QStringLiteral("по номеру"), [this] { SortToPhoneBtnClick(); });
  item(sort, "SortToIMSIBtn", QStringLiteral("по IMSI"), [this] { SortToIMSIBtnClick(); });
  item(sort, "SortToManageBtn", QStringLiteral("по обслуживанию"), [this] { SortToManageBtnClick(); });
  QMenu* filter = submenu("FilterBtn", QStringLiteral("Фильтровать"));
  item(filter, "FilterToPhoneBtn", QStringLiteral("по номеру"), [this] { FilterToPhoneBtnClick(); });
  item(filter, "FilterToIMSIBtn", QStringLiteral("по IMSI"), [this] { FilterToIMSIBtnClick(); });
  item(filter, "FilterToUserBtn", QStringLiteral("по имени"), [this] { FilterToUserBtnClick(); });
  item(filter, "NoFilterBtn", QStringLiteral("отменить"), [this] { NoFilterBtnClick(); });
  QMenu* day = submenu("ShowDayInfoBtn", QStringLiteral("Показать информацию базы"));
  item(day, "AlarmMessageBtn", QStringLiteral("принятые сообщения о сработке"), [this] { AlarmMessageBtnClick(); });
  item(day, "DevparamMessageBtn", QStringLiteral("принятые сообщения о параметрах"),
       [this] { DevparamMessageBtnClick(); });
  item(day, "InfoMessageBtn", QStringLiteral("принятые информационные сообщения"), [this] { InfoMessageBtnClick(); });
  item(day, "GPSMessageBtn", QStringLiteral("принятые координаты"), [this] { GPSMessageBtnClick(); });
  item(day, "CommandMessageBtn", QStringLiteral("принятые ответы на команды"), [this] { CommandMessageBtnClick(); });
  QMenu* local = submenu("LocalDeviceCommandBtn", QStringLiteral("Команды локального устройства"));
  item(local, "AddUserLocalBtn", QStringLiteral("добавить пользователя"), {});
  item(local, "GetMemoryLocalBtn", QStringLiteral("получить маршрут"), {});
  item(local, "GetEndCoordinateLocalBtn", QStringLiteral("получить координату"), {});
  item(local, "SetZoneBtn", QStringLiteral("установить зону"), {});
  item(local, "GetZoneBtn", QStringLiteral("получить зону"), {});
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { UserPopupMenu->popup(mapToGlobal(at)); });
}

void TUsersForm::ShowStatusMessage(const QString& text) { status_->Show(text); }

void TUsersForm::ShortModeBtnClick() {
  grids_->setCurrentWidget(ShortInfoRxDBGrid);
  UserDBNavigator->setEnabled(false);
}

void TUsersForm::FullModeBtnClick() {
  grids_->setCurrentWidget(LongInfoRxDBGrid);
  UserDBNavigator->setEnabled(true);
}

void TUsersForm::SendCommandBtnClick() {
  // The command launcher takes the abonent and the caption when it is there.
  (void)actions_.DialogCaption(texts::kCommandCaption, cursor_.CurrentPhone());
}

void TUsersForm::SendQueryBtnClick() { (void)actions_.DialogCaption(texts::kQueryCaption, cursor_.CurrentPhone()); }

void TUsersForm::SetNewPasswordBtnClick() { actions_.SetNewPassword(cursor_.CurrentRow()); }

void TUsersForm::Sort(AbonentSort sort) {
  cursor_.Reload([this, sort] { list_.SetSort(sort); });
}

void TUsersForm::StartFilter(AbonentFilter mode) {
  cursor_.Reload([this, mode] {
    list_.StartFilter(mode);
    list_.SetFilterText(FilterEdit->text());
  });
  FilterEdit->show();
  FilterEdit->setFocus();
}

void TUsersForm::FilterEditChange() {
  if (!list_.Filtering()) return;
  cursor_.Reload([this] { list_.SetFilterText(FilterEdit->text()); });
}

void TUsersForm::NoFilterBtnClick() {
  cursor_.Reload([this] { list_.StopFilter(); });
  FilterEdit->hide();
  UserDBNavigator->setFocus();
}

void TUsersForm::ShowMessages(int messageClass) {
  const QString phone = cursor_.CurrentPhone();
  if (!phone.isEmpty()) actions_.ShowStoredMessages(messageClass, phone);
}

void TUsersForm::ShortInfoRxDBGridDblClick() { actions_.CentreOnAbonent(cursor_.CurrentPhone()); }

void TUsersForm::Navigate(NavigatorButton button) {
  switch (button) {
    case nbFirst: cursor_.First(); break;
    case nbPrior: cursor_.Prior(); break;
    case nbNext: cursor_.Next(); break;
    case nbLast: cursor_.Last(); break;
    case nbInsert: cursor_.Insert(); break;
    case nbDelete: cursor_.Delete(host_.Prompt()); break;
    case nbEdit: cursor_.Edit(); break;
    case nbPost: cursor_.Post(); break;
    case nbCancel: cursor_.Cancel(); break;
    case nbRefresh: cursor_.Reload([this] { list_.Refresh(); }); break;
  }
}

void TUsersForm::MemoChanged(QPlainTextEdit* memo, const QString& field) {
  if (syncing_) return;
  if (!cursor_.SetField(field, memo->toPlainText())) return;
  const int row = cursor_.Current();
  emit model_->dataChanged(model_->index(row, 0), model_->index(row, AbonentGridModel::ColumnCount - 1));
}

void TUsersForm::Sync() {
  syncing_ = true;
  model_->Reset();
  const int row = cursor_.Current();
  if (row >= 0) {
    LongInfoRxDBGrid->selectionModel()->setCurrentIndex(
        model_->index(row, AbonentGridModel::PhoneColumn),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  const QVariantMap current = cursor_.CurrentRow();
  const bool open = list_.IsOpen() && row >= 0;
  for (auto [memo, field] : {std::pair{UsersInfoDBMemo, QStringLiteral("ObjectInfo")},
                             std::pair{UsersOtherDBMemo, QStringLiteral("Other")}}) {
    const QString text = current.value(field).toString();
    if (memo->toPlainText() != text) memo->setPlainText(text);
    memo->setReadOnly(!open);
  }
  syncing_ = false;
}

}  // namespace desk
