#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/tables/Database.h"
#include "platform/tables/TableDef.h"
#include "platform/tables/TableError.h"

class QObject;
class QThread;

namespace platform {

namespace detail {
class Connection;
class WalCheckpointer;
}

// One shared table, in the manner of a desktop table component: defined by its
// fields and indexes, created when missing, opened, navigated in the order of
// its primary key, written row by row, locked and flushed. Every failure
// throws TableError naming the table and the operation.
//
// Values are QVariant: a null QVariant is an empty field. An empty text (Alpha,
// Memo) and empty bytes (Ole) are stored as empty fields too, so they read back
// null; this is also what lets several rows without a value pass a unique
// index. Alpha texts are cut to their size (in characters) when stored. Date
// fields take and give QDate, Time fields QTime with whole seconds (a fraction
// is dropped when stored).
//
// Thread rule: a Table and its connection belong to the thread that opened it
// (Qt's rule for database connections); every call from another thread throws.
// Other threads reach the tables by handing their rows to the owning thread
// with a blocking queued call (a service hands them to its main thread).
//
// Several programs share a table: each opens its own Table. Reads never wait.
// While a program holds the write lock (Lock), the others still read the last
// committed rows, and their writes wait for the lock up to the database's busy
// time-out and then fail with a TableError.
class Table {
 public:
  Table(Database db, TableDef def);  // throws TableError when `def` is invalid
  ~Table();                          // closes (a held lock is released, its writes kept)

  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableDef& Definition() const { return def_; }
  const QString& Name() const { return def_.name; }
  const Database& database() const { return db_; }
  // Only while closed.
  void SetDatabase(const Database& db);

  // --- the table as a whole (open or closed) ---
  bool Exists();
  // Creates the table with its fields and indexes; throws when it exists.
  void Create();
  // Creates the table unless it exists (also when another program creates it
  // at the same moment); true when this call created it. An existing table is
  // never altered, whatever its structure.
  bool CreateIfMissing();
  // Removes the table. On SQLite the file stays, empty of tables, so that a
  // program still holding it fails on its next access instead of writing into
  // a deleted file. Only while closed.
  void Drop();
  // Deletes every row and restarts the AutoInc numbering at 1. Waits, like a
  // write, while another program holds the write lock or an open write
  // transaction on the table, and fails after the busy time-out.
  void Empty();
  // The table's structure as the engine's catalogue holds it (field types and
  // sizes, indexes with their options). A case-insensitive option on a field
  // without text is not kept by the engines (see IsTextType).
  TableDef ReadDefinition();
  // Writes the table (its definition, every row with its key values, and the
  // AutoInc counter) into a new standalone SQLite file at `file`, replacing a
  // file of that name. Reads through this object's connection when open, so a
  // holder of the write lock copies its own changes too.
  void SnapshotTo(const QString& file);

  // --- open table ---
  // Throws when the table does not exist or has no field of the primary key;
  // makes the first row current. A stored table without some other field of
  // the definition opens, and the first use of that field throws.
  void Open();
  void Close();
  bool IsOpen() const { return conn_ != nullptr; }

  void First();
  void Last();
  void Next();   // past the last row: Eof() becomes true, the last row stays current
  bool Eof() const { return eof_; }  // also true on an empty table
  bool HasRow() const { return hasRow_; }
  int RecordCount();

  // Makes the first row (in key order) whose field equals `value` current;
  // false leaves the cursor where it was. Texts compare exactly (case and
  // whole value); an empty or null value finds an empty field.
  bool Locate(const QString& field, const QVariant& value);
  // The `resultField` of the first row whose `keyField` equals `value`, null
  // when there is none; the cursor does not move.
  QVariant Lookup(const QString& keyField, const QVariant& value, const QString& resultField);
  // The `resultFields` of that row, read in one query (one round trip, one
  // row even while another program writes); empty when there is none.
  QVariantList Lookup(const QString& keyField, const QVariant& value, const QStringList& resultFields);

  // Rows read at once in the order of one of the table's indexes, for a view
  // that shows them sorted and filtered; the cursor does not move.
  struct Selection {
    QString index;        // the index's name; empty: the primary index
    QString prefixField;  // empty: every row
    // The rows whose text in prefixField begins with this, compared exactly
    // (case counts, on both engines); an empty prefix keeps every row. It is
    // a bound value: '%', '_' and '\' in it match themselves.
    QString prefix;
  };
  // In the index's field order (its descending and case-insensitive options
  // taken), empty values first, then by the primary key. Throws for an
  // unknown index or field.
  QList<QVariantMap> Select(const Selection& selection);

  // A field of the current row (null when there is no current row).
  QVariant Value(const QString& field) const;
  QVariantMap Row() const;

  // Inserts a row (fields not given are empty; AutoInc fields are assigned by
  // the table and may not be given) and makes it current. Returns its key.
  QVariant Append(const QVariantMap& values);
  // Appends rows that name the same fields, many in one statement (a round
  // trip for many rows on PostgreSQL), inside the group transaction when
  // group commit is on and no lock is held, otherwise each like Append.
  // Returns each row's key in order. A row that cannot be stored gets an
  // invalid key and goes to the lost-row handler (with an invalid key) while
  // the others are stored; it throws only when the table is not open. The
  // current row is left as it was.
  std::vector<QVariant> AppendRows(const std::vector<QVariantMap>& rows);
  static constexpr int kAppendRowsPerStatement = 128;
  // Appends rows as AppendRows does and commits them before it returns, for
  // a thread that commits what it has at once. The keys it returns are
  // final: a row that could not be stored, even on its own, has an invalid
  // key and went to the lost-row handler with an invalid key. Rows that one
  // statement takes are that statement alone on PostgreSQL (one round trip,
  // no BEGIN and COMMIT); more rows go in one transaction. Rows collected
  // in an open group are committed first. Without group commit or under the
  // write lock, as AppendRows.
  std::vector<QVariant> StoreRows(const std::vector<QVariantMap>& rows);
  // Changes the given fields of the current row.
  void Edit(const QVariantMap& values);
  // Deletes the current row; the next row becomes current (Eof when none).
  void Delete();

  // Write lock. SQLite: an open BEGIN IMMEDIATE on the table's file;
  // PostgreSQL: an open transaction holding LOCK TABLE ... IN EXCLUSIVE MODE.
  // This object's own writes go into that transaction and reach the others at
  // Unlock (or Flush). Waits for a conflicting holder up to the busy time-out.
  void Lock();
  void Unlock();  // no-op when not locked
  bool IsLocked() const { return locked_; }
  // Runs `done` once the rows this object has written so far are durable:
  // at once (after committing a collected group) when not locked, with the
  // group's result; under the write lock at the commit that ends or renews
  // it (Unlock, Flush, Close), with false when that commit fails or the
  // lock's writes are lost. For work that must follow a row, never precede
  // it (such as removing the row's source).
  void WhenCommitted(std::function<void(bool committed)> done);

  // Makes this object's changes durable and visible to other programs: under
  // the write lock, commits and takes the lock again at once; on SQLite then
  // checkpoints the WAL into the table file.
  void Flush();

  // --- group commit ---
  // For a table that one busy thread appends to row upon row (a service's
  // log): appended rows collect in one write transaction that commits as
  // soon as the owning thread's event loop comes round again, after
  // kGroupCommitRows rows, or before any other write, lock, flush or close.
  // Other programs see the rows at that commit, milliseconds later, and wait
  // for the write lock no longer than that. Appends under Lock are not
  // grouped (they commit at Unlock as before). When a row fails, the group
  // is rolled back and the rows before it are written again one by one; so
  // they are when the commit itself fails. A row that still cannot be stored
  // is handed to `lost` with the reason and the key Append gave it, so none
  // vanishes unseen and the caller can tell which of its rows it was.
  // On SQLite the write-ahead log is then copied into the table file from a
  // thread of its own rather than by the commits. Only while open; Close
  // ends it. Needs an event loop in the owning thread: in a thread without
  // one, grouping stays off.
  using LostRowHandler = std::function<void(const QString& why, const QVariantMap& row, const QVariant& key)>;
  static constexpr int kGroupCommitRows = 512;
  static constexpr std::chrono::milliseconds kGroupCommitDelay{1};
  void SetGroupCommit(bool on, LostRowHandler lost = {});
  bool GroupCommit() const { return groupCommit_; }
  // Commits the collected rows now; true when every one of them is stored
  // (also when there were none).
  bool CommitGroup();
  // SQLite: the write-ahead log is copied into the table file from a thread
  // of its own, as under group commit, rather than by one of this object's
  // commits every thousand pages - for a thread that must not stall at a
  // commit. Only while open; Close ends it. Nothing on PostgreSQL.
  void SetBackgroundCheckpoints(bool on);

 private:
  detail::Connection& Conn(const QString& op) const;  // the open connection or throws
  void CheckThread(const QString& op) const;
  void ApplyCheckpoints(detail::Connection& c, const QString& op);
  template <typename F>
  auto WithConnection(const QString& op, bool createFile, F&& f);
  void SetCurrent(const QSqlRecord& record);
  void ClearCurrent();
  bool FetchOne(const QString& where, const QString& order, const QVariant& bound, const QString& op);
  const FieldDef& FieldOrThrow(const QString& field, const QString& op) const;
  QString SelectAll() const;
  void Begin(detail::Connection& c, const QString& op);
  QList<QSqlRecord> AppendGrouped(detail::Connection& c, const QString& sql, const QStringList& columns,
                                  const QVariantList& bound, const QVariantMap& values, const QString& op);
  bool WriteOneByOne(const QString& why);
  struct BoundRow;
  using RowLoser = std::function<void(std::size_t row, const QString& why)>;
  std::vector<BoundRow> BindRows(const std::vector<QVariantMap>& rows, const RowLoser& lose);
  // Where the statement that begins at bound[next] ends.
  std::size_t StatementEnd(const std::vector<BoundRow>& bound, std::size_t next) const;
  // Inserts bound[next..end) in one statement; their keys, ascending.
  std::vector<qint64> InsertBound(detail::Connection& c, const std::vector<BoundRow>& bound, std::size_t next,
                                  std::size_t end, const QString& op);
  QVariant InsertAlone(detail::Connection& c, const BoundRow& row, const QString& op);

  // A row of the open group, to be written again with the key it was given.
  struct PendingRow {
    QStringList columns;  // quoted, without an AutoInc key
    QVariantList bound;
    QVariant key;         // as stored
    QVariantMap values;   // as the caller gave them, for the lost-row report
  };

  Database db_;
  TableDef def_;
  std::unique_ptr<detail::Connection> conn_;
  QThread* owner_ = nullptr;
  QStringList storedFields_;  // of the open table
  QSqlRecord current_;
  QVariant currentKey_;
  bool hasRow_ = false;
  bool eof_ = true;
  bool locked_ = false;
  std::vector<std::function<void(bool)>> afterCommit_;  // waiting for the lock's commit
  void RunAfterCommit(bool committed);
  // Ends the lock with its commit and tells those who waited for it.
  void CommitLock(detail::Connection& c, const QString& op);
  bool groupCommit_ = false;
  bool groupOpen_ = false;
  std::vector<PendingRow> group_;
  LostRowHandler lost_;
  std::unique_ptr<QObject> groupContext_;  // in the owning thread, for the queued commit
  std::unique_ptr<detail::WalCheckpointer> checkpointer_;
  bool backgroundCheckpoints_ = false;  // SQLite, while grouping
  QSqlRecord rowTemplate_;  // the stored fields, for the current row of a grouped append
};

// The structure of a stored table read from the engine's catalogue, for a
// program that opens a table it has no definition of (a viewer, a helper).
TableDef ReadTableDefinition(const Database& db, const QString& table);

}  // namespace platform
