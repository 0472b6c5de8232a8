#include "desk/processing/data/LocalDataSource.h"

#include <QSqlRecord>

#include "core/tables/Schema.h"
#include "desk/processing/data/RowValues.h"
#include "platform/tables/Connection.h"
#include "platform/tables/Table.h"

namespace desk {

namespace {
const QString kBroadcast = QStringLiteral("BROADCAST");
}

bool TakesPart(const Abonent& abonent, bool remote) {
  const qsizetype n = abonent.password.size();
  if (remote) return n > 12;
  return n == 0 || n > 12;
}

LocalDataSource::LocalDataSource(platform::Database db) : db_(std::move(db)) {}
LocalDataSource::~LocalDataSource() = default;

void LocalDataSource::Open(int table) {
  Slot& slot = slots_.at(static_cast<std::size_t>(table));
  if (slot.table && slot.table->IsOpen()) return;
  const QString name = DeskTableName(table);
  auto t = std::make_unique<platform::Table>(db_, core::SharedTableDef(name));
  t->Open();
  slot.query = std::make_unique<platform::detail::Connection>(db_, name, QStringLiteral("open"), false);
  slot.table = std::move(t);
}

bool LocalDataSource::IsOpen(int table) const {
  const Slot& slot = slots_.at(static_cast<std::size_t>(table));
  return slot.table && slot.table->IsOpen() && slot.query;
}

void LocalDataSource::Close(int table) {
  Slot& slot = slots_.at(static_cast<std::size_t>(table));
  slot.query.reset();
  slot.table.reset();
}

platform::detail::Connection& LocalDataSource::Conn(int table, const char* op) {
  Slot& slot = slots_.at(static_cast<std::size_t>(table));
  if (!slot.query)
    throw platform::TableError(DeskTableName(table), QString::fromLatin1(op), QStringLiteral("not open"));
  return *slot.query;
}

bool LocalDataSource::Subscribe(int table, const QList<Abonent>& abonents) {
  QStringList phones;
  for (const Abonent& a : abonents)
    if (TakesPart(a, false)) phones << a.phone;
  // Rows of the broadcast are for every desk; without a phone there is no filter.
  if (!phones.isEmpty()) phones.prepend(kBroadcast);
  slots_.at(static_cast<std::size_t>(table)).phones = phones;
  return true;
}

bool LocalDataSource::Visible(int table, const QString& phone) const {
  const QStringList& phones = slots_.at(static_cast<std::size_t>(table)).phones;
  return phones.isEmpty() || phones.contains(phone);
}

TableMark LocalDataSource::Mark(int table, int position) {
  auto& c = Conn(table, "mark");
  const QString t = platform::detail::Quote(DeskTableName(table));
  TableMark mark;
  const auto top = c.Rows(QStringLiteral("SELECT max(\"Nmbr\") FROM %1").arg(t), {}, QStringLiteral("mark"));
  mark.highest = top.isEmpty() ? 0 : top[0].value(0).toInt();
  if (position > 0) {
    const auto rows = c.Rows(QStringLiteral("SELECT * FROM %1 WHERE \"Nmbr\" = ?").arg(t), {position},
                             QStringLiteral("mark"));
    if (!rows.isEmpty()) {
      const QVariantMap values = RowValues(table, rows[0]);
      if (Visible(table, values.value(QStringLiteral("Phone")).toString()))
        mark.fingerprint = RowFingerprint(table, values);
    }
  }
  return mark;
}

QList<DeskRow> LocalDataSource::RowsAfter(int table, int position, int limit) {
  auto& c = Conn(table, "read");
  const QStringList& phones = slots_.at(static_cast<std::size_t>(table)).phones;
  QString sql = QStringLiteral("SELECT * FROM %1 WHERE \"Nmbr\" > ?").arg(platform::detail::Quote(DeskTableName(table)));
  QVariantList values{position};
  if (!phones.isEmpty()) {
    QStringList marks;
    for (const QString& phone : phones) {
      marks << QStringLiteral("?");
      values << phone;
    }
    sql += QStringLiteral(" AND \"Phone\" IN (%1)").arg(marks.join(QLatin1Char(',')));
  }
  sql += QStringLiteral(" ORDER BY \"Nmbr\" LIMIT ?");
  values << limit;
  return Read(table, c, sql, values);
}

QList<DeskRow> LocalDataSource::AbonentRowsAfter(const QString& phone, int position, int upto, int limit) {
  auto& c = Conn(kReceiveIndex, "read");
  // The broadcast is nobody's abonent, and an abonent left out is not seen.
  if (phone.isEmpty() || phone == kBroadcast || !Visible(kReceiveIndex, phone)) return {};
  const QString sql = QStringLiteral("SELECT * FROM %1 WHERE \"Phone\" = ? AND \"Nmbr\" > ? AND \"Nmbr\" <= ? "
                                     "ORDER BY \"Nmbr\" LIMIT ?")
                          .arg(platform::detail::Quote(DeskTableName(kReceiveIndex)));
  return Read(kReceiveIndex, c, sql, {phone, position, upto, limit});
}

QList<DeskRow> LocalDataSource::Read(int table, platform::detail::Connection& c, const QString& sql,
                                     const QVariantList& values) {
  QList<DeskRow> out;
  for (const QSqlRecord& r : c.Rows(sql, values, QStringLiteral("read"))) {
    DeskRow row;
    row.values = RowValues(table, r);
    row.nmbr = row.values.value(QStringLiteral("Nmbr")).toInt();
    out.append(std::move(row));
  }
  return out;
}

void LocalDataSource::InsertSend(const QString& phone, const QString& message) {
  Slot& slot = slots_.at(kSendIndex);
  if (!slot.table) throw platform::TableError(DeskTableName(kSendIndex), QStringLiteral("insert"), QStringLiteral("not open"));
  slot.table->Append({{QStringLiteral("Phone"), phone}, {QStringLiteral("Message"), message}, {QStringLiteral("SendStatus"), 0}});
}

void LocalDataSource::InsertCommand(const QString& command) {
  Slot& slot = slots_.at(kManageIndex);
  if (!slot.table)
    throw platform::TableError(DeskTableName(kManageIndex), QStringLiteral("insert"), QStringLiteral("not open"));
  slot.table->Append({{QStringLiteral("Command"), command}, {QStringLiteral("CommandStatus"), 0}});
}

}  // namespace desk
