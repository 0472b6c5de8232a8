#include <gtest/gtest.h>

#include "desk/shell/ServerList.h"
#include "desk/shell/SettingValues.h"

namespace {

using desk::ServerEntry;

TEST(ServerList, ServersTextGivesTheGoodPairsInOrderAndSkipsTheBadOnes) {
  const struct {
    const char* text;
    QList<ServerEntry> servers;
    QStringList skipped;  // the pairs as written
  } cases[] = {
      {"a,211,b,212", {{"a", 211}, {"b", 212}}, {}},
      {"a,211,b,212,", {{"a", 211}, {"b", 212}}, {}},
      {"only.host", {}, {"only.host"}},
      {"a,211,b", {{"a", 211}}, {"b"}},
      {"a,21x,b,212", {{"b", 212}}, {"a,21x"}},
      {"a,-1,b,0,c,65536,d,65535", {{"d", 65535}}, {"a,-1", "b,0", "c,65536"}},
      {"a,0x10,b,$D3,c, 211", {{"c", 211}}, {"a,0x10", "b,$D3"}},
      {"a,,b,212", {{"b", 212}}, {"a,"}},
      {",211,b,212", {{"b", 212}}, {",211"}},
      {"a,99999999999999999999", {}, {"a,99999999999999999999"}},
  };
  for (const auto& c : cases) {
    const desk::ParsedServers parsed = desk::ParseServers(c.text);
    EXPECT_EQ(parsed.servers, c.servers) << c.text;
    QStringList skipped;
    for (const auto& s : parsed.skipped) {
      skipped << s.pair;
      EXPECT_FALSE(s.reason.isEmpty()) << c.text;
    }
    EXPECT_EQ(skipped, c.skipped) << c.text;
  }
}

TEST(ServerList, AnEmptyTextLeavesTheBrokerAsItIs) {
  desk::ServerBroker broker;
  broker.servers = {{"kept", 1}};
  EXPECT_TRUE(desk::LoadServerList("", broker).isEmpty());
  EXPECT_EQ(broker.servers, QList<ServerEntry>({{"kept", 1}}));
  EXPECT_EQ(desk::LoadServerList("x,2,y,bad", broker).size(), 1);
  EXPECT_EQ(broker.servers, QList<ServerEntry>({{"x", 2}}));
}

TEST(ServerList, GridRowsMakeTheTextOrNameTheFirstRowThatCannotBeStored) {
  const struct {
    QList<desk::ServerRow> rows;
    const char* text;
    int badRow;
  } cases[] = {
      {{{"", ""}, {"b", "212"}}, "b,212", 0},  // starts with the host, not a comma
      {{{"a", "211"}, {"", "9"}, {"c", " 213 "}}, "a,211,c,213", 0},
      {{}, "", 0},
      {{{"a", "211"}, {"b", "2x"}}, "", 2},
      {{{"a", "70000"}}, "", 1},
      {{{"a", ""}}, "", 1},
      {{{"a,b", "211"}}, "", 1},
  };
  for (const auto& c : cases) {
    const desk::ServersText result = desk::FormatServers(c.rows);
    EXPECT_EQ(result.badRow, c.badRow) << c.text;
    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.reason.isEmpty(), c.badRow == 0);
    if (c.badRow == 0) {
      EXPECT_TRUE(desk::ParseServers(result.text).skipped.isEmpty()) << c.text;
    }
  }
}

TEST(SettingValues, ABadServerRowKeepsServersButTakesEveryOtherOption) {
  desk::DeskSetting setting;
  setting.Servers = "old,211";
  setting.Bin_Dir = "/bin";
  setting.Dispatch_All_Request = true;
  desk::DeskSetting controls;
  controls.Auto_Start_Service = true;
  controls.Centred_Scale = 250;
  controls.Protocol = 2;
  controls.On_Relay_3 = true;
  controls.Bin_Dir = "/ignored";
  controls.Dispatch_All_Request = false;

  desk::DeskSetting bad = setting;
  const auto refused = desk::ApplySettingValues(controls, {{"new", "2x"}}, bad);
  EXPECT_EQ(refused.badRow, 1);
  EXPECT_EQ(bad.Servers, "old,211");
  EXPECT_TRUE(bad.Auto_Start_Service);
  EXPECT_EQ(bad.Centred_Scale, 250);
  EXPECT_EQ(bad.Protocol, 2);
  EXPECT_TRUE(bad.On_Relay_3);
  EXPECT_EQ(bad.Bin_Dir, "/bin");
  EXPECT_TRUE(bad.Dispatch_All_Request) << "no control: stays";

  desk::DeskSetting good = setting;
  EXPECT_EQ(desk::ApplySettingValues(controls, {{"new", "212"}}, good).badRow, 0);
  EXPECT_EQ(good.Servers, "new,212");
  bad.Servers = good.Servers;
  EXPECT_EQ(good, bad) << "the rest is the same either way";
}

}  // namespace
