#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "core/tables/TableWriter.h"
#include "core/text/UnitMessage.h"

namespace core {

class SharedTables;

// The log writer and the received-message writer: every event of the
// service becomes a Log row, every unit message a Receive row. The tables
// belong to the thread that created this writer; a call from any other
// thread (a modem thread, a poller, the service thread) is handed to that
// thread and waits for it, so rows from several threads never meet on one
// table object.
class RowWriter {
 public:
  // `binDir`: the installation directory, whose LOG holds the text logs.
  RowWriter(SharedTables& tables, QString binDir);
  ~RowWriter();

  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void SetBinDir(const QString& binDir);
  QString LogDir() const;

  // Inserts one Log row: phone "0" leaves Phone empty, port 0 leaves Port
  // empty. With Log closed, the fixed line about the closed table goes to
  // core_error.log instead. An engine error reaches the caller (TableError).
  void WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                       const QString& detail);

  // Parses a unit message and inserts its Receive row; a message of fewer
  // than four frames gets only the format-error Log row. A class 3 type 2
  // group updates the sender's IP in Users (a failure there is ignored: the
  // message is stored all the same). Returns true when the Receive row was
  // stored. With Receive closed, a Log row says so and false is returned.
  // `held`: the message stays in a modem's storage until the row is
  // durable (its key is noted first, see HeldMessageNotes).
  bool StoreReceivedMessage(const QString& phone, const QString& imsi, int port, const QString& message,
                            const QString& detail, const std::optional<HeldMessage>& held = std::nullopt);

  // One line of a text log in LOG (core_error.log, FTP.log, trace logs);
  // an empty text only creates the file. Any thread.
  bool AppendLogFile(const QString& fileName, const QString& text);

  // The record of the last parse (the service keeps it as message_info).
  message_info LastMessage() const;

 private:
  template <typename F>
  auto OnOwner(F&& work);
  void UpdateUnitIp(const QString& phone, const QString& ip);

  SharedTables& tables_;
  QString binDir_;
  std::unique_ptr<QObject> owner_;  // lives in the tables' thread
  message_info last_;
};

}  // namespace core
