// Speed of the modem codecs: lines classified per second (the parser sees
// every line of every channel) and PDUs decoded per second.
#include "core/modem/LineClass.h"
#include "core/modem/ResponseFields.h"
#include "core/modem/SmsDeliver.h"
#include "core/modem/SmsStatusReport.h"
#include "core/modem/SmsSubmit.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace core::modem;

// A mix as a channel sees it: results, indications, headers and bodies.
const QStringList kLines = {
    QStringLiteral("OK"),
    QStringLiteral("+CMTI: \"SM\",3"),
    QStringLiteral("+CMGR: \"REC UNREAD\",\"+380501234567\",,\"24/03/15,12:30:45+12\""),
    QStringLiteral("#1#02#00#56,3,0"),
    QStringLiteral("+CMGS: 46"),
    QStringLiteral("RING"),
    QStringLiteral("+CLIP: \"+380501234567\",145,,,,0"),
    QStringLiteral("NO CARRIER"),
    QStringLiteral("+CDS: 6,46,\"+380501234567\",145,\"24/03/15,12:30:45+12\",\"24/03/15,12:30:50+12\",0"),
    QStringLiteral("+CMS ERROR: 330"),
    QStringLiteral("0791835000000010040C9183501032547600004230512103542109A3D808261BC16023"),
    QStringLiteral("+CSQ: 20,0"),
};

void BM_ClassifyLine(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ClassifyLine(kLines[static_cast<qsizetype>(i)]));
    if (++i == static_cast<std::size_t>(kLines.size())) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("lines");
}
BENCHMARK(BM_ClassifyLine);

void BM_ExtractPhoneField(benchmark::State& state) {
  const QString line = kLines[2];
  for (auto _ : state) benchmark::DoNotOptimize(ExtractPhoneField(line, 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExtractPhoneField);

void BM_DecodeDeliverHex(benchmark::State& state) {
  const QString body = kLines[10];
  for (auto _ : state) {
    auto sms = DecodeDeliverHex(body);
    benchmark::DoNotOptimize(sms);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("PDUs");
}
BENCHMARK(BM_DecodeDeliverHex);

void BM_DecodeDeliverUcs2WithHeader(benchmark::State& state) {
  const QString body = QStringLiteral("0044" "0C91835010325476" "0008" "42305121035421" "0A" "0500030A0202" "041F0440");
  for (auto _ : state) {
    auto sms = DecodeDeliverHex(body);
    benchmark::DoNotOptimize(sms);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeDeliverUcs2WithHeader);

void BM_DecodeStatusReportHex(benchmark::State& state) {
  const QString body = QStringLiteral("00" "06" "2E" "0C91835010325476" "42305121035421" "42305121030521" "00");
  for (auto _ : state) {
    auto report = DecodeStatusReportHex(body);
    benchmark::DoNotOptimize(report);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStatusReportHex);

void BM_BuildSubmitPdu(benchmark::State& state) {
  const QString text(160, u'A');
  for (auto _ : state) {
    auto pdu = BuildSubmitPdu(u"+380501234567", text, {});
    benchmark::DoNotOptimize(pdu);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildSubmitPdu);

}  // namespace

BENCHMARK_MAIN();
