#include "RowWriter.h"

#include "core/tables/CodedValues.h"
#include "core/tables/SharedTables.h"
#include "core/text/Clock.h"
#include "core/text/MessageTexts.h"
#include "core/text/TextLog.h"
#include "core/writers/ThreadHandOff.h"

namespace core {

RowWriter::RowWriter(SharedTables& tables, QString binDir)
    : tables_(tables), binDir_(std::move(binDir)), owner_(std::make_unique<QObject>()) {}

RowWriter::~RowWriter() = default;

void RowWriter::SetBinDir(const QString& binDir) { binDir_ = binDir; }

QString RowWriter::LogDir() const { return LogDirPath(binDir_); }

template <typename F>
auto RowWriter::OnOwner(F&& work) {
  return RunOnOwnerThread(owner_.get(), std::forward<F>(work));
}

bool RowWriter::AppendLogFile(const QString& fileName, const QString& text) {
  return core::AppendLogFile(LogDir(), fileName, text);
}

void RowWriter::WriteLogMessage(int type, const QString& phone, int port, const QString& message,
                                const QString& detail) {
  OnOwner([&] {
    if (!tables_.LogOpen()) {
      AppendLogFile(kCoreErrorLogName.toString(), kLogTableInactiveText.toString());
      return;
    }
    const QDateTime now = CurrentClock().Now();
    LogRow row;
    row.dateEvent = now.date();
    row.timeEvent = QTime(now.time().hour(), now.time().minute(), now.time().second());
    row.typeMessage = type;
    if (phone != QLatin1String(kNoPhone)) row.phone = phone;
    if (port != 0) row.port = port;
    row.message = message;
    row.other = detail;
    tables_.AppendLogRow(row);
  });
}

void RowWriter::UpdateUnitIp(const QString& phone, const QString& ip) {
  platform::Table& users = tables_.UserTable();
  if (!users.IsOpen()) return;
  try {
    if (users.Locate(QStringLiteral("Phone"), phone)) users.Edit({{QStringLiteral("IP"), ip}});
  } catch (const std::exception&) {
    // The abonent's row is locked or being edited elsewhere: the address
    // waits for the unit's next report; the message itself is still stored.
  }
}

bool RowWriter::StoreReceivedMessage(const QString& phone, const QString& imsi, int port,
                                     const QString& message, const QString& detail,
                                     const std::optional<HeldMessage>& held) {
  return OnOwner([&]() -> bool {
    if (!tables_.ReceiveOpen()) {
      WriteLogMessage(tmError, QString::fromLatin1(kNoPhone), 0, kReceiveTableInactiveText.toString(),
                      kReceiveTableInactiveDetail.toString());
      return false;
    }
    MessageSinks sinks;
    sinks.Log = [this](int type, const QString& text) {
      WriteLogMessage(type, QString::fromLatin1(kNoPhone), 0, text, QString());
    };
    sinks.UnitIp = [this](const QString& unitPhone, const QString& ip) { UpdateUnitIp(unitPhone, ip); };
    last_ = ParseMessage(phone, message, sinks);
    if (last_.FrameCount == 0) return false;

    const QDateTime now = CurrentClock().Now();
    ReceiveRow row;
    row.dateEvent = now.date();
    row.timeEvent = QTime(now.time().hour(), now.time().minute(), now.time().second());
    row.phone = phone;
    row.imsi = imsi;
    row.port = port;
    row.classMessage = last_.ClassMessage;
    row.message = message;
    row.other = detail;
    tables_.AppendReceiveRow(row, held);
    return true;
  });
}

message_info RowWriter::LastMessage() const { return last_; }

}  // namespace core
