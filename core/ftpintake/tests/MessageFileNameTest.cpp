#include <gtest/gtest.h>

#include "core/ftpintake/MessageFileName.h"

namespace core {
namespace {

const QString kName = QStringLiteral("240131235959_250991234567890.SMG");

struct ListingCase {
  const char* label;
  QString line;
  std::optional<QString> name;
};

TEST(FtpIntakeName, ListingLinesGiveOnlyBareNamesOfTheMessageForm) {
  const ListingCase cases[] = {
      {"plain name", kName, kName},
      {"folder in front is dropped", "DATA/" + kName, kName},
      {"absolute folder is dropped", "/srv/ftp/DATA/" + kName, kName},
      {"parent folder is dropped, the name stays bare", "../" + kName, kName},
      {"lower-case extension", "240131235959_250991234567890.smg", std::nullopt},
      {"no extension", "240131235959_250991234567890", std::nullopt},
      {"short name ending in .SMG", "short.SMG", std::nullopt},
      {"text glued in front", "X" + kName, std::nullopt},
      {"text after the extension", kName + ".bak", std::nullopt},
      {"extension twice", kName + ".SMG", std::nullopt},
      {"blank after the extension", kName + " ", std::nullopt},
      {"path through '..' with a short name", "../x.SMG", std::nullopt},
      {"separator is a slash", "240131235959/250991234567890.SMG", std::nullopt},
      {"separator is a backslash", "240131235959\\250991234567890.SMG", std::nullopt},
      {"separator is a blank", "240131235959 250991234567890.SMG", std::nullopt},
      {"letter in the IMSI", "240131235959_25099123456789A.SMG", std::nullopt},
      {"letter in the time", "24013123595X_250991234567890.SMG", std::nullopt},
      {"month 13", "241331235959_250991234567890.SMG", std::nullopt},
      {"February 30", "240230120000_250991234567890.SMG", std::nullopt},
      {"hour 24", "240131245959_250991234567890.SMG", std::nullopt},
      {"empty line", "", std::nullopt},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(MessageFileNameFromListing(c.line), c.name);
  }
}

TEST(FtpIntakeName, NameGivesImsiAndSendingTimeAsMonthDayYear) {
  struct Case {
    QString name;
    QString imsi;
    QString sent;
  } const cases[] = {
      {kName, "250991234567890", "01/31/2024 23:59:59"},
      {"000229000000A001010000000001.SMG", "001010000000001", "02/29/2000 00:00:00"},
      {"991231120102-123456789012345.SMG", "123456789012345", "12/31/2099 12:01:02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const auto info = ParseMessageFileName(c.name);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->imsi, c.imsi);
    EXPECT_EQ(info->sentText, c.sent);
    EXPECT_EQ(MessageFileOther(*info), QString::fromUtf8("IP CANNEL\r\nОтправлено : ") + c.sent);
  }
  EXPECT_FALSE(ParseMessageFileName("230229000000A001010000000001.SMG")) << "2023 has no February 29";
  EXPECT_FALSE(ParseMessageFileName("x.SMG"));
}

}  // namespace
}  // namespace core
