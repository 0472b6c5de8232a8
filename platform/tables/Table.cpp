#include "platform/tables/Table.h"

#include <QFile>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/tables/Connection.h"
#include "platform/tables/Dialect.h"
#include "platform/tables/WalCheckpointer.h"

namespace platform {

using detail::Connection;
using detail::Quote;

namespace {
const QString kOpen = QStringLiteral("open");
}

Table::Table(Database db, TableDef def) : db_(std::move(db)), def_(std::move(def)) { def_.Validate(); }

Table::~Table() {
  // Their owners may be gone before the table: the work waiting for the
  // lock's commit is dropped, not run.
  afterCommit_.clear();
  try {
    Close();
  } catch (const TableError&) {
    // A failing commit at destruction has nobody left to tell.
  }
}

void Table::SetDatabase(const Database& db) {
  if (IsOpen()) throw TableError(Name(), QStringLiteral("set database"), QStringLiteral("the table is open"));
  db_ = db;
}

void Table::CheckThread(const QString& op) const {
  if (owner_ && owner_ != QThread::currentThread())
    throw TableError(Name(), op, QStringLiteral("used from a thread that does not own the table"));
}

Connection& Table::Conn(const QString& op) const {
  CheckThread(op);
  if (!conn_) throw TableError(Name(), op, QStringLiteral("the table is not open"));
  return *conn_;
}

// Runs `f` on the open connection, or on a connection of its own for a
// closed table.
template <typename F>
auto Table::WithConnection(const QString& op, bool createFile, F&& f) {
  CheckThread(op);
  if (conn_) return f(*conn_);
  auto temporary = std::make_unique<Connection>(db_, Name(), op, createFile);
  return f(*temporary);
}

const FieldDef& Table::FieldOrThrow(const QString& field, const QString& op) const {
  const FieldDef* f = def_.Field(field);
  if (!f) throw TableError(Name(), op, QStringLiteral("no field %1").arg(field));
  if (conn_ && !storedFields_.contains(f->name))
    throw TableError(Name(), op, QStringLiteral("the stored table has no field %1").arg(f->name));
  return *f;
}

QString Table::SelectAll() const { return QStringLiteral("SELECT * FROM %1").arg(Quote(Name())); }

// ---------------------------------------------------------------- whole table

bool Table::Exists() {
  const QString op = QStringLiteral("exists");
  CheckThread(op);
  if (db_.IsSqlite() && !conn_ && !QFile::exists(db_.TableFile(Name()))) return false;
  return WithConnection(op, false, [&](Connection& c) { return detail::TableExists(c, Name(), op); });
}

void Table::Create() {
  if (!CreateIfMissing()) throw TableError(Name(), QStringLiteral("create"), QStringLiteral("the table exists"));
}

bool Table::CreateIfMissing() {
  const QString op = QStringLiteral("create");
  CheckThread(op);
  if (conn_) return false;
  Connection c(db_, Name(), op, true);
  // The existence test and the creation run in one write transaction, so two
  // programs starting at once do not both create.
  c.Run(c.IsSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), op);
  try {
    if (detail::TableExists(c, Name(), op)) {
      c.Run(QStringLiteral("ROLLBACK"), op);
      return false;
    }
    for (const QString& sql : detail::CreateStatements(def_, db_.engine())) c.Run(sql, op);
    c.Run(QStringLiteral("COMMIT"), op);
    return true;
  } catch (const TableError&) {
    try {
      c.Run(QStringLiteral("ROLLBACK"), op);
    } catch (const TableError&) {
    }
    // PostgreSQL lets a second creator run into the first one's new table.
    if (detail::TableExists(c, Name(), op)) return false;
    throw;
  }
}

void Table::Drop() {
  const QString op = QStringLiteral("drop");
  CheckThread(op);
  if (conn_) throw TableError(Name(), op, QStringLiteral("the table is open"));
  Connection c(db_, Name(), op, false);
  if (c.IsSqlite()) {
    c.Run(QStringLiteral("BEGIN IMMEDIATE"), op);
    try {
      c.Run(QStringLiteral("DROP TABLE %1").arg(Quote(Name())), op);
      if (detail::TableExists(c, QStringLiteral("sqlite_sequence"), op))
        c.Run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {Name()}, op);
      c.Run(QStringLiteral("COMMIT"), op);
    } catch (const TableError&) {
      c.Run(QStringLiteral("ROLLBACK"), op);
      throw;
    }
  } else {
    c.Run(QStringLiteral("DROP TABLE %1").arg(Quote(Name())), op);
  }
}

void Table::Empty() {
  const QString op = QStringLiteral("empty");
  if (conn_) CommitGroup();
  WithConnection(op, false, [&](Connection& c) {
    if (!c.IsSqlite()) {
      c.Run(QStringLiteral("TRUNCATE %1 RESTART IDENTITY").arg(Quote(Name())), op);
      return;
    }
    const bool own = !locked_;
    if (own) c.Run(QStringLiteral("BEGIN IMMEDIATE"), op);
    try {
      c.Run(QStringLiteral("DELETE FROM %1").arg(Quote(Name())), op);
      // AUTOINCREMENT continues after the highest number it ever gave out,
      // which sqlite_sequence keeps; forgetting it starts again at 1.
      if (def_.PrimaryField().type == FieldType::AutoInc)
        c.Run(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {Name()}, op);
      if (own) c.Run(QStringLiteral("COMMIT"), op);
    } catch (const TableError&) {
      if (own) c.Run(QStringLiteral("ROLLBACK"), op);
      throw;
    }
  });
  if (conn_) ClearCurrent();
}

TableDef Table::ReadDefinition() {
  const QString op = QStringLiteral("read definition");
  return WithConnection(op, false, [&](Connection& c) { return detail::ReadCatalog(c, Name(), op); });
}

TableDef ReadTableDefinition(const Database& db, const QString& table) {
  const QString op = QStringLiteral("read definition");
  Connection c(db, table, op, false);
  return detail::ReadCatalog(c, table, op);
}

// ----------------------------------------------------------------- open/close

void Table::Open() {
  CheckThread(kOpen);
  if (conn_) return;
  auto c = std::make_unique<Connection>(db_, Name(), kOpen, false);
  if (!detail::TableExists(*c, Name(), kOpen))
    throw TableError(Name(), kOpen, QStringLiteral("the table does not exist in %1").arg(db_.Describe()));
  QStringList fields = detail::StoredFieldNames(*c, Name(), kOpen);
  if (!fields.contains(def_.PrimaryField().name))
    throw TableError(Name(), kOpen, QStringLiteral("the stored table has no key field %1").arg(def_.PrimaryField().name));
  storedFields_ = std::move(fields);
  conn_ = std::move(c);
  owner_ = QThread::currentThread();
  try {
    First();
  } catch (...) {
    conn_.reset();
    owner_ = nullptr;
    throw;
  }
}

void Table::Close() {
  if (!conn_) return;
  CheckThread(QStringLiteral("close"));
  CommitGroup();
  groupContext_.reset();
  if (checkpointer_) conn_->WatchLog(nullptr);
  checkpointer_.reset();
  rowTemplate_ = QSqlRecord();
  groupCommit_ = false;
  backgroundCheckpoints_ = false;
  std::unique_ptr<Connection> c = std::move(conn_);
  owner_ = nullptr;
  ClearCurrent();
  if (locked_) CommitLock(*c, QStringLiteral("close"));
}

// ----------------------------------------------------------------- navigation

void Table::SetCurrent(const QSqlRecord& record) {
  current_ = record;
  currentKey_ = record.value(def_.PrimaryField().name);
  hasRow_ = true;
  eof_ = false;
}

void Table::ClearCurrent() {
  current_ = QSqlRecord();
  currentKey_ = QVariant();
  hasRow_ = false;
  eof_ = true;
}

bool Table::FetchOne(const QString& where, const QString& order, const QVariant& bound, const QString& op) {
  QString sql = SelectAll();
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
  sql += QStringLiteral(" ORDER BY %1 %2 LIMIT 1").arg(Quote(def_.PrimaryField().name), order);
  const QList<QSqlRecord> rows = Conn(op).Rows(sql, bound.isValid() ? QVariantList{bound} : QVariantList{}, op);
  if (rows.isEmpty()) return false;
  SetCurrent(rows.first());
  return true;
}

void Table::First() {
  if (!FetchOne(QString(), QStringLiteral("ASC"), QVariant(), QStringLiteral("first"))) ClearCurrent();
}

void Table::Last() {
  if (!FetchOne(QString(), QStringLiteral("DESC"), QVariant(), QStringLiteral("last"))) ClearCurrent();
}

void Table::Next() {
  const QString op = QStringLiteral("next");
  Conn(op);
  if (!hasRow_) {
    eof_ = true;
    return;
  }
  const QString where = Quote(def_.PrimaryField().name) + QStringLiteral(" > ?");
  if (!FetchOne(where, QStringLiteral("ASC"), currentKey_, op)) eof_ = true;
}

int Table::RecordCount() {
  const QString op = QStringLiteral("record count");
  const QList<QSqlRecord> rows = Conn(op).Rows(QStringLiteral("SELECT count(*) FROM %1").arg(Quote(Name())), {}, op);
  return rows.isEmpty() ? 0 : rows.first().value(0).toInt();
}

namespace {
// "F = ?" or "F IS NULL" for an empty value, with the value to bind.
std::pair<QString, QVariant> Match(const FieldDef& f, const QVariant& value, Database::Engine engine, const QString& table,
                                   const QString& op) {
  const QVariant stored = detail::ToStored(f, value, engine, false, table, op);
  if (stored.isNull()) return {Quote(f.name) + QStringLiteral(" IS NULL"), QVariant()};
  return {Quote(f.name) + QStringLiteral(" = ?"), stored};
}
}  // namespace

bool Table::Locate(const QString& field, const QVariant& value) {
  const QString op = QStringLiteral("locate");
  Conn(op);
  const auto [where, bound] = Match(FieldOrThrow(field, op), value, db_.engine(), Name(), op);
  return FetchOne(where, QStringLiteral("ASC"), bound, op);
}

QVariant Table::Lookup(const QString& keyField, const QVariant& value, const QString& resultField) {
  const QVariantList values = Lookup(keyField, value, QStringList{resultField});
  return values.isEmpty() ? QVariant() : values.first();
}

QVariantList Table::Lookup(const QString& keyField, const QVariant& value, const QStringList& resultFields) {
  const QString op = QStringLiteral("lookup");
  Connection& c = Conn(op);
  std::vector<const FieldDef*> results;
  QStringList columns;
  for (const QString& name : resultFields) {
    results.push_back(&FieldOrThrow(name, op));
    columns << Quote(results.back()->name);
  }
  if (results.empty()) throw TableError(Name(), op, QStringLiteral("no field to look up"));
  const auto [where, bound] = Match(FieldOrThrow(keyField, op), value, db_.engine(), Name(), op);
  const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                          .arg(columns.join(QStringLiteral(", ")), Quote(Name()), where, Quote(def_.PrimaryField().name));
  const QList<QSqlRecord> rows = c.Rows(sql, bound.isValid() ? QVariantList{bound} : QVariantList{}, op);
  QVariantList values;
  if (rows.isEmpty()) return values;
  for (std::size_t i = 0; i < results.size(); ++i) values << detail::FromStored(*results[i], rows.first().value(int(i)));
  return values;
}

namespace {
// The typed text as a LIKE pattern of itself followed by anything.
QString PrefixPattern(const QString& prefix) {
  QString out;
  out.reserve(prefix.size() + 1);
  for (const QChar ch : prefix) {
    if (ch == u'\\' || ch == u'%' || ch == u'_') out += u'\\';
    out += ch;
  }
  return out + u'%';
}
}  // namespace

QList<QVariantMap> Table::Select(const Selection& selection) {
  const QString op = QStringLiteral("select");
  Connection& c = Conn(op);
  const IndexDef* index = def_.PrimaryIndex();
  if (!selection.index.isEmpty()) {
    index = nullptr;
    for (const IndexDef& ix : def_.indexes)
      if (!(ix.options & ixPrimary) && ix.name == selection.index) index = &ix;
    if (!index) throw TableError(Name(), op, QStringLiteral("no index %1").arg(selection.index));
  }
  const FieldDef& sortField = FieldOrThrow(index->field, op);
  const QString primary = Quote(def_.PrimaryField().name);
  QString term = Quote(sortField.name);
  if ((index->options & ixCaseInsensitive) && IsTextType(sortField.type))
    term = c.IsSqlite() ? term + QStringLiteral(" COLLATE NOCASE") : QStringLiteral("lower(%1)").arg(term);
  const QString direction = (index->options & ixDescending) ? QStringLiteral("DESC") : QStringLiteral("ASC");

  QString sql = SelectAll();
  QVariantList bound;
  if (!selection.prefixField.isEmpty() && !selection.prefix.isEmpty()) {
    const FieldDef& f = FieldOrThrow(selection.prefixField, op);
    if (!IsTextType(f.type))
      throw TableError(Name(), op, QStringLiteral("field %1 holds no text").arg(f.name));
    // Case-sensitive on both: the layer's SQLite connections run with
    // case_sensitive_like, PostgreSQL's LIKE is so on its own.
    sql += QStringLiteral(" WHERE %1 LIKE ? ESCAPE '\\'").arg(Quote(f.name));
    bound << PrefixPattern(selection.prefix);
  }
  // Empty values first on both engines (their own defaults differ).
  sql += QStringLiteral(" ORDER BY (%1 IS NOT NULL) %3, %2 %3, %4 ASC").arg(Quote(sortField.name), term, direction, primary);
  // The columns are found by name once: every row of the query has them in
  // the same places.
  QList<QVariantMap> out;
  std::vector<std::pair<const FieldDef*, int>> columns;
  c.EachRow(sql, bound, op, [&](const QSqlQuery& q) {
    if (columns.empty()) {
      const QSqlRecord r = q.record();
      for (const FieldDef& f : def_.fields)
        if (const int i = r.indexOf(f.name); i >= 0) columns.emplace_back(&f, i);
      // In the map's key order, so that each row's entries go in at its end.
      std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first->name < b.first->name; });
    }
    QVariantMap row;
    for (const auto& [f, i] : columns)
      row.insert(row.cend(), f->name, q.isNull(i) ? QVariant() : detail::FromStored(*f, q.value(i)));
    out << std::move(row);
  });
  return out;
}

QVariant Table::Value(const QString& field) const {
  const QString op = QStringLiteral("read field");
  const FieldDef& f = FieldOrThrow(field, op);
  if (!hasRow_) return QVariant();
  const int i = current_.indexOf(f.name);
  if (i < 0) throw TableError(Name(), op, QStringLiteral("the stored table has no field %1").arg(f.name));
  return current_.isNull(i) ? QVariant() : detail::FromStored(f, current_.value(i));
}

QVariantMap Table::Row() const {
  QVariantMap row;
  for (const FieldDef& f : def_.fields)
    if (current_.indexOf(f.name) >= 0) row.insert(f.name, Value(f.name));
  return row;
}

// --------------------------------------------------------------------- writes

namespace {
// INSERT of the quoted `columns` (none: every field empty) into `table`,
// one bound value each; `returning` empty for no RETURNING clause.
QString InsertStatement(const QString& table, const QStringList& columns, const QString& returning) {
  QString sql;
  if (columns.isEmpty()) {
    sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quote(table));
  } else {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(Quote(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
  }
  if (!returning.isEmpty()) sql += QStringLiteral(" RETURNING ") + returning;
  return sql;
}
}  // namespace

QVariant Table::Append(const QVariantMap& values) {
  const QString op = QStringLiteral("append");
  Connection& c = Conn(op);
  QStringList names, columns;
  QVariantList bound;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const FieldDef& f = FieldOrThrow(it.key(), op);
    if (f.type == FieldType::AutoInc)
      throw TableError(Name(), op, QStringLiteral("field %1 is numbered by the table").arg(f.name));
    names << f.name;
    columns << Quote(f.name);
    bound << detail::ToStored(f, it.value(), db_.engine(), true, Name(), op);
  }
  const bool grouped = groupCommit_ && !locked_;
  // A grouped row is the values just bound and its key: only the key comes
  // back, which spares the engine and the driver a whole row per append.
  const QString sql =
      InsertStatement(Name(), columns, grouped ? Quote(def_.PrimaryField().name) : QStringLiteral("*"));
  const QList<QSqlRecord> rows = grouped ? AppendGrouped(c, sql, columns, bound, values, op) : c.Rows(sql, bound, op);
  if (rows.isEmpty()) throw TableError(Name(), op, QStringLiteral("the engine returned no row"));
  if (grouped) {
    if (rowTemplate_.isEmpty()) rowTemplate_ = c.Fields(SelectAll() + QStringLiteral(" LIMIT 0"), op);
    QSqlRecord row = rowTemplate_;
    row.clearValues();
    row.setValue(def_.PrimaryField().name, rows.first().value(0));
    for (qsizetype i = 0; i < names.size(); ++i) row.setValue(names[i], bound[i]);
    SetCurrent(row);
  } else {
    SetCurrent(rows.first());
  }
  const QVariant key = Value(def_.PrimaryField().name);
  if (int(group_.size()) >= kGroupCommitRows) CommitGroup();
  return key;
}

// A row bound for a statement: its place among the rows given, its quoted
// columns and their stored values.
struct Table::BoundRow {
  std::size_t index;
  QStringList columns;
  QVariantList values;
};

std::vector<Table::BoundRow> Table::BindRows(const std::vector<QVariantMap>& rows, const RowLoser& lose) {
  const QString op = QStringLiteral("append");
  // Rows bound one by one first: a value that does not convert loses its
  // row only.
  std::vector<BoundRow> bound;
  bound.reserve(rows.size());
  // The rows of one writer name the same fields, and many share a date and
  // a time: what the last row bound is taken again, not looked up, quoted
  // and converted anew.
  const QVariantMap* last = nullptr;  // the last row bound
  std::vector<const FieldDef*> lastFields;
  const auto sameFields = [&](const QVariantMap& row) {
    if (!last || last->size() != row.size()) return false;
    for (auto a = row.keyBegin(), b = last->keyBegin(); a != row.keyEnd(); ++a, ++b)
      if (*a != *b) return false;
    return true;
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QVariantMap& row = rows[i];
    BoundRow b{i, {}, {}};
    try {
      if (sameFields(row)) {
        b.columns = bound.back().columns;
        b.values.reserve(row.size());
        qsizetype k = 0;
        for (auto it = row.cbegin(), before = last->cbegin(); it != row.cend(); ++it, ++before, ++k) {
          const FieldDef& f = *lastFields[std::size_t(k)];
          const bool dateOrTime = f.type == FieldType::Date || f.type == FieldType::Time;
          if (dateOrTime && it.value() == before.value())
            b.values << bound.back().values[k];
          else
            b.values << detail::ToStored(f, it.value(), db_.engine(), true, Name(), op);
        }
      } else {
        std::vector<const FieldDef*> fields;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
          const FieldDef& f = FieldOrThrow(it.key(), op);
          if (f.type == FieldType::AutoInc)
            throw TableError(Name(), op, QStringLiteral("field %1 is numbered by the table").arg(f.name));
          b.columns << Quote(f.name);
          b.values << detail::ToStored(f, it.value(), db_.engine(), true, Name(), op);
          fields.push_back(&f);
        }
        lastFields = std::move(fields);
      }
    } catch (const std::exception& e) {
      lose(i, QString::fromUtf8(e.what()));
      continue;
    }
    last = &row;
    bound.push_back(std::move(b));
  }
  return bound;
}

std::size_t Table::StatementEnd(const std::vector<BoundRow>& bound, std::size_t next) const {
  const QStringList& columns = bound[next].columns;
  // A row without fields goes alone.
  if (columns.isEmpty()) return next + 1;
  std::size_t end = next + 1;
  while (end < bound.size() && end - next < std::size_t(kAppendRowsPerStatement) && bound[end].columns == columns)
    ++end;
  return end;
}

std::vector<qint64> Table::InsertBound(Connection& c, const std::vector<BoundRow>& bound, std::size_t next,
                                       std::size_t end, const QString& op) {
  const QStringList& columns = bound[next].columns;
  const QString returning = Quote(def_.PrimaryField().name);
  std::vector<qint64> numbers;
  // SQLite with a numbered key: one prepared row statement run row by row,
  // the keys being the rowids (no statement text per run, no RETURNING).
  if (c.CanInsertRows() && def_.PrimaryField().type == FieldType::AutoInc && !columns.isEmpty()) {
    std::vector<const QVariantList*> rows;
    rows.reserve(end - next);
    for (std::size_t r = next; r < end; ++r) rows.push_back(&bound[r].values);
    numbers = c.InsertRows(InsertStatement(Name(), columns, QString()), rows, op);
  } else if (columns.isEmpty()) {
    const QList<QSqlRecord> stored = c.Rows(InsertStatement(Name(), columns, returning), {}, op);
    if (stored.isEmpty()) throw TableError(Name(), op, QStringLiteral("the engine returned no row"));
    numbers.push_back(stored.first().value(0).toLongLong());
  } else {
    QStringList marks;
    for (qsizetype k = 0; k < columns.size(); ++k) marks << QStringLiteral("?");
    const QString tuple = QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList tuples;
    QVariantList values;
    for (std::size_t r = next; r < end; ++r) {
      tuples << tuple;
      values += bound[r].values;
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3 RETURNING %4")
                            .arg(Quote(Name()), columns.join(QStringLiteral(", ")),
                                 tuples.join(QStringLiteral(", ")), returning);
    const QList<QSqlRecord> stored = c.Rows(sql, values, op);
    if (stored.size() != qsizetype(end - next))
      throw TableError(Name(), op,
                       QStringLiteral("the engine returned %1 keys for %2 rows").arg(stored.size()).arg(end - next));
    numbers.reserve(stored.size());
    for (const QSqlRecord& record : stored) numbers.push_back(record.value(0).toLongLong());
  }
  // The keys come in ascending order of the rows given: the numbering
  // hands them out row after row (sorted, as the engine need not return
  // them in order).
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

QVariant Table::InsertAlone(Connection& c, const BoundRow& row, const QString& op) {
  const QList<QSqlRecord> one =
      c.Rows(InsertStatement(Name(), row.columns, Quote(def_.PrimaryField().name)), row.values, op);
  if (one.isEmpty()) throw TableError(Name(), op, QStringLiteral("the engine returned no row"));
  return one.first().value(0);
}

std::vector<QVariant> Table::AppendRows(const std::vector<QVariantMap>& rows) {
  const QString op = QStringLiteral("append");
  Connection& c = Conn(op);
  std::vector<QVariant> keys(rows.size());
  const RowLoser lose = [&](std::size_t i, const QString& why) {
    if (lost_) lost_(why, rows[i], QVariant());
  };
  if (!groupCommit_ || locked_) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      try {
        keys[i] = Append(rows[i]);
      } catch (const std::exception& e) {
        lose(i, QString::fromUtf8(e.what()));
      }
    }
    return keys;
  }
  const std::vector<BoundRow> bound = BindRows(rows, lose);
  std::size_t next = 0;
  while (next < bound.size()) {
    // A run of rows with the same fields, as long as one statement takes.
    const std::size_t end = StatementEnd(bound, next);
    if (!groupOpen_) {
      c.Run(c.IsSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), op);
      groupOpen_ = true;
      if (!groupContext_) groupContext_ = std::make_unique<QObject>();
      QTimer::singleShot(kGroupCommitDelay, Qt::PreciseTimer, groupContext_.get(), [this] { CommitGroup(); });
    }
    std::vector<qint64> numbers;
    try {
      numbers = InsertBound(c, bound, next, end, op);
    } catch (const TableError& e) {
      // As in Append: the group ends, the rows before are written again,
      // and so is each row of this statement, on its own.
      try {
        c.Run(QStringLiteral("ROLLBACK"), op);
      } catch (const TableError&) {
      }
      groupOpen_ = false;
      WriteOneByOne(QString::fromUtf8(e.what()));
      for (std::size_t r = next; r < end; ++r) {
        try {
          keys[bound[r].index] = InsertAlone(c, bound[r], op);
        } catch (const TableError& single) {
          lose(bound[r].index, QString::fromUtf8(single.what()));
        }
      }
      next = end;
      continue;
    }
    for (std::size_t r = next; r < end; ++r) {
      const QVariant k(numbers[r - next]);
      keys[bound[r].index] = k;
      group_.push_back({bound[r].columns, bound[r].values, k, rows[bound[r].index]});
    }
    next = end;
    if (int(group_.size()) >= kGroupCommitRows) CommitGroup();
  }
  return keys;
}

std::vector<QVariant> Table::StoreRows(const std::vector<QVariantMap>& rows) {
  const QString op = QStringLiteral("append");
  Connection& c = Conn(op);
  if (!groupCommit_ || locked_) return AppendRows(rows);
  CommitGroup();
  std::vector<QVariant> keys(rows.size());
  const RowLoser lose = [&](std::size_t i, const QString& why) {
    if (lost_) lost_(why, rows[i], QVariant());
  };
  const std::vector<BoundRow> bound = BindRows(rows, lose);
  if (bound.empty()) return keys;
  // One statement on PostgreSQL is a transaction of its own: one round trip
  // instead of three.
  const bool alone = !c.IsSqlite() && StatementEnd(bound, 0) == bound.size();
  bool began = false;
  try {
    if (!alone) {
      c.Run(c.IsSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), op);
      began = true;
    }
    for (std::size_t next = 0; next < bound.size();) {
      const std::size_t end = StatementEnd(bound, next);
      const std::vector<qint64> numbers = InsertBound(c, bound, next, end, op);
      for (std::size_t r = next; r < end; ++r) keys[bound[r].index] = QVariant(numbers[r - next]);
      next = end;
    }
    if (began) c.Run(QStringLiteral("COMMIT"), op);
  } catch (const TableError& e) {
    if (began) {
      try {
        c.Run(QStringLiteral("ROLLBACK"), op);
      } catch (const TableError&) {
        // Already rolled back by the failed statement or commit.
      }
    }
    // Nothing of the rows is stored: each goes in on its own, and the keys
    // given so far are void.
    const QString why = QString::fromUtf8(e.what());
    std::fill(keys.begin(), keys.end(), QVariant());
    for (const BoundRow& row : bound) {
      try {
        keys[row.index] = InsertAlone(c, row, op);
      } catch (const TableError& single) {
        lose(row.index, why + QStringLiteral("; ") + QString::fromUtf8(single.what()));
      }
    }
  }
  if (checkpointer_) checkpointer_->Poke();
  return keys;
}

void Table::Edit(const QVariantMap& values) {
  const QString op = QStringLiteral("edit");
  Connection& c = Conn(op);
  CommitGroup();
  if (!hasRow_) throw TableError(Name(), op, QStringLiteral("no current row"));
  if (values.isEmpty()) return;
  QStringList sets;
  QVariantList bound;
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    const FieldDef& f = FieldOrThrow(it.key(), op);
    if (f.type == FieldType::AutoInc)
      throw TableError(Name(), op, QStringLiteral("field %1 is numbered by the table").arg(f.name));
    sets << Quote(f.name) + QStringLiteral(" = ?");
    bound << detail::ToStored(f, it.value(), db_.engine(), true, Name(), op);
  }
  bound << currentKey_;
  const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? RETURNING *")
                          .arg(Quote(Name()), sets.join(QStringLiteral(", ")), Quote(def_.PrimaryField().name));
  const QList<QSqlRecord> rows = c.Rows(sql, bound, op);
  if (rows.isEmpty()) throw TableError(Name(), op, QStringLiteral("the current row was deleted by another program"));
  SetCurrent(rows.first());
}

void Table::Delete() {
  const QString op = QStringLiteral("delete");
  Connection& c = Conn(op);
  CommitGroup();
  if (!hasRow_) throw TableError(Name(), op, QStringLiteral("no current row"));
  const QString key = Quote(def_.PrimaryField().name);
  const QVariant gone = currentKey_;
  c.Run(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(Quote(Name()), key), {gone}, op);
  if (!FetchOne(key + QStringLiteral(" > ?"), QStringLiteral("ASC"), gone, op)) ClearCurrent();
}

// -------------------------------------------------------------- lock and flush

void Table::Begin(Connection& c, const QString& op) {
  if (c.IsSqlite()) {
    c.Run(QStringLiteral("BEGIN IMMEDIATE"), op);
  } else {
    c.Run(QStringLiteral("BEGIN"), op);
    try {
      c.Run(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(Quote(Name())), op);
    } catch (const TableError&) {
      c.Run(QStringLiteral("ROLLBACK"), op);
      throw;
    }
  }
}

void Table::Lock() {
  const QString op = QStringLiteral("lock");
  Connection& c = Conn(op);
  if (locked_) return;
  CommitGroup();
  Begin(c, op);
  locked_ = true;
}

void Table::Unlock() {
  const QString op = QStringLiteral("unlock");
  if (!locked_ || !conn_) return;
  CommitLock(Conn(op), op);
}

void Table::CommitLock(Connection& c, const QString& op) {
  locked_ = false;
  try {
    c.Run(QStringLiteral("COMMIT"), op);
  } catch (const TableError&) {
    RunAfterCommit(false);
    throw;
  }
  RunAfterCommit(true);
}

void Table::WhenCommitted(std::function<void(bool committed)> done) {
  if (locked_ && conn_) {
    afterCommit_.push_back(std::move(done));
    return;
  }
  done(CommitGroup());
}

void Table::RunAfterCommit(bool committed) {
  // Taken first: a callback may write, lock or wait again.
  std::vector<std::function<void(bool)>> waiting = std::exchange(afterCommit_, {});
  for (auto& done : waiting) done(committed);
}

void Table::Flush() {
  const QString op = QStringLiteral("flush");
  Connection& c = Conn(op);
  CommitGroup();
  const bool wasLocked = locked_;
  if (wasLocked) {
    // Committing ends the lock; it is taken again at once. A writer that was
    // waiting for it may get its row in between, which is then in the table
    // like any row written before the lock.
    CommitLock(c, op);
  }
  try {
    if (c.IsSqlite()) c.Rows(QStringLiteral("PRAGMA wal_checkpoint(FULL)"), {}, op);
  } catch (const TableError&) {
    if (wasLocked) Lock();
    throw;
  }
  if (wasLocked) Lock();
}

}  // namespace platform

namespace platform {

// ---------------------------------------------------------------- group commit

void Table::SetGroupCommit(bool on, LostRowHandler lost) {
  const QString op = QStringLiteral("group commit");
  Connection& c = Conn(op);
  // Without an event loop the group would wait for its 512th row: the rows
  // are then committed one by one as before.
  if (on && !QThread::currentThread()->eventDispatcher()) on = false;
  if (!on) CommitGroup();
  groupCommit_ = on;
  lost_ = std::move(lost);
  ApplyCheckpoints(c, op);
}

void Table::SetBackgroundCheckpoints(bool on) {
  const QString op = QStringLiteral("checkpoints");
  Connection& c = Conn(op);
  backgroundCheckpoints_ = on;
  ApplyCheckpoints(c, op);
}

void Table::ApplyCheckpoints(Connection& c, const QString& op) {
  const bool on = groupCommit_ || backgroundCheckpoints_;
  if (!c.IsSqlite() || on == bool(checkpointer_)) return;
  if (on) {
    c.Run(QStringLiteral("PRAGMA wal_autocheckpoint=0"), op);
    const QList<QSqlRecord> page = c.Rows(QStringLiteral("PRAGMA page_size"), {}, op);
    const qint64 pageBytes = page.isEmpty() ? 4096 : qMax<qint64>(512, page.first().value(0).toLongLong());
    checkpointer_ = std::make_unique<detail::WalCheckpointer>(db_, Name(), pageBytes);
    // The connection tells how many pages the log holds after each commit.
    // Without that the log file's size has to tell: the log is reused from
    // its beginning after a checkpoint and its file keeps its size, so it is
    // cut back at the first commit that reuses it - not without need, as the
    // cut and the file's growing again cost disk work at the commits.
    detail::WalCheckpointer* checkpointer = checkpointer_.get();
    const bool told = c.WatchLog([checkpointer](int pages) { checkpointer->LogPages(pages); });
    c.Run(told ? QStringLiteral("PRAGMA journal_size_limit=-1") : QStringLiteral("PRAGMA journal_size_limit=0"), op);
  } else {
    c.WatchLog(nullptr);
    c.Run(QStringLiteral("PRAGMA wal_autocheckpoint=1000"), op);
    c.Run(QStringLiteral("PRAGMA journal_size_limit=-1"), op);
    checkpointer_.reset();
  }
}

QList<QSqlRecord> Table::AppendGrouped(Connection& c, const QString& sql, const QStringList& columns,
                                       const QVariantList& bound, const QVariantMap& values, const QString& op) {
  if (!groupOpen_) {
    // Waits for another program's write lock like a single insert would.
    c.Run(c.IsSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"), op);
    groupOpen_ = true;
    if (!groupContext_) groupContext_ = std::make_unique<QObject>();
    // Not at once when the event loop comes round: under a steady trickle
    // each row would get a commit of its own again.
    QTimer::singleShot(kGroupCommitDelay, Qt::PreciseTimer, groupContext_.get(), [this] { CommitGroup(); });
  }
  QList<QSqlRecord> rows;
  try {
    rows = c.Rows(sql, bound, op);
  } catch (const TableError& e) {
    // PostgreSQL aborts the whole transaction on any error, and SQLite does
    // on some (disk full, I/O): the group ends here, and the rows before this
    // one are written again on their own.
    try {
      c.Run(QStringLiteral("ROLLBACK"), op);
    } catch (const TableError&) {
    }
    groupOpen_ = false;
    WriteOneByOne(QString::fromUtf8(e.what()));
    throw;
  }
  if (!rows.isEmpty()) group_.push_back({columns, bound, rows.first().value(0), values});
  return rows;
}

bool Table::CommitGroup() {
  if (!groupOpen_ || !conn_) return true;
  const QString op = QStringLiteral("commit");
  groupOpen_ = false;
  try {
    conn_->Run(QStringLiteral("COMMIT"), op);
    group_.clear();
    if (checkpointer_) checkpointer_->Poke();
    return true;
  } catch (const TableError& e) {
    try {
      conn_->Run(QStringLiteral("ROLLBACK"), op);
    } catch (const TableError&) {
      // Already rolled back by the failed commit.
    }
    return WriteOneByOne(QString::fromUtf8(e.what()));
  }
}

bool Table::WriteOneByOne(const QString& why) {
  std::vector<PendingRow> rows = std::exchange(group_, {});
  bool all = true;
  const FieldDef& key = def_.PrimaryField();
  for (const PendingRow& row : rows) {
    // With the key the caller was given, whatever the numbering did since.
    QStringList columns = row.columns;
    QVariantList bound = row.bound;
    if (key.type == FieldType::AutoInc) {
      columns.prepend(Quote(key.name));
      bound.prepend(row.key);
    }
    try {
      conn_->Run(InsertStatement(Name(), columns, QString()), bound, QStringLiteral("append"));
    } catch (const TableError& e) {
      all = false;
      if (lost_) lost_(why + QStringLiteral("; ") + QString::fromUtf8(e.what()), row.values, row.key);
    }
  }
  return all;
}

}  // namespace platform
