#include "core/commands/CommandProcessor.h"

#include "core/commands/CommandTexts.h"
#include "core/commands/QuerySql.h"
#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "core/text/DateTimeText.h"
#include "platform/tables/TableError.h"

namespace core::commands {

namespace {

const QString kNmbr = QStringLiteral("Nmbr");
const QString kStatus = QStringLiteral("CommandStatus");

}  // namespace

void CommandProcessor::Log(int type, const QString& phone, const QString& message, const QString& detail) {
  host_.WriteLogMessage(type, phone.isEmpty() ? QString::fromLatin1(kNoPhone) : phone, 0, message, detail);
}

bool CommandProcessor::LocateRow() {
  platform::Table& manage = host_.Tables().CommandTable();
  if (manage.HasRow() && manage.Value(kNmbr).toInt() == nmbr_) return true;
  return manage.Locate(kNmbr, nmbr_);
}

CommandProcessor::Step CommandProcessor::Begin(int nmbr, bool queuedBeforeStart) {
  platform::Table& manage = host_.Tables().CommandTable();
  if (!manage.IsOpen()) return {Step::NotReady, {}};
  nmbr_ = nmbr;
  if (!manage.Locate(kNmbr, nmbr)) return {Step::Gone, {}};
  const QVariant status = manage.Value(kStatus);
  const bool waiting = !status.isNull() && (status.toInt() == csNew || (status.toInt() == csRunning && queuedBeforeStart));
  if (!waiting) return {Step::Gone, {}};
  try {
    return Execute(queuedBeforeStart);
  } catch (const std::exception& e) {
    // A failure outside the query's own checks (a table that cannot be
    // written or locked): the row is closed with the error so that it does
    // not hold up the rows behind it.
    try {
      Log(tmError, QString(), kCommandFailed.toString(), QString::fromUtf8(e.what()));
      UpdateCommandStatus(csDone);
      return {Step::Done, {}};
    } catch (const std::exception&) {
      return {Step::Failed, {}};
    }
  }
}

CommandProcessor::Step CommandProcessor::Execute(bool queuedBeforeStart) {
  const QString command = host_.Tables().CommandTable().Value(QStringLiteral("Command")).toString();
  fields_ = SplitCommand(command);
  request_ = QueryRequest{};
  port_ = 0;
  imsi_.clear();
  responseText_.clear();
  const QString& verb = fields_.Verb;

  if (verb == kQuery) {
    Log(tmInformation, QString(), kQueryReceived.toString(), kQuery.toString());
    return BeginQuery();
  }
  const bool known = verb == kRestartPort || verb == kStopService || verb == kRestartService ||
                     verb == kTableLock || verb == kTableUnlock;
  if (!known) {
    // Anything else, an empty or malformed text included, is closed so that
    // it never blocks the queue.
    Log(tmWarning, QString(), kUnknownCommand.toString(), command);
    UpdateCommandStatus(csDone);
    return {Step::Done, {}};
  }
  Log(tmInformation, QString(), kCommandReceived.toString(), verb);
  if (verb == kRestartPort) {
    RestartPort();
    UpdateCommandStatus(csDone);
  } else if (verb == kStopService) {
    if (queuedBeforeStart) {
      // Queued while the service was not running (or left by an earlier run
      // that could not close it): obeying it would stop this start at once.
      Log(tmWarning, QString(), kStaleStopService.toString(), verb);
      UpdateCommandStatus(csDone);
      return {Step::Done, {}};
    }
    UpdateCommandStatus(csDone);
    host_.StopService();
    return {Step::Stop, {}};
  } else if (verb == kRestartService) {
    UpdateCommandStatus(csDone);
  } else {
    LockFive(verb == kTableLock);
    UpdateCommandStatus(csDone);
  }
  return {Step::Done, {}};
}

void CommandProcessor::RestartPort() {
  const QString field = fields_.At(1);
  const auto channel = ChannelField(field);
  if (!channel) {
    Log(tmError, QString(), kWrongPortNumber.toString(), kRestartPort.toString() + QLatin1Char(',') + field);
    return;
  }
  port_ = *channel;
  if (host_.ChannelOpen(port_)) host_.CloseChannel(port_);
  if (!host_.ChannelOpen(port_)) host_.CheckChannel(port_);
}

void CommandProcessor::LockFive(bool lock) {
  SharedTables& t = host_.Tables();
  // Manage stays unlocked: its rows carry the answers to these commands.
  platform::Table* five[] = {&t.UserTable(), &t.LogTable(), &t.ReceiveTable(), &t.SendTable(), &t.ResponseTable()};
  if (lock) {
    int taken = 0;
    try {
      for (platform::Table* table : five) {
        table->Lock();
        ++taken;
      }
    } catch (const platform::TableError& e) {
      // All or none: another program holds a conflicting lock.
      for (int i = 0; i < taken; ++i) five[i]->Unlock();
      Log(tmError, QString(), kTablesNotLocked.toString(), e.Text());
    }
    return;
  }
  QString failures;
  for (platform::Table* table : five) {
    try {
      table->Unlock();
    } catch (const platform::TableError& e) {
      failures += e.Text() + QLatin1Char('\n');
    }
  }
  if (!failures.isEmpty()) Log(tmError, QString(), kTablesNotUnlocked.toString(), failures.trimmed());
}

void CommandProcessor::MalformedQuery() {
  UpdateCommandStatus(csDone);
  Log(tmError, QString(), kWrongQueryParameter.toString(), kWrongQueryParameterDetail.toString());
}

CommandProcessor::Step CommandProcessor::BeginQuery() {
  try {
    const QueryParse type = ParseQueryType(fields_, request_);
    if (type == QueryParse::WrongType) {
      Log(tmError, QString(), kWrongQueryType.toString(), QString());
      UpdateCommandStatus(csDone);
      return {Step::Done, {}};
    }
    if (type != QueryParse::Ok || ParseQueryParameters(fields_, request_) != QueryParse::Ok) {
      MalformedQuery();
      return {Step::Done, {}};
    }
    platform::Table& users = host_.Tables().UserTable();
    if (!users.IsOpen()) {
      MalformedQuery();
      return {Step::Done, {}};
    }
    const QString& phone = request_.Phone;
    const QString notServed = kQueryNotServed.toString();
    if (phone.isEmpty() || users.Lookup(QStringLiteral("Phone"), phone, QStringLiteral("Phone")).isNull()) {
      imsi_.clear();
      UpdateCommandStatus(csUnknownPhone);
      Log(tmWarning, phone, kAbonent.toString() + phone + kNotInUsers.toString(), notServed);
      return {Step::Done, {}};
    }
    const QVariant imsi = users.Lookup(QStringLiteral("Phone"), phone, QStringLiteral("IMSI"));
    const QVariant served = users.Lookup(QStringLiteral("Phone"), phone, QStringLiteral("Manage"));
    // An abonent stored without an IMSI or without its Manage flag cannot be
    // answered: the Response row needs the one, the check the other.
    if (imsi.toString().isEmpty() || served.isNull()) {
      MalformedQuery();
      return {Step::Done, {}};
    }
    imsi_ = imsi.toString();
    if (!served.toBool()) {
      UpdateCommandStatus(csBarred);
      Log(tmWarning, phone, kAbonent.toString() + phone + kBarredByOperator.toString(), notServed);
      return {Step::Done, {}};
    }
    UpdateCommandStatus(csRunning);
    // The live tables hold the rows of FLastLogDay; every earlier day is in
    // its archive.
    today_ = ParseDateText(host_.LastLogDay()).value_or(CurrentClock().Now().date());
    Step step{Step::Search, {}};
    step.plan.Request = request_;
    step.plan.ArchiveDir = host_.ArchiveDir();
    step.plan.LastArchiveDay = today_.addDays(-1);
    return step;
  } catch (const std::exception&) {
    MalformedQuery();
    return {Step::Done, {}};
  }
}

void CommandProcessor::FinishQuery(int nmbr, const ArchiveSearchResult& archives) {
  if (nmbr != nmbr_) return;
  for (const PendingLog& row : archives.Logs) Log(row.Type, row.Phone, row.Message, row.Detail);
  responseText_ = archives.Text;
  try {
    if (request_.FromDate <= today_ && today_ <= request_.ToDate) {
      const GroupFilter filter{request_.Class, request_.OnlyThisClass, request_.OnlyThisDate};
      const QStringList messages =
          RunQuery(host_.Tables().ReceiveTable().database(), BuildQuerySql(request_.Type), request_);
      for (const QString& message : messages)
        AppendMatchingGroups(responseText_, message, filter, today_, [&](int type, const QString& text) {
          Log(type, QString(), text, kQuery.toString());
        });
    }
    UpdateCommandStatus(csDone);
    if (!responseText_.isEmpty()) {
      StoreResponse();
      Log(tmInformation, QString(), kResponseStored.toString(), kQuery.toString());
    } else {
      Log(tmWarning, request_.Phone, kQueryHasNoData.toString(), kQuery.toString());
    }
  } catch (const std::exception&) {
    MalformedQuery();
  }
}

void CommandProcessor::UpdateCommandStatus(int status) {
  platform::Table& manage = host_.Tables().CommandTable();
  if (!manage.IsOpen() || !LocateRow()) return;
  SetDateTimeFormats();
  const QDateTime now = CurrentClock().Now();
  manage.Edit({{QStringLiteral("DateEvent"), now.date()},
               {QStringLiteral("TimeEvent"), now.time()},
               {QStringLiteral("Phone"), request_.Phone},
               {QStringLiteral("IMSI"), imsi_},
               {kStatus, status},
               {QStringLiteral("Port"), port_}});
}

void CommandProcessor::StoreResponse() {
  platform::Table& response = host_.Tables().ResponseTable();
  if (!response.IsOpen()) return;
  SetDateTimeFormats();
  const QDateTime now = CurrentClock().Now();
  response.Append({{QStringLiteral("DateEvent"), now.date()},
                   {QStringLiteral("TimeEvent"), now.time()},
                   {QStringLiteral("Phone"), request_.Phone},
                   {QStringLiteral("IMSI"), imsi_},
                   {QStringLiteral("Request"), request_.Request},
                   {QStringLiteral("Message"), responseText_}});
}

}  // namespace core::commands
