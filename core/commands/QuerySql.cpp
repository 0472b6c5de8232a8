#include "core/commands/QuerySql.h"

#include <QFileInfo>

#include <memory>

#include "core/tables/Schema.h"
#include "platform/tables/Connection.h"
#include "platform/tables/Dialect.h"
#include "platform/tables/TableError.h"

// The table layer has no public statement call yet; its connection class and
// stored-value forms are what a query must use so that dates and times
// compare as the layer stores them on either engine.
namespace core::commands {

namespace {

constexpr auto kOp = "query";

QVariantList BoundValues(const QueryRequest& r, platform::Database::Engine engine) {
  const platform::TableDef& def = SharedTableDef(QString::fromLatin1(kReceiveTable));
  const QString table = def.name;
  const QString op = QString::fromLatin1(kOp);
  auto stored = [&](const char* field, const QVariant& v) {
    return platform::detail::ToStored(*def.Field(QString::fromLatin1(field)), v, engine, false, table, op);
  };
  // A phone stored is cut to the size of the field; cut the one searched
  // likewise so that an over-long phone still finds its rows.
  const QVariant phone = platform::detail::ToStored(*def.Field(QStringLiteral("Phone")), r.Phone, engine, true,
                                                    table, op);
  return {phone.isNull() ? QVariant(QString()) : phone,
          stored("ClassMessage", r.Class),
          stored("DateEvent", r.FromDate),
          stored("DateEvent", r.ToDate),
          stored("TimeEvent", r.FromTime),
          stored("TimeEvent", r.ToTime)};
}

QStringList Messages(platform::detail::Connection& c, const QStringList& sql, const QueryRequest& request) {
  QStringList out;
  if (sql.isEmpty()) return out;
  const auto rows = c.Rows(sql.join(QString()), BoundValues(request, c.database().engine()),
                           QString::fromLatin1(kOp));
  out.reserve(rows.size());
  for (const auto& row : rows) out.append(row.value(0).toString());
  return out;
}

}  // namespace

QStringList BuildQuerySql(int type) {
  if (type != 0) return {};
  return {
      QStringLiteral(R"(SELECT "Receive"."Message")"),
      QStringLiteral(R"( FROM "Receive")"),
      QStringLiteral(R"( WHERE ("Receive"."Phone" = ?))"),
      QStringLiteral(R"( AND ("Receive"."ClassMessage" = ?))"),
      QStringLiteral(R"( AND ("Receive"."DateEvent" >= ?))"),
      QStringLiteral(R"( AND ("Receive"."DateEvent" <= ?))"),
      QStringLiteral(R"( AND ("Receive"."TimeEvent" >= ?))"),
      QStringLiteral(R"( AND ("Receive"."TimeEvent" <= ?))"),
      QStringLiteral(R"( ORDER BY "Receive"."Nmbr")"),
  };
}

QStringList RunQuery(const platform::Database& db, const QStringList& sql, const QueryRequest& request) {
  platform::detail::Connection c(db, QString::fromLatin1(kReceiveTable), QString::fromLatin1(kOp), false);
  return Messages(c, sql, request);
}

QStringList RunQueryOnFile(const QString& file, const QStringList& sql, const QueryRequest& request) {
  // Opening a missing file would create an empty database.
  if (!QFileInfo(file).isFile())
    throw platform::TableError(QString::fromLatin1(kReceiveTable), QString::fromLatin1(kOp),
                               QStringLiteral("no table file %1").arg(file));
  platform::detail::Connection c(file, QString::fromLatin1(kReceiveTable), QString::fromLatin1(kOp));
  return Messages(c, sql, request);
}

}  // namespace core::commands
