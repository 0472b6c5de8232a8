#include "core/modem/AtOptionCommands.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace core::modem {
namespace {

constexpr ModemOption kOptions[] = {ModemOption::Cmee, ModemOption::Clip, ModemOption::Cmgf, ModemOption::Cnmi,
                                    ModemOption::Cpms};

TEST(ModemCodecOptionTable, EveryRowIsUniqueNumberedFromOneAndSendsItsOwnCommand) {
  std::set<std::pair<ModemOption, int>> seen;
  for (const ModemOptionCommand& row : kModemOptionCommands) {
    EXPECT_TRUE(seen.insert({row.option, row.code}).second) << row.command;
    // CMD_CNMI sends AT+CNMI=...: the value name and the command agree.
    const std::string_view name = OptionValueName(row.option);
    ASSERT_TRUE(name.starts_with("CMD_"));
    EXPECT_TRUE(row.command.starts_with("AT+" + std::string(name.substr(4)) + "=")) << row.command;
  }
  for (const ModemOption option : kOptions) {
    int count = 0;
    while (seen.count({option, count + 1})) ++count;
    EXPECT_GE(count, 2) << OptionValueName(option);
    EXPECT_TRUE(OptionCommand(option, 0).isEmpty()) << "code 0 sends nothing";
    EXPECT_TRUE(OptionCommand(option, count + 1).isEmpty()) << "an unlisted code sends nothing";
    EXPECT_TRUE(OptionCommand(option, -1).isEmpty());
  }
  EXPECT_EQ(seen.size(), kModemOptionCommands.size());
}

TEST(ModemCodecOptionTable, CommandsOfTheCodes) {
  struct Case {
    ModemOption option;
    int code;
    const char* command;
  };
  const Case cases[] = {
      {ModemOption::Cmee, 2, "AT+CMEE=1"},          {ModemOption::Clip, 1, "AT+CLIP=0"},
      {ModemOption::Cmgf, 1, "AT+CMGF=0"},          {ModemOption::Cmgf, 2, "AT+CMGF=1"},
      {ModemOption::Cnmi, 1, "AT+CNMI=1,1,0,1,1"},  {ModemOption::Cnmi, 4, "AT+CNMI=1,2,0,2,1"},
      {ModemOption::Cnmi, 6, "AT+CNMI=2,1,0,0,0"},  {ModemOption::Cnmi, 7, ""},
      {ModemOption::Cpms, 2, R"(AT+CPMS="ME","SM","ME")"},
  };
  for (const Case& c : cases) EXPECT_EQ(OptionCommand(c.option, c.code), QLatin1StringView(c.command)) << c.command;
}

TEST(ModemCodecOptionTable, MessageFormatDiffersByDirectionForCodeZero) {
  EXPECT_FALSE(SendsInTextMode(0));
  EXPECT_FALSE(ReadsInPduMode(0));  // code 0: PDUs out, text in
  EXPECT_FALSE(SendsInTextMode(1));
  EXPECT_TRUE(ReadsInPduMode(1));
  EXPECT_TRUE(SendsInTextMode(2));
  EXPECT_FALSE(ReadsInPduMode(2));
}

TEST(ModemCodecCsmp, BuildsTheTextModeSendParameters) {
  struct Case {
    SmsSendSettings settings;
    const char* command;
  };
  const Case cases[] = {
      {{}, "AT+CSMP=177,0,65,0"},             // defaults: RD 0, SRR 1, VP 0, PID 1
      {{1, 0, 1, 1}, "AT+CSMP=177,1,65,0"},   {{2, 0, 1, 1}, "AT+CSMP=177,5,65,0"},
      {{3, 0, 1, 1}, "AT+CSMP=177,11,65,0"},  {{4, 0, 1, 1}, "AT+CSMP=177,35,65,0"},
      {{7, 0, 1, 1}, "AT+CSMP=177,0,65,0"},   {{-1, 0, 1, 1}, "AT+CSMP=177,0,65,0"},
      {{0, 1, 1, 1}, "AT+CSMP=181,0,65,0"},   {{0, 0, 1, 0}, "AT+CSMP=145,0,65,0"},
      {{0, 1, 0, 0}, "AT+CSMP=149,0,0,0"},    {{0, 2, 2, 2}, "AT+CSMP=145,0,0,0"},  // only 1 counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildCsmpCommand(c.settings), QLatin1StringView(c.command));
    EXPECT_EQ(BuildCsmpCommand(c.settings.vp, c.settings.rd, c.settings.pid, c.settings.srr),
              QLatin1StringView(c.command));
  }
}

}  // namespace
}  // namespace core::modem
