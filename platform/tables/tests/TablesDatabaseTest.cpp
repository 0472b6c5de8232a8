// Choosing the engine from a program's connection setting.

#include <gtest/gtest.h>

#include "platform/tables/Database.h"
#include "platform/tables/TableError.h"

namespace platform {
namespace {

TEST(TablesDatabase, EmptyConnectionMeansSqliteFilesInTheDataDirectory) {
  for (const QString& text : {QString(), QStringLiteral("  ")}) {
    const Database db = ChooseDatabase(text, "/data/dir");
    EXPECT_TRUE(db.IsSqlite());
    EXPECT_EQ(db.TableFile("Items"), "/data/dir/Items.db");
  }
}

TEST(TablesDatabase, PostgresUriGivesServerUserAndDatabase) {
  const struct {
    QString uri;
    QString host, user, dbName, options;
    int port;
  } cases[] = {
      {"postgresql://track@db.example:5433/fleet", "db.example", "track", "fleet", "", 5433},
      {"postgres://track@10.0.0.5/fleet", "10.0.0.5", "track", "fleet", "", 5432},
      {" postgresql://u@h/d?sslmode=require&application_name=viewer ", "h", "u", "d",
       "sslmode=require;application_name=viewer", 5432},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri.toStdString());
    const Database db = ChooseDatabase(c.uri, "/ignored");
    EXPECT_EQ(db.engine(), Database::Engine::Postgres);
    EXPECT_EQ(db.Host(), c.host);
    EXPECT_EQ(db.User(), c.user);
    EXPECT_EQ(db.DatabaseName(), c.dbName);
    EXPECT_EQ(db.Port(), c.port);
    EXPECT_EQ(db.Options(), c.options);
    EXPECT_TRUE(db.TableFile("Items").isEmpty());
  }
}

TEST(TablesDatabase, RefusesPasswordsAndOtherTexts) {
  for (const char* text : {"postgresql://track:secret@h/db", "postgresql://track@h/db?password=secret",
                           "mysql://track@h/db", "/var/lib/data", "postgresql://track@h/db?x=a;b"}) {
    SCOPED_TRACE(text);
    try {
      ChooseDatabase(QString::fromUtf8(text), "/data");
      ADD_FAILURE() << "accepted";
    } catch (const TableError& e) {
      EXPECT_FALSE(QString::fromUtf8(e.what()).contains("secret")) << "no password in messages: " << e.what();
    }
  }
}

}  // namespace
}  // namespace platform
