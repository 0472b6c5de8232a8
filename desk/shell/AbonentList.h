#pragma once

// The logic of the abonent window over the Users table: two table objects as
// the window has them (one for lookups and the program's own inserts, one
// behind the grids), the sorted and filtered rows the grids show, the checks
// and the password encoding of a post, deletes, and the calls into the map
// and the processing thread.

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

#include "panel/codec/PasswordCodec.h"
#include "platform/tables/Database.h"

namespace platform {
class Prompter;
class Table;
}  // namespace platform

namespace desk {

// The map layers (track and point) of an abonent.
class AbonentLayers {
 public:
  virtual ~AbonentLayers() = default;
  // Creates the abonent's layers unless the map has them.
  virtual void EnsureAbonentLayers(const QString& phone) = 0;
  // The phone of an abonent changed: its layers follow it.
  virtual void MoveAbonentLayers(const QString& oldPhone, const QString& newPhone) = 0;
  virtual void RemoveAbonentLayers(const QString& phone) = 0;
};

// What the abonent list asks of the processing thread.
class AbonentProcessing {
 public:
  virtual ~AbonentProcessing() = default;
  // Subscribe the five tables again (the abonents' phones changed).
  virtual void MarkTablesChanged() = 0;
  // The stored Receive rows of `phone` shown again, only their groups of
  // `messageClass` (the class + 1) handled; `stopItemShown`: the stop item
  // was shown for the pass. False when no processing thread took it.
  virtual bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) = 0;
};

enum class AbonentSort { Phone, Imsi, Manage };
enum class AbonentFilter : std::uint8_t { Phone = 0, Imsi = 1, Name = 2 };

// One row being edited, as the grid and the memos hold it.
struct AbonentEdit {
  QString phone;
  QString imsi;
  QString password;  // the stored form, or the text typed in this edit
  bool passwordTyped = false;  // typed in this edit, not yet encoded
  QString objectInfo;
  QString other;
  std::optional<bool> manage;  // empty: not set
};

class AbonentList {
 public:
  // A typed password needs this many characters; a longer one than
  // kLongestPassword has a stored form too long for UserPassword (20).
  static constexpr int kShortestPassword = 4;
  static constexpr int kLongestPassword = 9;

  // `status`: the window's status bar; `layers` and `processing` may be null
  // while the desk has no map layers or no processing thread yet.
  AbonentList(panel::StatusSink& status, const core::Clock* clock = nullptr);
  ~AbonentList();

  AbonentList(const AbonentList&) = delete;
  AbonentList& operator=(const AbonentList&) = delete;

  // From here on rows added or deleted, also by another program and seen
  // at a refresh, make or remove the abonent's layers.
  void SetLayers(AbonentLayers* layers);
  void SetProcessing(AbonentProcessing* processing) { processing_ = processing; }

  // Opens both tables on `db` (the Users table must exist); false, with the
  // tables closed, when it cannot.
  bool Open(const platform::Database& db);
  void Close();
  bool IsOpen() const;

  // --- the rows the grids show ---
  void SetSort(AbonentSort sort);
  AbonentSort Sort() const { return sort_; }
  // Filtering on in a mode; the text typed so far filters.
  void StartFilter(AbonentFilter mode);
  // Only while filtering is on: the rows whose field begins with `text`
  // (an empty text: all rows).
  void SetFilterText(const QString& text);
  void StopFilter();
  bool Filtering() const { return filtering_; }
  AbonentFilter FilterMode() const { return filterMode_; }
  // Reads the rows again (rows other programs wrote appear; while one types
  // a filter, the rows are narrowed from the last read until then).
  void Refresh();
  const QList<QVariantMap>& Rows() const { return rows_; }
  QStringList Phones() const;
  // The phones of every row of the table, whatever the filter; none when
  // the table cannot be read.
  std::optional<QStringList> AllPhones();
  // The abonent's ObjectInfo and Other; none when there is no such row.
  std::optional<QVariantMap> FindAbonent(const QString& phone);

  // --- edits ---
  // The checks of a post, in order; each bad value is emptied in `edit` and
  // told. A typed password is replaced by its stored form. False when the row
  // must stay in editing: a bad or empty phone, a password that cannot be
  // stored, a conflict with another abonent's phone or IMSI, a table error.
  // `originalPhone` empty: a new row.
  bool Post(const QString& originalPhone, AbonentEdit& edit);
  // Asks first; true when the abonent was deleted.
  bool Delete(const QString& phone, platform::Prompter& prompt);

  // Inserts an abonent served, without password, through the lookup table:
  // no checks, no layers, no resubscription. False, told, when the table is
  // closed or the row cannot be stored.
  bool AddAbonent(const QString& phone, const QString& imsi, const QString& info);
  // The phone of the abonent with exactly this IMSI; empty when none, when
  // `imsi` is empty or the table is closed.
  QString GetPhoneByIMSI(const QString& imsi);

  // The stored messages of one class of `phone` shown again (1 ALARM ...
  // 5 GPS); true when the processing thread took the request.
  bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown);

 private:
  void Tell(QStringView text);
  void ReadRows();
  void NarrowRows();
  QString FilterField() const;
  // Layers for the rows that appeared, none for those that went.
  void SyncLayers();
  // Another abonent than `self` that has this phone or this IMSI.
  bool Conflicts(const QString& self, const QString& phone, const QString& imsi);

  panel::StatusSink& status_;
  panel::PasswordCodec codec_;
  AbonentLayers* layers_ = nullptr;
  AbonentProcessing* processing_ = nullptr;
  std::unique_ptr<platform::Table> local_;    // LocalUserTable
  std::unique_ptr<platform::Table> control_;  // ControlUserTable
  AbonentSort sort_ = AbonentSort::Phone;
  AbonentFilter filterMode_ = AbonentFilter::Phone;
  bool filtering_ = false;
  QString filterText_;
  QList<QVariantMap> rows_;
  // The rows of the last read and the prefix they were read with (empty:
  // all rows); none when nothing was read since the last change.
  QList<QVariantMap> readRows_;
  std::optional<QString> readPrefix_;
  QSet<QString> layered_;  // the phones the layers were last made or kept for
};

}  // namespace desk
