#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "desk/shell/AbonentCursor.h"

namespace desk {

// The abonent rows for the window's two grids. The password cell shows an
// icon when there is a password, never its text, and is typed afresh; the
// service cell is a check box; the information text is edited in its memo.
class AbonentGridModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { PhoneColumn, ImsiColumn, PasswordColumn, ManageColumn, InfoColumn, OtherColumn, ColumnCount };

  explicit AbonentGridModel(AbonentCursor& cursor, QObject* parent = nullptr);

  void SetPasswordIcon(const QIcon& icon) { passwordIcon_ = icon; }
  // The rows changed under the model.
  void Reset();
  static QString Field(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  AbonentCursor& cursor_;
  QIcon passwordIcon_;
};

}  // namespace desk
