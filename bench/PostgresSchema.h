#pragma once

// A schema of its own on the PostgreSQL server that QUILLMAR_TEST_PG names,
// for the tables of one benchmark, dropped again at the end, so that the
// server's database is left as it was.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace quillmar::bench {

class PostgresSchema {
 public:
  explicit PostgresSchema(const QString& prefix)
      : server_(qEnvironmentVariable("QUILLMAR_TEST_PG")),
        name_(QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid())) {
    if (server_.isEmpty()) {
      error_ = "QUILLMAR_TEST_PG is not set: no PostgreSQL server to measure";
    } else if (!Exec(QStringLiteral("CREATE SCHEMA %1").arg(name_))) {
      error_ = "cannot create a schema on the PostgreSQL server";
    }
  }
  ~PostgresSchema() {
    if (error_.isEmpty()) Exec(QStringLiteral("SET client_min_messages = warning; DROP SCHEMA %1 CASCADE").arg(name_));
  }
  PostgresSchema(const PostgresSchema&) = delete;
  PostgresSchema& operator=(const PostgresSchema&) = delete;

  // Empty when the schema is there.
  const char* Error() const { return error_.isEmpty() ? nullptr : error_.constData(); }
  // The connection text for the tables: the server with the schema first on
  // the search path.
  QString Connection() const {
    QUrl uri = server_;
    QUrlQuery query(uri);
    query.addQueryItem("options", QStringLiteral("-csearch_path=%1").arg(name_));
    uri.setQuery(query);
    return uri.toString();
  }

 private:
  bool Exec(const QString& sql) const {
    bool ok = false;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench_admin");
      db.setHostName(server_.host());
      db.setPort(server_.port(5432));
      db.setUserName(server_.userName());
      db.setDatabaseName(server_.path().mid(1));
      ok = db.open() && QSqlQuery(db).exec(sql);
      db.close();
    }
    QSqlDatabase::removeDatabase("bench_admin");
    return ok;
  }

  QUrl server_;
  QString name_;
  QByteArray error_;
};

}  // namespace quillmar::bench
