#pragma once

// Executes one Manage row at a time on the main thread: parses its command
// text, carries it out and writes its status. A QUERY is done in three
// steps: the checks of the request here, the archive search in the poller's
// thread (ArchiveSearch.h), then the live Receive table and the Response row
// here again.

#include <QString>

#include "core/commands/ArchiveSearch.h"
#include "core/commands/CommandHost.h"
#include "core/commands/QueryRequest.h"

namespace core::commands {

class CommandProcessor {
 public:
  explicit CommandProcessor(CommandHost& host) : host_(host) {}

  struct Step {
    enum Kind {
      NotReady,  // Manage is closed: nothing done, ask again later
      Gone,      // the row is no longer waiting (executed, deleted)
      Done,      // executed; its status is written
      Search,    // a QUERY accepted (csRunning): search the archives, then FinishQuery
      Stop,      // STOP_SERVICE obeyed: hand over no further rows
      Failed,    // the row's status could not be written; do not take it again
    };
    Kind kind = NotReady;
    ArchiveSearchPlan plan;  // for Search
  };

  // ProcessCommand for the Manage row numbered `nmbr`, if it still waits
  // (CommandStatus 0, or 1 when `queuedBeforeStart`: a query that an earlier
  // run of the service left unfinished). `queuedBeforeStart`: the row was in
  // the table when the poller started.
  Step Begin(int nmbr, bool queuedBeforeStart);
  // The rest of an accepted query, after its archive search.
  void FinishQuery(int nmbr, const ArchiveSearchResult& archives);

  // Writes the result into the current Manage row (only when Manage is open).
  void UpdateCommandStatus(int status);
  // Inserts the Response row of the query (only when Response is open).
  void StoreResponse();

  const QueryRequest& request() const { return request_; }
  const QString& ResponseText() const { return responseText_; }

 private:
  Step Execute(bool queuedBeforeStart);
  Step BeginQuery();
  void RestartPort();
  void LockFive(bool lock);
  void MalformedQuery();
  void Log(int type, const QString& phone, const QString& message, const QString& detail);
  bool LocateRow();

  CommandHost& host_;
  int nmbr_ = 0;
  CommandFields fields_;  // FCommandFields
  QueryRequest request_;
  int port_ = 0;        // request.Port
  QString imsi_;        // user_info.IMSI
  QString responseText_;  // response_message.Text
  QDate today_;           // request.Today
};

}  // namespace core::commands
