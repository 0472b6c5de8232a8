#pragma once

// The selected abonent of the abonent window and the row being edited, as a
// data grid with its navigator keeps them: a change of a cell starts editing,
// moving to another row posts first, and a post that fails keeps the row in
// editing with what the checks left of it.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "desk/shell/AbonentList.h"

namespace platform {
class Prompter;
}

namespace desk {

class AbonentCursor {
 public:
  explicit AbonentCursor(AbonentList& list);

  // The rows shown: the list's, and a new row at the end while inserting.
  int Count() const;
  // -1 when there is no row.
  int Current() const { return current_; }
  // A row as shown: the edit over the stored values for the row in editing.
  QVariantMap Row(int row) const;
  QVariantMap CurrentRow() const { return Row(current_); }
  QString CurrentPhone() const { return CurrentRow().value(QStringLiteral("Phone")).toString(); }

  bool Editing() const { return edit_.has_value(); }
  bool Inserting() const { return edit_ && original_.isEmpty(); }
  const AbonentEdit* Pending() const { return edit_ ? &*edit_ : nullptr; }

  // A pending edit is posted first; false, staying where it is, when that
  // post fails or the row does not exist.
  bool MoveTo(int row);
  bool First() { return MoveTo(0); }
  bool Prior() { return MoveTo(current_ - 1); }
  bool Next() { return MoveTo(current_ + 1); }
  bool Last() { return MoveTo(Count() - 1); }

  // A new row at the end, in editing.
  bool Insert();
  // The current row in editing; false when there is none.
  bool Edit();
  // A field of the current row (Phone, IMSI, UserPassword, Manage,
  // ObjectInfo, Other); editing starts. A password set here counts as typed.
  bool SetField(const QString& field, const QVariant& value);
  bool Post();
  void Cancel();
  bool Delete(platform::Prompter& prompt);

  // The list is read again, or sorted or filtered anew: a pending edit is
  // posted first (given up when it cannot be, its texts told) and the
  // current row follows its phone.
  void Reload(const std::function<void()>& change);

  // Runs after every change of the rows or of the current row.
  std::function<void()> onChanged;

 private:
  void Changed();
  // The current row on `phone`, else on a row near `fallback`.
  void Follow(const QString& phone, int fallback);

  AbonentList& list_;
  int current_ = -1;
  std::optional<AbonentEdit> edit_;
  QString original_;  // the phone of the row in editing; empty while inserting
};

}  // namespace desk
