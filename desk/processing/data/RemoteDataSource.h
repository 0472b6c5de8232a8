#pragma once

#include <memory>
#include <optional>

#include "desk/processing/data/DeskDataSource.h"

class QSqlRecord;

namespace platform::detail {
class Connection;
}

namespace desk {

// How the desk reaches a remote data server: the host and port come from the
// Servers list, the rest from the environment of the program (PGDATABASE,
// PGUSER, PGSSLMODE, PGSSLROOTCERT as libpq knows them). The password is
// never here: libpq takes it from the user's .pgpass.
struct RemoteOptions {
  QString host;
  int port = 5432;
  QString database = QStringLiteral("quillmar");
  QString user = QStringLiteral("quillmar_desk");
  // verify-full when a root certificate is given, else what is set here.
  QString sslMode = QStringLiteral("require");
  QString sslRootCert;

  // The defaults above, overridden by the PG* variables of the environment.
  static RemoteOptions FromEnvironment();
  // The connection text for the tables layer (no password in it).
  QString Uri() const;
};

// The watched tables on the remote data server. One connection serves all
// five; the server keeps the subscription with that connection, so every
// reconnection subscribes again. The desk calls the server's functions only.
class RemoteDataSource final : public DeskDataSource {
 public:
  explicit RemoteDataSource(RemoteOptions options);
  ~RemoteDataSource() override;

  bool Remote() const override { return true; }
  QString Describe() const override { return options_.host; }
  void Open(int table) override;
  bool IsOpen(int table) const override;
  void Close(int table) override;
  bool Subscribe(int table, const QList<Abonent>& abonents) override;
  TableMark Mark(int table, int position) override;
  QList<DeskRow> RowsAfter(int table, int position, int limit) override;
  QList<DeskRow> AbonentRowsAfter(const QString& phone, int position, int upto, int limit) override;
  void InsertSend(const QString& phone, const QString& message) override;
  void InsertCommand(const QString& command) override;
  bool ChangePassword(const QString& phone, const QString& stored, const QString& newStored) override;

 private:
  platform::detail::Connection& Conn(const char* op);
  void Drop();
  // The rows of the server's JSON items.
  static QList<DeskRow> Items(int table, const QList<QSqlRecord>& rows);

  RemoteOptions options_;
  std::unique_ptr<platform::detail::Connection> conn_;
  std::array<bool, kDeskTableCount> open_{};
  // What this connection last subscribed, with the server's answer.
  std::optional<std::pair<QList<Abonent>, bool>> subscribed_;
};

}  // namespace desk
