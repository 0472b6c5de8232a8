#include "desk/shell/AbonentGridModel.h"

namespace desk {

AbonentGridModel::AbonentGridModel(AbonentCursor& cursor, QObject* parent)
    : QAbstractTableModel(parent), cursor_(cursor) {}

void AbonentGridModel::Reset() {
  beginResetModel();
  endResetModel();
}

QString AbonentGridModel::Field(int column) {
  switch (column) {
    case PhoneColumn: return QStringLiteral("Phone");
    case ImsiColumn: return QStringLiteral("IMSI");
    case PasswordColumn: return QStringLiteral("UserPassword");
    case ManageColumn: return QStringLiteral("Manage");
    case InfoColumn: return QStringLiteral("ObjectInfo");
    case OtherColumn: return QStringLiteral("Other");
    default: return QString();
  }
}

int AbonentGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cursor_.Count(); }

int AbonentGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant AbonentGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const QVariant value = cursor_.Row(index.row()).value(Field(index.column()));
  switch (index.column()) {
    case PasswordColumn:
      if (role == Qt::DecorationRole && !value.toString().isEmpty()) return passwordIcon_;
      return {};
    case ManageColumn:
      if (role == Qt::CheckStateRole) return value.toBool() ? Qt::Checked : Qt::Unchecked;
      return {};
    default:
      if (role == Qt::DisplayRole || role == Qt::EditRole) return value.toString();
      if (role == Qt::ToolTipRole && index.column() == InfoColumn) return value.toString();
      return {};
  }
}

QVariant AbonentGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case PhoneColumn: return QStringLiteral("Телефон");
    case ImsiColumn: return QStringLiteral("IMSI");
    case PasswordColumn: return QStringLiteral("Пароль");
    case ManageColumn: return QStringLiteral("Обслуживание");
    case InfoColumn: return QStringLiteral("Информация о пользователе");
    case OtherColumn: return QStringLiteral("Дополнительная информация");
    default: return {};
  }
}

Qt::ItemFlags AbonentGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  switch (index.column()) {
    case PhoneColumn:
    case ImsiColumn:
    case PasswordColumn: return f | Qt::ItemIsEditable;
    case ManageColumn: return f | Qt::ItemIsUserCheckable;
    default: return f;
  }
}

bool AbonentGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() != cursor_.Current()) return false;
  QVariant v = value;
  if (index.column() == ManageColumn) {
    if (role != Qt::CheckStateRole) return false;
    v = value.toInt() == Qt::Checked;
  } else if (role != Qt::EditRole) {
    return false;
  }
  // An empty password cell left as it was keeps the stored password.
  if (index.column() == PasswordColumn && v.toString().isEmpty()) return false;
  if (!cursor_.SetField(Field(index.column()), v)) return false;
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
  return true;
}

}  // namespace desk
