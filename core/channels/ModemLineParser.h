#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <span>

namespace core {

class ChannelSet;
class TQuillmarCoreService;

// Every line a channel's modem sends (cut at CR LF, without it) arrives here,
// in the main thread. A line is traced, then classified by its beginning
// against a table of {prefix, handler}, walked in order; the first prefix
// that matches decides, a line that matches none is ignored.
//
// The table holds the final results that the AT engine waits for; the
// indications (messages, reports, calls) join it in the same form.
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

 private:
  // OK
  void FinalOk(int N, QStringView line);
  // ERROR                       (no code)
  // +CME ERROR: 10              equipment error code (numeric or verbose, AT+CMEE)
  // +CMS ERROR: 330             message service error code
  void FinalError(int N, QStringView line);

  static const std::array<Entry, 4> kTable;

  TQuillmarCoreService& service_;
  ChannelSet& channels_;
};

}  // namespace core
