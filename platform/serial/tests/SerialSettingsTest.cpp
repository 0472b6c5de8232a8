#include "platform/serial/SerialSettings.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;

namespace {

SerialSettingsResult parse(const std::map<QString, QString>& values) {
  return ParseSerialSettings([&](const QString& name) -> std::optional<QString> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  });
}

}  // namespace

TEST(SerialSettings, ReadsTheTextsAStoreWrites) {
  const auto result = parse({{"Port", "COM3"},
                             {"BaudRate", "115200"},
                             {"StopBits", "1.5"},
                             {"DataBits", "7"},
                             {"Parity", "Mark"},
                             {"FlowControl", "Hardware"}});
  ASSERT_TRUE(std::holds_alternative<SerialSettings>(result)) << std::get<QString>(result).toStdString();
  const auto& s = std::get<SerialSettings>(result);
  EXPECT_EQ(s.port, "COM3");
  EXPECT_EQ(s.baudRate, 115200);
  EXPECT_EQ(s.stopBits, StopBits::OneAndHalf);
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.parity, Parity::Mark);
  EXPECT_EQ(s.flowControl, FlowControl::Hardware);
}

TEST(SerialSettings, CustomRateComesFromCustomBaudRate) {
  const auto result = parse({{"BaudRate", "Custom"}, {"CustomBaudRate", "250000"}});
  ASSERT_TRUE(std::holds_alternative<SerialSettings>(result));
  EXPECT_EQ(std::get<SerialSettings>(result).baudRate, 250000);
  EXPECT_EQ(BaudRateText(250000), "Custom");
  EXPECT_EQ(BaudRateText(57600), "57600");
}

TEST(SerialSettings, AbsentValuesKeepTheDefaults) {
  const auto result = parse({});
  ASSERT_TRUE(std::holds_alternative<SerialSettings>(result));
  EXPECT_EQ(std::get<SerialSettings>(result), SerialSettings{});
}

TEST(SerialSettings, TextsRoundTrip) {
  for (auto v : {StopBits::One, StopBits::OneAndHalf, StopBits::Two}) {
    const auto r = parse({{"StopBits", StopBitsText(v)}});
    EXPECT_EQ(std::get<SerialSettings>(r).stopBits, v);
  }
  for (auto v : {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space}) {
    const auto r = parse({{"Parity", ParityText(v)}});
    EXPECT_EQ(std::get<SerialSettings>(r).parity, v);
  }
  for (auto v : {FlowControl::None, FlowControl::Hardware, FlowControl::Software}) {
    const auto r = parse({{"FlowControl", FlowControlText(v)}});
    EXPECT_EQ(std::get<SerialSettings>(r).flowControl, v);
  }
}

TEST(SerialSettings, BadTextIsAnErrorNamingTheValue) {
  struct Case {
    std::map<QString, QString> values;
    const char* named;
  };
  const Case cases[] = {
      {{{"BaudRate", "115201"}}, "BaudRate"},
      {{{"BaudRate", "fast"}}, "BaudRate"},
      {{{"BaudRate", "Custom"}}, "CustomBaudRate"},
      {{{"BaudRate", "Custom"}, {"CustomBaudRate", "0"}}, "CustomBaudRate"},
      {{{"DataBits", "9"}}, "DataBits"},
      {{{"DataBits", "4"}}, "DataBits"},
      {{{"StopBits", "3"}}, "StopBits"},
      {{{"Parity", "none"}}, "Parity"},  // the store writes "None"
      {{{"FlowControl", "RTS"}}, "FlowControl"},
      {{{"Port", ""}}, "Port"},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.values);
    ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.named;
    EXPECT_TRUE(std::get<QString>(result).contains(QLatin1String(c.named))) << std::get<QString>(result).toStdString();
  }
}
