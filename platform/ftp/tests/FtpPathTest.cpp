#include "platform/ftp/FtpPath.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FtpPath, NamesThatCouldEndTheCommandLineAreRefused) {
  struct Case {
    const char* label;
    QString name;
    bool safe;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("report 2024-01-01.dat"), true},
      {"spaces", QStringLiteral("a b  c.txt"), true},
      {"sub folder", QStringLiteral("sub/x.txt"), true},
      {"non-ASCII", QStringLiteral("файл.txt"), true},
      {"empty", QString(), false},
      {"CR LF injection", QStringLiteral("x.dat\r\nDELE other.dat"), false},
      {"LF alone", QStringLiteral("x\nDELE y"), false},
      {"CR alone", QStringLiteral("x\rDELE y"), false},
      {"NUL", QString::fromLatin1("x\0y", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(FtpNameIsSafe(c.name), c.safe) << c.label;
}

TEST(FtpPath, FolderChangesJoinLikeCwd) {
  struct Case {
    const char* current;
    const char* change;
    const char* expected;
  };
  const Case cases[] = {
      {"", "in", "in"},           {"in", "sub", "in/sub"},      {"in/", "/abs", "/abs"},
      {"/abs", "x", "/abs/x"},    {"/abs", "", "/abs"},         {"", "/", "/"},
      {"a", "b//c/", "a/b/c"},    {"", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FtpJoinFolder(QString::fromUtf8(c.current), QString::fromUtf8(c.change)),
              QString::fromUtf8(c.expected))
        << c.current << " + " << c.change;
}

TEST(FtpPath, UrlsEncodeEachStepAndMarkAbsoluteFolders) {
  const QByteArray server = FtpServerUrl(QStringLiteral("127.0.0.1"), 2121);
  EXPECT_EQ(server, "ftp://127.0.0.1:2121");
  EXPECT_EQ(FtpServerUrl(QStringLiteral("::1"), 21), "ftp://[::1]:21");

  struct Case {
    QString folder;
    QString name;
    QByteArray folderUrl;
    QByteArray fileUrl;
  };
  const Case cases[] = {
      {QString(), QStringLiteral("a.dat"), "ftp://127.0.0.1:2121/", "ftp://127.0.0.1:2121/a.dat"},
      {QStringLiteral("in box"), QStringLiteral("a b#1%?.txt"), "ftp://127.0.0.1:2121/in%20box/",
       "ftp://127.0.0.1:2121/in%20box/a%20b%231%25%3F.txt"},
      // Without %2F the URL form means "relative to the login folder".
      {QStringLiteral("/var/in"), QStringLiteral("x"), "ftp://127.0.0.1:2121/%2F/var/in/",
       "ftp://127.0.0.1:2121/%2F/var/in/x"},
      {QStringLiteral("/"), QStringLiteral("x"), "ftp://127.0.0.1:2121/%2F/", "ftp://127.0.0.1:2121/%2F/x"},
      // A folder part in the name joins the folder; a '/' is never encoded into a step.
      {QStringLiteral("in"), QStringLiteral("sub/x"), "ftp://127.0.0.1:2121/in/", "ftp://127.0.0.1:2121/in/sub/x"},
      {QStringLiteral("in"), QStringLiteral("/top/x"), "ftp://127.0.0.1:2121/in/", "ftp://127.0.0.1:2121/%2F/top/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FtpFolderUrl(server, c.folder), c.folderUrl) << c.folder.toStdString();
    EXPECT_EQ(FtpFileUrl(server, c.folder, c.name), c.fileUrl) << c.name.toStdString();
  }
}

}  // namespace
}  // namespace platform
