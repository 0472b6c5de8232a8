#include "desk/shell/AbonentCursor.h"

#include <algorithm>

namespace desk {

namespace {
const QString kPhone = QStringLiteral("Phone");
const QString kImsi = QStringLiteral("IMSI");
const QString kPassword = QStringLiteral("UserPassword");
const QString kObjectInfo = QStringLiteral("ObjectInfo");
const QString kOther = QStringLiteral("Other");
const QString kManage = QStringLiteral("Manage");

AbonentEdit EditOf(const QVariantMap& row) {
  AbonentEdit e;
  e.phone = row.value(kPhone).toString();
  e.imsi = row.value(kImsi).toString();
  e.password = row.value(kPassword).toString();
  e.objectInfo = row.value(kObjectInfo).toString();
  e.other = row.value(kOther).toString();
  const QVariant manage = row.value(kManage);
  if (!manage.isNull()) e.manage = manage.toBool();
  return e;
}

QVariantMap RowOf(const AbonentEdit& e) {
  return {{kPhone, e.phone},           {kImsi, e.imsi},   {kPassword, e.password},
          {kObjectInfo, e.objectInfo}, {kOther, e.other}, {kManage, e.manage ? QVariant(*e.manage) : QVariant()}};
}
}  // namespace

AbonentCursor::AbonentCursor(AbonentList& list) : list_(list) { current_ = list_.Rows().isEmpty() ? -1 : 0; }

int AbonentCursor::Count() const { return int(list_.Rows().size()) + (Inserting() ? 1 : 0); }

QVariantMap AbonentCursor::Row(int row) const {
  if (row < 0 || row >= Count()) return {};
  if (edit_ && row == current_) return RowOf(*edit_);
  return list_.Rows().at(row);
}

void AbonentCursor::Changed() {
  if (onChanged) onChanged();
}

bool AbonentCursor::MoveTo(int row) {
  if (row < 0 || row >= Count()) return false;
  if (row == current_) return true;
  if (edit_) {
    // The row in editing is the current one, so the target is a stored row;
    // the post reads the rows again, and the target is found by its phone.
    const QString target = list_.Rows().value(row).value(kPhone).toString();
    if (!Post()) return false;
    Follow(target, row);
    Changed();
    return true;
  }
  current_ = row;
  Changed();
  return true;
}

bool AbonentCursor::Insert() {
  if (edit_ && !Post()) return false;
  original_.clear();
  edit_ = AbonentEdit{};
  current_ = int(list_.Rows().size());
  Changed();
  return true;
}

bool AbonentCursor::Edit() {
  if (edit_) return true;
  if (current_ < 0 || current_ >= Count()) return false;
  const QVariantMap row = list_.Rows().at(current_);
  original_ = row.value(kPhone).toString();
  edit_ = EditOf(row);
  return true;
}

bool AbonentCursor::SetField(const QString& field, const QVariant& value) {
  if (!Edit()) return false;
  AbonentEdit& e = *edit_;
  if (field == kPhone) {
    e.phone = value.toString();
  } else if (field == kImsi) {
    e.imsi = value.toString();
  } else if (field == kPassword) {
    e.password = value.toString();
    e.passwordTyped = true;
  } else if (field == kObjectInfo) {
    e.objectInfo = value.toString();
  } else if (field == kOther) {
    e.other = value.toString();
  } else if (field == kManage) {
    if (value.isNull())
      e.manage.reset();
    else
      e.manage = value.toBool();
  } else {
    return false;
  }
  return true;
}

bool AbonentCursor::Post() {
  if (!edit_) return true;
  const bool ok = list_.Post(original_, *edit_);
  if (ok) {
    const QString phone = edit_->phone;
    edit_.reset();
    original_.clear();
    Follow(phone, current_);
  }
  // The checks may have emptied values of a refused row: it shows them.
  Changed();
  return ok;
}

void AbonentCursor::Cancel() {
  if (!edit_) return;
  const bool inserting = Inserting();
  edit_.reset();
  original_.clear();
  if (inserting) current_ = list_.Rows().isEmpty() ? -1 : int(list_.Rows().size()) - 1;
  Changed();
}

bool AbonentCursor::Delete(platform::Prompter& prompt) {
  if (Inserting()) {
    Cancel();
    return true;
  }
  if (current_ < 0) return false;
  const QString phone = list_.Rows().value(current_).value(kPhone).toString();
  if (!list_.Delete(phone, prompt)) return false;
  edit_.reset();
  original_.clear();
  Follow(QString(), current_);
  Changed();
  return true;
}

void AbonentCursor::Reload(const std::function<void()>& change) {
  if (edit_ && !Post()) {
    edit_.reset();
    original_.clear();
  }
  const QString phone = CurrentPhone();
  change();
  Follow(phone, current_);
  Changed();
}

void AbonentCursor::Follow(const QString& phone, int fallback) {
  const QList<QVariantMap>& rows = list_.Rows();
  if (!phone.isEmpty()) {
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].value(kPhone).toString() == phone) {
        current_ = i;
        return;
      }
  }
  if (rows.isEmpty())
    current_ = -1;
  else
    current_ = std::clamp(fallback, 0, int(rows.size()) - 1);
}

}  // namespace desk
