#include "core/modem/CmsErrors.h"
#include "core/modem/LineClass.h"

#include <gtest/gtest.h>

#include <set>

namespace core::modem {
namespace {

struct ClassCase {
  const char* line;
  LineKind kind;
};

TEST(ModemCodecLineClass, ClassifiesByPrefixInTableOrder) {
  const ClassCase cases[] = {
      {"OK", LineKind::Ok},
      {"OKAY", LineKind::Ok},  // the beginning decides
      {"ok", LineKind::Unknown},
      {" OK", LineKind::Unknown},
      {"ERROR", LineKind::Error},
      {"+CME ERROR: 10", LineKind::CmeError},
      {"+CME ERROR: SIM not inserted", LineKind::CmeError},
      {"+CMS ERROR: 330", LineKind::CmsError},
      {"+CMS ERROR", LineKind::Unknown},  // no colon
      {"BUSY", LineKind::Busy},
      {"RING", LineKind::Ring},
      {"CONNECT", LineKind::Connect},
      {"CONNECT 9600", LineKind::Connect},
      {"CARRIER", LineKind::Carrier},
      {"NO CARRIER", LineKind::NoCarrier},
      {R"(+CMGR: "REC UNREAD","+380501234567",,"24/03/15,12:30:45+12")", LineKind::Cmgr},
      {"+CMGS: 46", LineKind::Cmgs},
      {R"(+CMGL: 1,"REC READ","+380501234567",,"24/03/15,12:30:45+12")", LineKind::Cmgl},
      {R"(+CLIP: "+380501234567",145,,,,0)", LineKind::Clip},
      {"+CMT: ,25", LineKind::Cmt},
      {R"(+CMTI: "SM",3)", LineKind::Cmti},
      {"+CDS: 25", LineKind::Cds},
      {R"(+CDSI: "SR",5)", LineKind::Cdsi},
      {"+CMT", LineKind::Unknown},
      {"+CMTX: 1", LineKind::Unknown},
      {"+CSQ: 20,0", LineKind::Unknown},
      {"07917283010010F5040B", LineKind::Unknown},
      {"", LineKind::Unknown},
  };
  for (const ClassCase& c : cases) EXPECT_EQ(ClassifyLine(QString::fromUtf8(c.line)), c.kind) << c.line;
}

TEST(ModemCodecLineClass, TableHasEveryKindOnceAndNoPrefixShadowsALaterOne) {
  std::set<LineKind> kinds;
  for (std::size_t i = 0; i < kLineClasses.size(); ++i) {
    EXPECT_NE(kLineClasses[i].kind, LineKind::Unknown);
    EXPECT_TRUE(kinds.insert(kLineClasses[i].kind).second) << i;
    EXPECT_FALSE(kLineClasses[i].prefix.isEmpty());
    // An earlier prefix that begins a later one would take all its lines.
    for (std::size_t j = i + 1; j < kLineClasses.size(); ++j)
      EXPECT_FALSE(kLineClasses[j].prefix.startsWith(kLineClasses[i].prefix))
          << kLineClasses[i].prefix.toString().toStdString() << " shadows " << kLineClasses[j].prefix.toString().toStdString();
    // Each row's own prefix reaches it.
    EXPECT_EQ(ClassifyLine(kLineClasses[i].prefix), kLineClasses[i].kind);
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(LineKind::Cdsi));
  for (const LineClass& row : kLineClasses)
    EXPECT_EQ(IsFinalResult(row.kind), row.kind == LineKind::Ok || row.kind == LineKind::Error ||
                                           row.kind == LineKind::CmeError || row.kind == LineKind::CmsError);
}

struct NumberCase {
  const char* line;
  std::optional<int> value;
};

TEST(ModemCodecLineClass, ReadsIndexReferenceAndLength) {
  const NumberCase indexes[] = {
      {R"(+CMTI: "SM",3)", 3},        {R"(+CMTI: "ME",127)", 127},   {R"(+CMTI: "SM_P",4)", 4},
      {R"(+CMTI: "SM", 5)", 5},       {R"(+CDSI: "SM",12)", 12},     {R"(+CMGL: 7,"REC READ","+380501234567")", 7},
      {"+CMGL: 2,1,,25", 2},          {R"(+CMTI: "SM",x)", std::nullopt}, {R"(+CMTI: "SM",)", std::nullopt},
      {R"(+CMTI: "SM")", std::nullopt}, {R"(+CMTI: "SM",-1)", std::nullopt}, {"+CMGS: 3", std::nullopt},
      {R"(+CMTI: "SM",9999999999)", std::nullopt},
  };
  for (const NumberCase& c : indexes) EXPECT_EQ(ParseIndex(QString::fromUtf8(c.line)), c.value) << c.line;

  const NumberCase references[] = {
      {"+CMGS: 46", 46}, {R"(+CMGS: 0,"24/03/15,12:30:45+12")", 0}, {"+CMGS: ", std::nullopt},
      {"+CMGS: x", std::nullopt}, {"+CMGR: 46", std::nullopt}};
  for (const NumberCase& c : references) EXPECT_EQ(ParseMessageReference(QString::fromUtf8(c.line)), c.value) << c.line;

  const NumberCase lengths[] = {{"+CMT: ,25", 25},    {R"(+CMT: "alpha",31)", 31}, {"+CMGR: 0,,25", 25},
                                {"+CDS: 25", 25},     {"+CMTI: \"SM\",3", std::nullopt},
                                {R"(+CMT: "+380501234567",,"24/03/15,12:30:45+12")", std::nullopt}};
  for (const NumberCase& c : lengths) EXPECT_EQ(ParsePduLength(QString::fromUtf8(c.line)), c.value) << c.line;
}

// Text mode: the <length> of AT+CSDH=1, and nothing from the short headers,
// whatever the sender's part holds.
TEST(ModemCodecLineClass, ReadsTheTextLengthOfLongHeadersOnly) {
  const NumberCase lengths[] = {
      {R"(+CMT: "+380501234567",,"26/12/26,10:00:00+08",145,4,0,0,"+380500000000",145,11)", 11},
      {R"(+CMGR: "REC UNREAD","+380501234567",,"26/12/26,10:00:00+08",145,4,0,0,"+380500000000",145,0)", 0},
      {R"(+CMGL: 2,"REC READ","+380501234567",,"26/12/26,10:00:00+08",145,42)", 42},
      {R"(+CMT: "+380501234567",,"26/12/26,10:00:00+08")", std::nullopt},
      {R"(+CMGR: "REC UNREAD","+380501234567",,"26/12/26,10:00:00+08")", std::nullopt},
      {R"(+CMGL: 2,"REC READ","+380501234567",,"26/12/26,10:00:00+08")", std::nullopt},
      // A numeric sender, a sender with commas: still the time stamp last.
      {R"(+CMT: "12345",,"26/12/26,10:00:00+08")", std::nullopt},
      {R"(+CMGL: 2,"REC READ","1,2,3",,"26/12/26,10:00:00+08")", std::nullopt},
      // A report read in text mode ends with <dt>,<st>.
      {R"(+CMGR: "REC UNREAD",6,46,"+380501234567",145,"26/12/26,10:00:00+08","26/12/26,10:00:05+08",0)",
       std::nullopt},
      {"+CMT: ,25", std::nullopt},
      {"+CDS: 6,46,,129", std::nullopt},
  };
  for (const NumberCase& c : lengths) EXPECT_EQ(ParseTextLength(QString::fromUtf8(c.line)), c.value) << c.line;

  EXPECT_TRUE(ListsStatusReport(uR"(+CMGL: 3,"REC READ",6,46,"+380501234567",145,"26/12/26,10:00:00+08",0)"));
  EXPECT_FALSE(ListsStatusReport(uR"(+CMGL: 3,"REC READ","+380501234567",,"26/12/26,10:00:00+08")"));
  EXPECT_FALSE(ListsStatusReport(uR"(+CMGL: 3,"REC READ","0501234567",,"26/12/26,10:00:00+08")"));
  EXPECT_FALSE(ListsStatusReport(uR"(+CMGL: 3,"REC READ","",,"26/12/26,10:00:00+08")"));
  EXPECT_FALSE(ListsStatusReport(uR"(+CMGR: 3,"REC READ",6,46)"));
}

TEST(ModemCodecLineClass, ReportStorageAndConnectSpeed) {
  EXPECT_TRUE(NamesReportStorage(uR"(+CDSI: "SR",5)"));
  EXPECT_FALSE(NamesReportStorage(uR"(+CDSI: "SM",5)"));
  EXPECT_FALSE(NamesReportStorage(uR"(+CMTI: "SR",5)"));
  EXPECT_EQ(ConnectSpeedText(u"CONNECT 9600"), u"9600");
  EXPECT_EQ(ConnectSpeedText(u"CONNECT"), u"");
  EXPECT_EQ(ConnectSpeedText(u"NO CARRIER"), u"");
}

TEST(ModemCodecErrorReply, ReadsTheCodeAndItsCmsText) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* codeText;
    std::optional<int> code;
    bool explained;
  };
  const Case cases[] = {
      {"ERROR", LineKind::Error, "", std::nullopt, false},
      {"+CME ERROR: 10", LineKind::CmeError, "10", 10, false},
      {"+CME ERROR: SIM not inserted", LineKind::CmeError, "SIM not inserted", std::nullopt, false},
      {"+CME ERROR: 330", LineKind::CmeError, "330", 330, false},  // CMS texts are for CMS codes only
      {"+CMS ERROR: 330", LineKind::CmsError, "330", 330, true},
      {"+CMS ERROR: 8", LineKind::CmsError, "8", 8, true},
      {"+CMS ERROR: 500", LineKind::CmsError, "500", 500, false},
      {"+CMS ERROR:304", LineKind::CmsError, "304", 304, true},
      {"+CMS ERROR: 3O4", LineKind::CmsError, "3O4", std::nullopt, false},
      {"+CMS ERROR:", LineKind::CmsError, "", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto reply = ParseErrorReply(QString::fromUtf8(c.line));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, c.kind);
    EXPECT_EQ(reply->codeText, QLatin1StringView(c.codeText));
    EXPECT_EQ(reply->code, c.code);
    EXPECT_EQ(reply->cms != nullptr, c.explained);
    if (reply->cms) {
      EXPECT_EQ(static_cast<int>(reply->cms->code), *c.code);
    }
  }
  EXPECT_FALSE(ParseErrorReply(u"OK"));
  EXPECT_FALSE(ParseErrorReply(u"NO CARRIER"));
}

TEST(ModemCodecCmsErrors, TableIsAscendingAndHoldsTheExplainedCodes) {
  const std::set<int> explained = {8, 21, 30, 41, 111, 127, 304, 305, 313, 321, 322, 330};
  std::set<int> codes;
  int previous = 0;
  for (const CmsErrorText& row : CmsErrorTexts()) {
    const int code = static_cast<int>(row.code);
    EXPECT_GT(code, previous) << "ascending and unique";
    previous = code;
    codes.insert(code);
    EXPECT_FALSE(row.message.isEmpty()) << code;
    EXPECT_EQ(FindCmsError(code), &row);
  }
  EXPECT_EQ(codes, explained);
  for (const int unexplained : {0, 1, 7, 9, 300, 500, 512, -8}) EXPECT_EQ(FindCmsError(unexplained), nullptr);

  // Two rows in full: one with and one without an Other text.
  const CmsErrorText* noCentre = FindCmsError(330);
  ASSERT_NE(noCentre, nullptr);
  EXPECT_EQ(noCentre->message, u"Неизвестен номер SMS центра");
  EXPECT_EQ(noCentre->other, u"Возможно номер SMS центра удалён из SIM карты");
  const CmsErrorText* full = FindCmsError(322);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->message, u"Переполнение памяти SIM карты");
  EXPECT_TRUE(full->other.isEmpty());
}

}  // namespace
}  // namespace core::modem
