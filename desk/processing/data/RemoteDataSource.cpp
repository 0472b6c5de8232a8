#include "desk/processing/data/RemoteDataSource.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include "desk/processing/data/RowValues.h"
#include "platform/tables/Connection.h"
#include "platform/tables/TableError.h"

namespace desk {

RemoteOptions RemoteOptions::FromEnvironment() {
  RemoteOptions o;
  auto env = [](const char* name, QString& into) {
    const QString v = qEnvironmentVariable(name);
    if (!v.isEmpty()) into = v;
  };
  env("PGDATABASE", o.database);
  env("PGUSER", o.user);
  env("PGSSLMODE", o.sslMode);
  env("PGSSLROOTCERT", o.sslRootCert);
  return o;
}

QString RemoteOptions::Uri() const {
  QUrl url;
  url.setScheme(QStringLiteral("postgresql"));
  url.setUserName(user);
  url.setHost(host);
  url.setPort(port);
  url.setPath(QLatin1Char('/') + database);
  QUrlQuery query;
  // With a certificate to check the server against, nothing less will do.
  const bool verify = !sslRootCert.isEmpty() && QFileInfo::exists(sslRootCert);
  query.addQueryItem(QStringLiteral("sslmode"), verify ? QStringLiteral("verify-full") : sslMode);
  if (verify) query.addQueryItem(QStringLiteral("sslrootcert"), sslRootCert);
  query.addQueryItem(QStringLiteral("application_name"), QStringLiteral("OperatorDesk"));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

RemoteDataSource::RemoteDataSource(RemoteOptions options) : options_(std::move(options)) {}
RemoteDataSource::~RemoteDataSource() = default;

void RemoteDataSource::Open(int table) {
  if (!conn_) {
    subscribed_.reset();
    conn_ = std::make_unique<platform::detail::Connection>(platform::Database::Postgres(options_.Uri()),
                                                           QStringLiteral("server"), QStringLiteral("connect"), false);
  }
  open_.at(static_cast<std::size_t>(table)) = true;
}

bool RemoteDataSource::IsOpen(int table) const { return conn_ && open_.at(static_cast<std::size_t>(table)); }

void RemoteDataSource::Drop() {
  conn_.reset();
  open_.fill(false);
  subscribed_.reset();
}

void RemoteDataSource::Close(int table) {
  // The one connection carries every table: a failure on one is a failure of all.
  (void)table;
  Drop();
}

platform::detail::Connection& RemoteDataSource::Conn(const char* op) {
  if (!conn_) throw platform::TableError(QStringLiteral("server"), QString::fromLatin1(op), QStringLiteral("not connected"));
  return *conn_;
}

bool RemoteDataSource::Subscribe(int table, const QList<Abonent>& abonents) {
  QList<Abonent> taking;
  for (const Abonent& a : abonents)
    if (TakesPart(a, true)) taking << a;
  (void)table;
  if (subscribed_ && subscribed_->first == taking) return subscribed_->second;
  QJsonArray list;
  for (const Abonent& a : taking) list.append(QJsonArray{a.phone, a.password});
  const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
  const auto rows = Conn("subscribe").Rows(QStringLiteral("SELECT quillmar_desk.subscribe(?::json)"), {json},
                                           QStringLiteral("subscribe"));
  const bool accepted = !rows.isEmpty() && rows[0].value(0).toBool();
  subscribed_ = std::make_pair(taking, accepted);
  return accepted;
}

TableMark RemoteDataSource::Mark(int table, int position) {
  const auto rows = Conn("mark").Rows(QStringLiteral("SELECT highest, fingerprint FROM quillmar_desk.table_mark(?, ?)"),
                                      {DeskTableName(table), position}, QStringLiteral("mark"));
  TableMark mark;
  if (rows.isEmpty()) return mark;
  mark.highest = rows[0].value(0).toInt();
  if (!rows[0].isNull(1)) mark.fingerprint = rows[0].value(1).toString();
  return mark;
}

QList<DeskRow> RemoteDataSource::RowsAfter(int table, int position, int limit) {
  const auto rows = Conn("read").Rows(QStringLiteral("SELECT item FROM quillmar_desk.rows_after(?, ?, ?)"),
                                      {DeskTableName(table), position, limit}, QStringLiteral("read"));
  return Items(table, rows);
}

QList<DeskRow> RemoteDataSource::AbonentRowsAfter(const QString& phone, int position, int upto, int limit) {
  const auto rows = Conn("read").Rows(QStringLiteral("SELECT item FROM quillmar_desk.abonent_rows(?, ?, ?, ?)"),
                                      {phone, position, upto, limit}, QStringLiteral("read"));
  return Items(kReceiveIndex, rows);
}

QList<DeskRow> RemoteDataSource::Items(int table, const QList<QSqlRecord>& rows) {
  QList<DeskRow> out;
  out.reserve(rows.size());
  for (const QSqlRecord& r : rows) {
    DeskRow row;
    row.values = RowValues(table, QJsonDocument::fromJson(r.value(0).toString().toUtf8()).object());
    row.nmbr = row.values.value(QStringLiteral("Nmbr")).toInt();
    out.append(std::move(row));
  }
  return out;
}

void RemoteDataSource::InsertSend(const QString& phone, const QString& message) {
  // The server refuses (raises) what this desk may not queue: nothing is written then.
  Conn("insert").Rows(QStringLiteral("SELECT quillmar_desk.queue_send(?, ?)"), {phone, message},
                      QStringLiteral("insert"));
}

void RemoteDataSource::InsertCommand(const QString& command) {
  Conn("insert").Rows(QStringLiteral("SELECT quillmar_desk.queue_query(?)"), {command}, QStringLiteral("insert"));
}

bool RemoteDataSource::ChangePassword(const QString& phone, const QString& stored, const QString& newStored) {
  const auto rows = Conn("password").Rows(QStringLiteral("SELECT quillmar_desk.change_password(?, ?, ?)"),
                                          {phone, stored, newStored}, QStringLiteral("password"));
  return !rows.isEmpty() && rows[0].value(0).toBool();
}

}  // namespace desk
