#pragma once

#include <QDate>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

#include "core/text/UnitMessage.h"
#include "desk/processing/data/TProcessData.h"
#include "desk/shell/MessageLog.h"

namespace desk {

// What the alarm window is opened with: the row's date as "dd/MM/yyyy", its
// time text, phone and IMSI, and the ALARM payload.
struct AlarmEvent {
  QString DateEvent;
  QString TimeEvent;
  QString Phone;
  QString IMSI;
  QString Message;
  bool operator==(const AlarmEvent&) const = default;
};

// Where a handled group goes on: the alarm and text windows and the two
// decoders. Each call works on the current group (`info.Payload`,
// `info.Type`, `info.Phone`; `info.Fields` for a COMMAND group).
class MessageHandlers {
 public:
  virtual ~MessageHandlers() = default;
  virtual void ShowAlarmWindow(const AlarmEvent& alarm) = 0;
  virtual void ShowTextWindow(const QString& phone, const QString& text) = 0;
  virtual void DecodeCommandReply(const core::message_info& info) = 0;
  // The points of the block; `vehicleStopped`: the block follows a "VEHICLE
  // STOPPED" of the same message and is drawn with a stop label.
  virtual int DecodeGpsBlock(const core::message_info& info, bool vehicleStopped) = 0;
};

// Until the windows and decoders are there a group is only logged.
class LoggedOnlyHandlers final : public MessageHandlers {
 public:
  void ShowAlarmWindow(const AlarmEvent&) override {}
  void ShowTextWindow(const QString&, const QString&) override {}
  void DecodeCommandReply(const core::message_info&) override {}
  int DecodeGpsBlock(const core::message_info&, bool) override { return 0; }
};

// Turns every new row of the watched tables into what the operator sees and
// hears: Log rows into pop-ups and system-message lines, Receive rows (and
// the Response rows that answer this desk's query) into frame groups handed
// to their class's handler, each handled group into a received-messages
// line, every row into the sound of its table. Which classes are handled and
// which are only logged is read from the live settings at each group.
//
// Rows are queued and handled in chunks from the event loop, so a burst of
// thousands of rows never blocks the windows and no pass runs inside another.
// An abonent's stored rows shown again go through the same queue with their
// filter; new rows meanwhile are handled whole, and the operator's stop ends
// only the stored rows' pass. Lives in the main thread.
class MessageDispatch final : public NewRowDispatch {
 public:
  static constexpr int kChunkRows = 200;

  MessageDispatch(DeskHost& host, MessageLog& received, MessageLog& system, MessageHandlers* handlers = nullptr);
  ~MessageDispatch() override;

  // Queues the rows; they are handled from the event loop, in order.
  void NewRows(int table, const QList<DeskRow>& rows) override;
  // Stored Receive rows shown again with the filter of their pass in force
  // for them alone: rows that come meanwhile are handled as usual. The end
  // of the pass (its last row handled, or the stop) hides the stop item when
  // it was shown for it.
  void BeginShowAgain(int pass, const MessageFilter& filter, bool stopItemShown) override;
  void ShowAgain(int pass, const QList<DeskRow>& receiveRows, bool last) override;
  // The operator's stop: the stored rows not yet shown are dropped, the new
  // rows stay. Without a pass of stored rows it does nothing.
  void StopInfo() override;
  bool ShowingAgain() const { return reshow_.active; }
  int Pending() const { return static_cast<int>(queue_.size()); }

  // Handles one row at once, as the chunks do.
  void HandleRow(int table, const DeskRow& row, const MessageFilter& filter = {});

  int GpsPointCount() const { return gpsCount_; }

 private:
  struct Item {
    int table;
    DeskRow row;
    std::shared_ptr<const MessageFilter> filter;
    int pass = 0;  // 0: a new row
  };
  // The pass of stored rows in progress.
  struct Reshow {
    bool active = false;
    int pass = 0;
    std::shared_ptr<const MessageFilter> filter;
    bool allCame = false;  // its last rows are queued
    qsizetype queued = 0;  // its rows not handled yet
  };
  // The fields of the row whose groups are handled.
  struct RowFields {
    QString date, time, phone, imsi;
    QDate rawDate;
  };

  void Schedule();
  void DropStoredRows();
  void EndShowAgain();
  void RunChunk();
  void HandleLog(const DeskRow& row);
  void HandleResponse(const DeskRow& row, const MessageFilter& filter);
  void HandleGroups(const DeskRow& row, const MessageFilter& filter);
  void HandleGroup(const RowFields& fields, const MessageFilter& filter, const QStringList& frames, qsizetype at);
  void Handle(int cls, const RowFields& fields, const DeskSetting& live);
  void LogLine(const RowFields& fields, const QString& tag);

  DeskHost& host_;
  MessageLog& received_;
  MessageLog& system_;
  LoggedOnlyHandlers loggedOnly_;
  MessageHandlers& handlers_;
  std::unique_ptr<QObject> context_;
  std::deque<Item> queue_;
  bool scheduled_ = false;
  Reshow reshow_;
  bool stopItemShown_ = false;

  core::message_info info_;
  bool vehicleStopped_ = false;
  int gpsCount_ = 0;
};

}  // namespace desk
