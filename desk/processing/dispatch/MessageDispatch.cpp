#include "desk/processing/dispatch/MessageDispatch.h"

#include <QTimer>

#include <optional>

#include "core/text/DateTimeText.h"
#include "desk/processing/dispatch/DispatchTexts.h"
#include "platform/map/MapModel.h"

namespace desk {

namespace {

enum GroupClass : int { kAlarm = 0, kDevparam = 1, kCommand = 2, kInfo = 3, kGps = 4 };

QString Field(const DeskRow& row, const char* name) { return row.values.value(QLatin1String(name)).toString(); }

bool Quoted(const QString& payload) {
  return !payload.isEmpty() && (payload.front() == u'"' || payload.back() == u'"');
}

QString Unquoted(const QString& payload) { return payload.size() >= 2 ? payload.mid(1, payload.size() - 2) : QString(); }

bool Dispatched(int cls, const DeskSetting& s) {
  switch (cls) {
    case kAlarm: return s.Dispatch_Alarm_Message;
    case kDevparam: return s.Dispatch_Devparam_Message;
    case kCommand: return s.Dispatch_Command_Message;
    case kInfo: return s.Dispatch_Info_Message;
    default: return s.Dispatch_Gps_Message;
  }
}

bool LoggedOnly(int cls, const DeskSetting& s) {
  switch (cls) {
    case kAlarm: return s.To_Window_Alarm_Message;
    case kDevparam: return s.To_Window_Devparam_Message;
    case kCommand: return s.To_Window_Command_Message;
    case kInfo: return s.To_Window_Info_Message;
    default: return s.To_Window_Gps_Message;
  }
}

}  // namespace

MessageDispatch::MessageDispatch(DeskHost& host, MessageLog& received, MessageLog& system, MessageHandlers* handlers)
    : host_(host),
      received_(received),
      system_(system),
      handlers_(handlers ? *handlers : loggedOnly_),
      context_(std::make_unique<QObject>()) {}

MessageDispatch::~MessageDispatch() = default;

void MessageDispatch::NewRows(int table, const QList<DeskRow>& rows) {
  for (const DeskRow& row : rows) queue_.push_back({table, row, nullptr});
  Schedule();
}

void MessageDispatch::BeginShowAgain(int pass, const MessageFilter& filter, bool stopItemShown) {
  // A newer pass replaces the one in progress, as a newer filter would.
  DropStoredRows();
  reshow_ = Reshow{true, pass, std::make_shared<const MessageFilter>(filter), false, 0};
  stopItemShown_ = stopItemShown_ || stopItemShown;
}

void MessageDispatch::ShowAgain(int pass, const QList<DeskRow>& receiveRows, bool last) {
  // Rows of a pass stopped or replaced meanwhile are not shown.
  if (!reshow_.active || pass != reshow_.pass) return;
  for (const DeskRow& row : receiveRows) queue_.push_back({kReceiveIndex, row, reshow_.filter, pass});
  reshow_.queued += receiveRows.size();
  reshow_.allCame = reshow_.allCame || last;
  if (reshow_.allCame && reshow_.queued == 0) EndShowAgain();
  Schedule();
}

void MessageDispatch::StopInfo() {
  if (!reshow_.active) return;
  DropStoredRows();
  EndShowAgain();
}

void MessageDispatch::DropStoredRows() {
  if (!reshow_.active) return;
  const int pass = reshow_.pass;
  std::erase_if(queue_, [pass](const Item& item) { return item.pass == pass; });
  reshow_.queued = 0;
}

void MessageDispatch::EndShowAgain() {
  reshow_ = Reshow{};
  if (stopItemShown_) {
    stopItemShown_ = false;
    host_.SetStopInfoVisible(false);
  }
}

void MessageDispatch::Schedule() {
  if (scheduled_ || queue_.empty()) return;
  scheduled_ = true;
  // A timer rather than a posted call: the window system's events run
  // between two chunks.
  QTimer::singleShot(0, context_.get(), [this] {
    scheduled_ = false;
    RunChunk();
  });
}

void MessageDispatch::RunChunk() {
  for (int n = 0; n < kChunkRows && !queue_.empty(); ++n) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    HandleRow(item.table, item.row, item.filter ? *item.filter : MessageFilter{});
    if (item.pass != 0 && reshow_.active && item.pass == reshow_.pass && --reshow_.queued == 0 && reshow_.allCame)
      EndShowAgain();
  }
  Schedule();
}

void MessageDispatch::HandleRow(int table, const DeskRow& row, const MessageFilter& filter) {
  // With no centring delay the row's points are drawn in one go.
  std::optional<platform::map::MapWindowLock> lock;
  if (host_.LiveSetting().Centred_Delay == 0) lock.emplace(host_.Map());
  // Nothing of the last row's groups is left over for this one.
  info_ = core::message_info{};
  info_.Phone = Field(row, "Phone");
  vehicleStopped_ = false;

  switch (table) {
    case kLogIndex:
      HandleLog(row);
      host_.PlaySoundFile(texts::kLogSound.toString());
      break;
    case kReceiveIndex:
      HandleGroups(row, filter);
      host_.PlaySoundFile(texts::kReceiveSound.toString());
      break;
    case kSendIndex:
      host_.PlaySoundFile(texts::kSendSound.toString());
      break;
    case kManageIndex:
      host_.PlaySoundFile(texts::kManageSound.toString());
      break;
    case kResponseIndex:
      HandleResponse(row, filter);
      break;
    default:
      break;
  }
}

void MessageDispatch::HandleLog(const DeskRow& row) {
  const QString message = Field(row, "Message");
  if (message.isEmpty()) return;
  if (info_.Phone == texts::kBroadcast && !host_.Setting().Get_Broadcast_Message) return;
  const QString line = texts::kMessageForAbonent.toString() + info_.Phone + QStringLiteral(" : ") + message;
  host_.ShowPopUpMessage(line);
  system_.AppendLine(line);
}

void MessageDispatch::HandleResponse(const DeskRow& row, const MessageFilter& filter) {
  // Answers to another desk's query pass without a sound.
  if (Field(row, "Request") != host_.QueryRequest() && !host_.Setting().Dispatch_All_Request) return;
  host_.ShowStatusMessage(host_.Setting().Protocol == 0 ? texts::kLocalAnswer.toString()
                                                        : texts::kRemoteAnswer.toString());
  HandleGroups(row, filter);
  host_.PlaySoundFile(texts::kResponseSound.toString());
}

void MessageDispatch::HandleGroups(const DeskRow& row, const MessageFilter& filter) {
  const QStringList frames = core::SplitFrames(Field(row, "Message"));
  if (frames.size() < 4) {
    host_.ShowStatusMessage(texts::kBadMessageFormat.toString());
    return;
  }
  info_.Frames = frames;
  info_.FrameCount = frames.size();
  // The groups show the fields of their own row, a Response row's too.
  RowFields fields;
  fields.rawDate = row.values.value(QStringLiteral("DateEvent")).toDate();
  fields.date = core::DateText(fields.rawDate);
  fields.time = core::TimeText(row.values.value(QStringLiteral("TimeEvent")).toTime());
  fields.phone = info_.Phone;
  fields.imsi = Field(row, "IMSI");
  // A last group of fewer than four frames is no group.
  for (qsizetype at = 0; at + 4 <= frames.size(); at += 4) HandleGroup(fields, filter, frames, at);
}

void MessageDispatch::HandleGroup(const RowFields& fields, const MessageFilter& filter, const QStringList& frames,
                                  qsizetype at) {
  const auto number = core::DecimalValue(frames[at]);
  const auto cls = core::DecimalValue(frames[at + 1]);
  const auto type = core::DecimalValue(frames[at + 2]);
  if (!number || !cls || !type) {
    // One bad group costs only itself: the next group and row go on.
    host_.ShowStatusMessage(texts::kBadGroupHeader.toString());
    return;
  }
  info_.Number = static_cast<quint8>(*number);
  info_.Class = static_cast<quint8>(*cls);
  info_.Type = static_cast<quint8>(*type);
  info_.Payload = frames[at + 3];
  info_.Fields.clear();
  info_.FieldCount = 0;

  if (*cls < kAlarm || *cls > kGps) {
    // Reported and logged, never a modal box: a flood of such groups must
    // not hold the pass.
    host_.ShowStatusMessage(texts::kUnknownClass.toString());
    LogLine(fields, texts::kUnknownTag.toString().arg(*cls));
    return;
  }
  const int k = *cls;
  const DeskSetting live = host_.LiveSetting();
  if (!Dispatched(k, live)) return;
  const bool passes = filter.Class == 0 || (filter.Class == k + 1 && info_.Phone == filter.Phone);
  if (k == kGps) {
    const bool stopped = vehicleStopped_;
    if (passes || stopped) {
      Handle(k, fields, live);
      host_.ShowStatusMessage(texts::kNewGps.toString() + QString::number(gpsCount_));
    }
    vehicleStopped_ = false;
    return;
  }
  if (!passes) return;
  if (k == kCommand) {
    info_.Fields = core::SplitFields(info_.Payload);
    info_.FieldCount = info_.Fields.size();
  }
  Handle(k, fields, live);
  switch (k) {
    case kAlarm: host_.ShowStatusMessage(texts::kNewAlarm.toString()); break;
    case kDevparam: host_.ShowStatusMessage(texts::kNewDevparam.toString()); break;
    case kCommand: host_.ShowStatusMessage(texts::kNewCommand.toString()); break;
    default: host_.ShowStatusMessage(texts::kNewInfo.toString()); break;
  }
}

void MessageDispatch::Handle(int cls, const RowFields& fields, const DeskSetting& live) {
  const QString& payload = info_.Payload;
  const bool process = !LoggedOnly(cls, live);
  switch (cls) {
    case kAlarm:
      if (process)
        handlers_.ShowAlarmWindow(AlarmEvent{fields.rawDate.toString(QStringLiteral("dd/MM/yyyy")), fields.time,
                                             fields.phone, fields.imsi, payload});
      LogLine(fields, texts::kAlarmTag.toString());
      break;
    case kDevparam:
      if (process && Quoted(payload)) handlers_.ShowTextWindow(info_.Phone, Unquoted(payload));
      LogLine(fields, texts::kDevparamTag.toString());
      break;
    case kCommand:
      if (process && info_.Type == 1) handlers_.DecodeCommandReply(info_);
      LogLine(fields, texts::kCommandTag.toString());
      break;
    case kInfo:
      if (process) {
        if (Quoted(payload)) {
          const QString text = Unquoted(payload);
          if (text == texts::kVehicleStopped && live.Set_Object_Label)
            vehicleStopped_ = true;
          else
            handlers_.ShowTextWindow(info_.Phone, text);
        } else if (info_.Type == core::kInfoIpAddressType) {
          handlers_.ShowTextWindow(info_.Phone, texts::kUnitIpAddress.toString() + payload);
        }
      }
      LogLine(fields, texts::kInfoTag.toString());
      break;
    default:
      if (process && info_.Type <= 1) gpsCount_ = handlers_.DecodeGpsBlock(info_, vehicleStopped_);
      LogLine(fields, texts::kGpsTag.toString());
      break;
  }
}

void MessageDispatch::LogLine(const RowFields& fields, const QString& tag) {
  received_.AppendLine(fields.date + u' ' + fields.time + u' ' + fields.phone + QStringLiteral("  ") + tag +
                       info_.Payload);
}

}  // namespace desk
