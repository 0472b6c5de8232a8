// The pure part of the command language: fields, query parameters, channel
// numbers, and the groups a query keeps.

#include <gtest/gtest.h>

#include "core/commands/MatchingGroups.h"
#include "core/commands/QueryRequest.h"
#include "core/commands/QuerySql.h"

namespace core::commands {
namespace {

// The text the desk writes for the 7th of March 2005, 14:03:09, random 5,
// class 4 + OnlyThisDate + OnlyThisClass.
const QString kDeskQuery =
    "COMMAND: QUERY,0,030720051403095,+380501234567,196,03/07/2005,0:00:01,03/07/2005,23:59:59";

TEST(ArchiveQueryText, ReadsTheDesksQuery) {
  const CommandFields fields = SplitCommand(kDeskQuery);
  ASSERT_EQ(fields.Verb, "QUERY");
  QueryRequest r;
  ASSERT_EQ(ParseQueryType(fields, r), QueryParse::Ok);
  ASSERT_EQ(ParseQueryParameters(fields, r), QueryParse::Ok);
  EXPECT_EQ(r.Request, "030720051403095");
  EXPECT_EQ(r.Phone, "+380501234567");
  EXPECT_EQ(r.Class, 4);
  EXPECT_TRUE(r.OnlyThisClass);
  EXPECT_TRUE(r.OnlyThisDate);
  EXPECT_EQ(r.FromDate, QDate(2005, 3, 7));
  EXPECT_EQ(r.ToDate, QDate(2005, 3, 7));
  EXPECT_EQ(r.FromTime, QTime(0, 0, 1));
  EXPECT_EQ(r.ToTime, QTime(23, 59, 59));
}

TEST(ArchiveQueryText, QuotesAreDroppedAndThePanelsPortFieldIgnored) {
  const CommandFields stop = SplitCommand(u"COMMAND: \"STOP_SERVICE\",1");
  EXPECT_EQ(stop.Verb, "STOP_SERVICE");
  EXPECT_EQ(stop.At(1), "1");
  EXPECT_EQ(SplitCommand(u"COMMAND: QUERY").At(1), "");
}

TEST(ArchiveQueryText, ParameterForms) {
  struct Case {
    const char* parameters;  // after "COMMAND: QUERY,"
    QueryParse type, rest;
  };
  const Case cases[] = {
      {"0,R,+380501234567,4,03/07/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Ok},
      {"1,R,+380501234567,4,03/07/2005,00:00:01,03/08/2005,23:59:59", QueryParse::WrongType, QueryParse::Ok},
      {"x,R,+380501234567,4,03/07/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Malformed, QueryParse::Ok},
      {"0,R,+380501234567,four,03/07/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,256,03/07/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,3/7/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,02/30/2005,00:00:01,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,03/07/2005,24:00:00,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,03/07/2005,00:60:00,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,03/07/2005,1:2:03,03/08/2005,23:59:59", QueryParse::Ok, QueryParse::Malformed},
      {"0,R,+380501234567,4,03/07/2005,00:00:01,03/08/2005", QueryParse::Ok, QueryParse::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    const CommandFields fields = SplitCommand(QStringLiteral("COMMAND: QUERY,") + c.parameters);
    QueryRequest r;
    const QueryParse type = ParseQueryType(fields, r);
    EXPECT_EQ(type, c.type);
    if (type == QueryParse::Ok) {
      EXPECT_EQ(ParseQueryParameters(fields, r), c.rest);
    }
  }
}

TEST(ArchiveQueryText, OneHourDigitIsAccepted) {
  EXPECT_EQ(QueryTime(u"9:05:07"), QTime(9, 5, 7));
  EXPECT_EQ(QueryTime(u"09:05:07"), QTime(9, 5, 7));
  EXPECT_FALSE(QueryTime(u"9:5:07"));
  EXPECT_FALSE(QueryTime(u"09-05-07"));
}

TEST(CommandQueueText, ChannelNumbersOfRestartPort) {
  EXPECT_EQ(ChannelField(u"1"), 1);
  EXPECT_EQ(ChannelField(u"255"), 255);
  for (const char16_t* bad : {u"0", u"256", u"-1", u"", u"COM1", u"4294967297"})
    EXPECT_FALSE(ChannelField(bad)) << QString::fromUtf16(bad).toStdString();
}

TEST(ArchiveQueryText, OnlyTheOneQueryTypeHasSql) {
  const QString sql = BuildQuerySql(0).join(QString());
  EXPECT_TRUE(sql.startsWith(R"(SELECT "Receive"."Message" FROM "Receive" WHERE)"));
  EXPECT_EQ(sql.count('?'), 6) << "every value is bound";
  EXPECT_TRUE(BuildQuerySql(1).isEmpty());
}

// ---- the groups a query keeps ----------------------------------------------

struct GroupCase {
  const char* name;
  const char* message;
  GroupFilter filter;
  QDate day;
  const char* kept;
  int logRows;
};

class ArchiveQueryGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ArchiveQueryGroups, Keeps) {
  const GroupCase& c = GetParam();
  QString answer = "before";
  int logs = 0;
  AppendMatchingGroups(answer, QString::fromUtf8(c.message), c.filter, c.day, [&](int type, const QString&) {
    EXPECT_EQ(type, 2);
    ++logs;
  });
  EXPECT_EQ(answer, QStringLiteral("before") + c.kept);
  EXPECT_EQ(logs, c.logRows);
}

const QDate kMarch12 = QDate(2005, 3, 12);

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveQueryGroups,
    ::testing::Values(
        // Re-emitted with a zero before class and type, numbers without leading zeros.
        GroupCase{"ReEmitted", "#01#4#1#120305,A", {4, false, false}, kMarch12, "#1#04#01#120305,A", 0},
        GroupCase{"EveryClassWithoutFlags", "#1#02#00#56,3,0#2#03#02#10.0.0.1#3#00#05#x", {2, false, false},
                  kMarch12, "#1#02#00#56,3,0#2#03#02#10.0.0.1#3#00#05#x", 0},
        GroupCase{"OnlyThisClass", "#1#02#00#56,3,0#2#03#02#10.0.0.1#3#02#01#y", {2, true, false}, kMarch12,
                  "#1#02#00#56,3,0#3#02#01#y", 0},
        GroupCase{"OnlyThisDateKeepsTheDaysGps", "#1#04#01#120305,A#2#04#01#110305,B#3#04#01#120305,C",
                  {4, false, true}, kMarch12, "#1#04#01#120305,A#3#04#01#120305,C", 0},
        GroupCase{"OnlyThisDateLeavesOtherClasses", "#1#02#00#56#2#04#01#110305,B", {4, false, true}, kMarch12,
                  "#1#02#00#56", 0},
        GroupCase{"UnknownClassSkipped", "#1#07#00#z#2#01#00#p", {0, false, false}, kMarch12, "#2#01#00#p", 0},
        GroupCase{"LowEightBits", "#257#04#259#120305", {4, false, false}, kMarch12, "#1#04#03#120305", 0},
        GroupCase{"BadClassEndsTheWalk", "#1#02#00#a#2#x#00#b#3#02#00#c", {2, false, false}, kMarch12,
                  "#1#02#00#a", 0},
        GroupCase{"GpsWithoutDateEndsTheWalk", "#1#04#01#120305#2#04#01#12x305#3#04#01#120305", {4, false, false},
                  kMarch12, "#1#04#01#120305", 0},
        GroupCase{"IncompleteLastGroupLeftOut", "#1#02#00#a#2#02", {2, false, false}, kMarch12, "#1#02#00#a", 0},
        GroupCase{"TooShortIsLogged", "#1#02#00", {2, false, false}, kMarch12, "", 1},
        GroupCase{"EmptyIsLogged", "", {2, false, false}, kMarch12, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace core::commands
