#pragma once

// The desk's connection to the five watched tables: the tables layer on this
// machine (SQLite files or the PostgreSQL of Database), or the remote data
// server, which gives the desk only the rows of its subscribed abonents.

#include <QList>
#include <QString>

#include <optional>

#include "desk/processing/data/DeskTables.h"

namespace desk {

// An abonent of the desk's Users table, as the subscription takes it.
struct Abonent {
  QString phone;
  QString password;  // the stored form, or empty
  bool operator==(const Abonent&) const = default;
};

// Where a table stands: its highest row number (of all rows, whoever they are
// for), and the fingerprint of the row a position names, when that row is
// there and is one the desk may see.
struct TableMark {
  int highest = 0;
  std::optional<QString> fingerprint;
};

// Every call belongs to the thread that made the source (the processing
// thread); failures throw platform::TableError, after which the caller closes
// the table and connects again.
class DeskDataSource {
 public:
  virtual ~DeskDataSource() = default;

  virtual bool Remote() const = 0;
  // For the status texts: the server's name, or where the tables are.
  virtual QString Describe() const = 0;

  virtual void Open(int table) = 0;
  virtual bool IsOpen(int table) const = 0;
  virtual void Close(int table) = 0;

  // Limits what the table shows to BROADCAST and the abonents' phones; false
  // when the server refused it (nothing is then subscribed).
  virtual bool Subscribe(int table, const QList<Abonent>& abonents) = 0;
  virtual TableMark Mark(int table, int position) = 0;
  // The subscribed rows numbered above `position`, in order, at most `limit`.
  virtual QList<DeskRow> RowsAfter(int table, int position, int limit) = 0;
  // The Receive rows of one subscribed abonent numbered above `position` and
  // up to `upto`, in order, at most `limit`; none for a phone that is not.
  virtual QList<DeskRow> AbonentRowsAfter(const QString& phone, int position, int upto, int limit) = 0;

  // A Send row (status 0) and a Manage row (status 0).
  virtual void InsertSend(const QString& phone, const QString& message) = 0;
  virtual void InsertCommand(const QString& command) = 0;
  // The abonent's password on the remote server; false when refused.
  virtual bool ChangePassword(const QString& phone, const QString& stored, const QString& newStored) = 0;
};

// Whether an abonent takes part in a subscription. Locally an abonent without
// a password does (the filter only names phones); a stored password of 1 to 12
// characters is no stored form and leaves the abonent out. The server checks
// passwords, so remotely only abonents with a stored form take part.
bool TakesPart(const Abonent& abonent, bool remote);

// The longest stored form the Users table holds (UserPassword is A20).
inline constexpr int kStoredPasswordSize = 20;

}  // namespace desk
