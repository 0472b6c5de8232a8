#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <span>

#include "core/channels/ErrorNotices.h"
#include "core/channels/ReceivedMemory.h"
#include "core/channels/SmsReception.h"

namespace platform {
class SerialPort;
}

namespace core {

class ChannelSet;
class TQuillmarCoreService;

// Every line a channel's modem sends (cut at CR LF, without it) arrives here,
// in the main thread. A line is traced; while the channel awaits a body (a
// message, a report, a line of a data call) it is that body; otherwise it is
// classified by its beginning against a table of {prefix, handler}, walked in
// order; the first prefix that matches decides, a line that matches none is
// ignored.
//
// The handlers live in three files by subject: results and errors here,
// received messages and reports in SmsReception.cpp, data calls in
// DataCall.cpp.
//
// Order: the commands the parser sends (ATA, ATH, AT+CMGR, AT+CMGD) do not
// wait for a result, but their Send_Delay pause lets the event loop run. They
// are therefore held by the AT engine in the order they are made and go out
// after the current batch of lines, which is handled whole and in order, and
// only while no exchange (an SMS dialogue, an initialisation step) holds the
// channel.
//
// One stored message at a time: the next AT+CMGR goes out only after the
// body of the one before was stored and its AT+CMGD was made, so a crash
// leaves at most the message in hand read and not deleted. While Log or
// Receive is write-locked the deletes wait for the lock's commit and the
// reads go on; every stored message is remembered (ReceivedMemory), so what
// the modem still holds after a crash or a reopened port is not stored again.
class ModemLineParser {
 public:
  using Handler = void (ModemLineParser::*)(int N, QStringView line);
  struct Entry {
    QStringView prefix;  // compared exactly (case-sensitive) with the line's beginning
    Handler handler;
  };

  ModemLineParser(TQuillmarCoreService& service, ChannelSet& channels);

  void ModemLineReceived(int N, QStringView line);

  static std::span<const Entry> Table() { return kTable; }

  // Memory reads announced by +CMTI / +CDSI whose +CMGR has not come yet:
  // the one out and those waiting for it (tests).
  std::size_t PendingReads(int N) const {
    const ParserState& state = state_[std::size_t(N) & 0xFF];
    return state.reads.size() + (state.out && !state.answered ? 1 : 0);
  }

 private:
  // ---- results and errors (ModemLineParser.cpp) ----
  // OK
  void FinalOk(int N, QStringView line);
  // ERROR                       (no code)
  // +CME ERROR: 10              equipment error code (numeric or verbose, AT+CMEE)
  // +CMS ERROR: 330             message service error code
  void FinalError(int N, QStringView line);
  // BUSY
  void Busy(int N, QStringView line);
  // CARRIER
  void Carrier(int N, QStringView line);
  // +CMGS: 46                   <mr>[,<scts>]
  void MessageSent(int N, QStringView line);

  // ---- data calls (DataCall.cpp) ----
  // RING
  void Ring(int N, QStringView line);
  // CONNECT 9600                <speed>
  void Connect(int N, QStringView line);
  // NO CARRIER
  void NoCarrier(int N, QStringView line);
  // +CLIP: "+380501234567",145,,,,0     <number>,<type>,...
  void CallerId(int N, QStringView line);
  // Any line while the call is up.
  void CallLine(int N, QStringView line);

  // ---- received messages and reports (SmsReception.cpp) ----
  // +CMGR: "REC UNREAD","+380501234567",,"07/09/12,10:20:30+08"   text: <stat>,<oa>,...
  // +CMGR: 0,,25                                                    PDU: <stat>,,<length>
  void ReadHeader(int N, QStringView line);
  // +CMGL: 1,"REC READ","+380501234567",,"07/09/12,10:20:30+08"   text: <index>,<stat>,<oa>,...
  // +CMGL: 1,1,,25                                                  PDU: <index>,<stat>,,<length>
  void ListHeader(int N, QStringView line);
  // +CMT: "+380501234567",,"07/09/12,10:20:30+08"    text: <oa>,,<scts>
  // +CMT: ,25                                         PDU: ,<length>
  void Delivered(int N, QStringView line);
  // +CMTI: "SM",3               <mem>,<index>
  void Announced(int N, QStringView line);
  // +CDS: 6,46,"+380501234567",145,"07/09/12,10:20:30+08","07/09/12,10:20:35+08",0   text
  // +CDS: 25                                                                          PDU: <length>
  void Report(int N, QStringView line);
  // +CDSI: "SR",5               <mem>,<index>
  void ReportAnnounced(int N, QStringView line);
  // A line after a header: a message or a report (hexadecimal PDU, or text
  // of one or more lines).
  void MessageBody(int N, QStringView line);
  // The body is all there: stored, dropped or logged. A final result where
  // a PDU or report line should be is classified here too.
  void BodyComplete(int N, QStringView line);
  // A text-mode message body is being gathered (empty lines are part of it).
  bool InTextBody(int N) const;
  // Sets WaitBody after a header; a text of length 0 is complete at once.
  void AwaitBody(int N);
  void ReportRows(int N, const QString& recipient, bool delivered, bool textMode);
  // Stores or drops sms_info's message; true when the modem's copy may go.
  bool StoreOrDrop(int N);
  // The modem's copy of sms_info's message goes (where the channel deletes
  // it) once the rows about it are durable; a `stored` message is first
  // remembered as stored for its storage index.
  void DeleteFromModem(int N, bool stored = false);

  // ---- helpers ----
  // The prefix table walk for a line outside a body.
  void Classify(int N, QStringView line);
  bool PduMode(int N) const;
  void Log(int type, int N, QStringView message, const QString& other, const QString& phone = QString());
  void Notice(int N, ErrorNotices::Kind kind, QStringView tail);
  void Send(int N, const QString& command);

  static const std::array<Entry, 17> kTable;

  // What the parser keeps per channel beside sms_info and call_info.
  struct PendingRead {
    int index = 0;
    bool report = false;
    // The port the AT+CMGR went out on: a read left open when the channel
    // was closed is never paired with an answer after its reopening.
    std::weak_ptr<platform::SerialPort> port;
  };
  void QueueRead(int N, int index, bool report);
  // The AT+CMGR of the next waiting read, unless one is out; once the reads
  // are through after an overflow, the listing of the whole storage.
  void SendNextRead(int N);
  void ReadTimedOut(int N, unsigned generation);
  void SendListing(int N);
  void ListingTimedOut(int N, unsigned generation);
  // sms_info's message with the time stamp of the body being read.
  MessageIdentity Identity(int N) const;
  ReceivedMemory& Memory();  // on the service's data directory
  struct ParserState {
    std::deque<PendingRead> reads;     // announced, AT+CMGR not yet sent
    std::optional<PendingRead> out;    // AT+CMGR sent; done with its body
    bool answered = false;             // its +CMGR: came, the body is next
    unsigned generation = 0;           // of `out`, for its time-out
    bool listed = false;               // the body awaited is one of a +CMGL listing
    std::optional<int> pduLength;      // of the body awaited in PDU mode
    QString timeStamp;                 // of the body awaited, from its text-mode header
    TextBody textBody;                 // of the body awaited in text mode
    bool overflowed = false;           // announcements beyond the read queue: list when it drains
    bool listingOut = false;           // AT+CMGL sent, its final result not yet come
    bool readWaits = false;            // for the rows of the body before (and its AT+CMGD) to go first
    std::uint64_t bodyRows = 0;        // the tables' row mark before the body's rows: its delete waits for those
    // Per storage index, how often it was seen holding something new or
    // emptied: a delete waiting for its rows goes out only while the index
    // still holds the message it was meant for.
    std::map<int, std::uint64_t> slotTurn;
    unsigned listingGeneration = 0;    // of the listing, for its time-out
  };
  static constexpr std::size_t kMaxPendingReads = 64;

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
  std::array<ParserState, 256> state_;
  ErrorNotices notices_;
  ReceivedMemory memory_;
};

}  // namespace core
