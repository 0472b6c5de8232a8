// OperatorDesk in the simulated world: the desk composed as the program
// composes it, under the offscreen platform, beside the real CoreQuillmar
// process with its simulated modems and units on one machine root. What the
// received-messages window shows is checked against what the core stored:
// every group of every stored unit message once and in order, across a
// restart of the core and the daily clearing at midnight; on the SQLite
// files, on PostgreSQL, and through the remote data server with the desk's
// restricted role. The run prints its figures: rows stored and shown per
// second and the latency from the row's commit to its line in the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <optional>

#include "core/config/CoreSettings.h"
#include "core/tables/SharedTables.h"
#include "core/text/DateTimeText.h"
#include "core/text/UnitMessage.h"
#include "desk/app/OperatorDeskProgram.h"
#include "desk/processing/protocol/GpsBlock.h"
#include "desk/shell/MessageLogForm.h"
#include "desk/shell/TimeBase.h"
#include "panel/codec/PasswordCodec.h"
#include "platform/map/MapModel.h"
#include "platform/prompt/ScriptedPrompter.h"
#include "platform/registry/Registry.h"
#include "platform/tables/tests/TestStore.h"
#include "tools/fixture-map/FixtureMap.h"
#include "tools/scenario/OperatorDeskRun.h"
#include "tools/scenario/Snapshot.h"
#include "tools/scenario/World.h"

namespace scenario {
namespace {

using platform::testing::Engine;
using platform::testing::TestStore;

enum class Mode { Sqlite, Postgres, Remote };

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  switch (info.param) {
    case Mode::Sqlite: return "Sqlite";
    case Mode::Postgres: return "Postgres";
    default: return "RemoteServer";
  }
}

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "desk_world_tests";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// One group of a stored unit message, as the window must show it.
struct Group {
  QDate date;
  QString phone;
  int cls;
  int type;
  QString payload;
  int row;  // index into the rows, in the order the desk meets them
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
  return values[i];
}

class DeskInTheWorld : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    App();
    if (GetParam() != Mode::Sqlite) store = std::make_unique<TestStore>(Engine::Postgres);
    if (store) {
      QUILLMAR_NEED_STORE(*store);
    }
    WorldOptions o;
    o.corePath = QStringLiteral(CORE_QUILLMAR_PATH);
    o.units = 4;
    o.channels = 2;
    // The day ends while the desk watches: midnight after kLeadSeconds.
    o.clockStart = QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)).addSecs(-kLeadSeconds);
    if (store) o.connection = store->Connection();
    world = std::make_unique<World>(o);
    QString error;
    ASSERT_TRUE(world->SetUp(&error)) << error.toStdString();
    // The daily clearing makes new empty tables: their row numbers start
    // again below the ones the desk has seen.
    {
      platform::Registry r(platform::RegistryHive::LocalMachine, world->Root());
      ASSERT_TRUE(r.OpenKey('\\' + core::ConfigKeyPath(), true));
      r.WriteInteger("Clear_Base", 2);
    }
    fixturemap::WriteFixtureMap(world->BinDir() + "/MAP");
    ASSERT_TRUE(PrepareOperatorDesk(world->Root(), &error)) << error.toStdString();
    if (GetParam() == Mode::Remote) {
      ASSERT_NO_FATAL_FAILURE(UseRemoteServer());
    }
    ASSERT_TRUE(world->StartCore(&error)) << error.toStdString();
  }
  void TearDown() override {
    if (world && world->CoreRunning()) world->StopCore(nullptr);
    world.reset();
  }

  // The desk of this root reaches the tables only through the server's
  // functions, as the role the server's SQL makes for desks.
  void UseRemoteServer() {
    const QString tag = QString::number(QRandomGenerator::global()->generate64(), 16);
    const QString deskRole = "desk_" + tag;
    QProcess psql;
    psql.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "desk_role=" + deskRole, "-v",
                        "owner_role=deskowner_" + tag, "-f", DESK_SERVER_SQL, store->Connection()});
    ASSERT_TRUE(psql.waitForFinished(60000));
    ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
    platform::Registry r(platform::RegistryHive::LocalMachine, world->Root());
    ASSERT_TRUE(r.OpenKey('\\' + core::ConfigKeyPath(), true));
    r.WriteInteger("Protocol", 2);
    r.WriteString("Servers", QStringLiteral("%1,%2").arg(store->db().Host()).arg(store->db().Port()));
    // The server serves a desk only the abonents whose passwords it knows.
    class NoStatus final : public panel::StatusSink {
     public:
      void ShowStatusMessage(const QString&) override {}
    } noStatus;
    const panel::PasswordCodec codec(noStatus);
    core::SharedTables tables(store->Connection());
    tables.OpenTables(world->DataDir());
    for (int i = 0; i < world->Fleet().size(); ++i) {
      ASSERT_TRUE(tables.UserTable().Locate("Phone", world->Fleet().unit(i).phone()));
      tables.UserTable().Edit({{"UserPassword", codec.EncodePassword(QStringLiteral("unit%1pw").arg(i))}});
    }
    tables.CloseTables();
    processing.remote.database = store->db().DatabaseName();
    processing.remote.user = deskRole;
    processing.remote.sslMode = "disable";  // the throw-away server has no certificate
  }

  // The network brings the next message of unit i to its modem.
  void Deliver(int count) {
    for (int k = 0; k < count; ++k) {
      const int i = delivered++ % world->Fleet().size();
      unitsim::Unit& unit = world->Fleet().unit(i);
      const QString text = unit.NextMessage(world->Now());
      const int port = 1 + i % 2;
      ASSERT_GE(world->Modem(port).call([&](modemsim::ModemSim* m) {
        return m->deliverSms(unit.phone(), text, world->Now());
      }), 0);
    }
  }

  // Rows of Receive now; -1 while the table cannot be read (the archive).
  int ReceiveRows() {
    const Snapshot s = ReadLiveTables(world->Tables(), {QStringLiteral("Receive")});
    if (!s.errors.isEmpty()) return -1;
    for (const Row& r : s.receive) {
      const QString key = Key(r);
      if (!committedAt.contains(key)) committedAt.insert(key, clock.elapsed());
    }
    return int(s.receive.size());
  }

  // Runs the events until `done`; meanwhile the Receive rows' first sight
  // and the window's lines are timed.
  bool RunUntil(const std::function<bool()>& done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    QElapsedTimer lastLook;
    lastLook.start();
    while (!done()) {
      if (deadline.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (lastLook.elapsed() >= 50) {
        ReceiveRows();
        LookAtWindow();
        lastLook.restart();
      }
      QThread::msleep(2);
    }
    return true;
  }
  void LookAtWindow() {
    if (!window) return;
    const int lines = window->MessagesMemo->document()->isEmpty() ? 0 : window->MessagesMemo->blockCount();
    while (int(shownAt.size()) < lines) shownAt.push_back(clock.elapsed());
  }
  QStringList Lines() const {
    const QString text = window->Text();
    return text.isEmpty() ? QStringList() : text.split('\n');
  }

  // A unit message of the fleet by its phone and text (which holds the
  // unit's sequence id).
  static QString Key(const Row& r) { return r["Phone"].toString() + ' ' + r["Message"].toString(); }

  // Every group of every stored row: the day that ended from its archive,
  // then today's live rows, each in the order of their row numbers.
  std::vector<Group> StoredGroups(QStringList* keys) {
    const Snapshot s = ReadSnapshot(world->Tables(), world->ArchiveDir());
    EXPECT_TRUE(s.errors.isEmpty()) << s.errors.join(" | ").toStdString();
    QList<Row> archived, live;
    for (const Row& r : s.receive) (r.source == "live" ? live : archived) << r;
    const auto byNumber = [](const Row& a, const Row& b) { return a["Nmbr"].toInt() < b["Nmbr"].toInt(); };
    std::stable_sort(archived.begin(), archived.end(), byNumber);
    std::stable_sort(live.begin(), live.end(), byNumber);
    const QList<Row> rows = archived + live;
    std::vector<Group> groups;
    for (int k = 0; k < rows.size(); ++k) {
      const Row& r = rows[k];
      keys->append(Key(r));
      const QStringList frames = core::SplitFrames(r["Message"].toString());
      for (qsizetype at = 0; at + 4 <= frames.size(); at += 4)
        groups.push_back({r["DateEvent"].toDate(), r["Phone"].toString(), frames[at + 1].toInt(),
                          frames[at + 2].toInt(), frames[at + 3], k});
    }
    return groups;
  }

  static constexpr int kLeadSeconds = 40;
  std::unique_ptr<TestStore> store;
  std::unique_ptr<World> world;
  desk::ProcessingOptions processing;
  platform::ScriptedPrompter prompter{[](const QString& why) { ADD_FAILURE() << why.toStdString(); }};
  desk::QtTimeBase timeBase;
  desk::MessageLogForm* window = nullptr;
  int delivered = 0;
  QElapsedTimer clock;
  QMap<QString, qint64> committedAt;  // "date#Nmbr" -> first seen in the table
  std::vector<qint64> shownAt;        // line index -> first seen in the window
};

TEST_P(DeskInTheWorld, EveryStoredMessageIsShownOnceInOrderAcrossARestartAndTheDailyClearing) {
  clock.start();
  desk::DeskEnvironment environment;
  environment.machineRoot = world->Root();
  environment.prompter = &prompter;
  environment.timeBase = &timeBase;
  QString error;
  const int code = desk::RunComposedDesk(std::move(environment), processing, [&](desk::DeskForms& forms) {
    window = forms.input;
    // The desk shows the rows that come once it watches: its data sets
    // open and its abonents subscribed, which takes it one more cycle (the
    // rows present at its first subscription are not new to it).
    EXPECT_TRUE(RunUntil([&] { return forms.main->DataConnected(); }, 20000)) << "the desk connects";
    const qint64 connected = clock.elapsed();
    RunUntil([&] { return clock.elapsed() - connected > 3000 + 1000; });
    // Before midnight, the core up.
    Deliver(8);
    EXPECT_TRUE(RunUntil([&] { return ReceiveRows() == 8; })) << "stored before the restart";
    // Stored while the core is away on the SIM, read at its next start.
    EXPECT_TRUE(world->StopCore(&error)) << error.toStdString();
    Deliver(4);
    EXPECT_TRUE(world->StartCore(&error)) << error.toStdString();
    EXPECT_TRUE(RunUntil([&] { return ReceiveRows() == 12; })) << "stored after the restart";
    // The day ends: the core archives it and clears the tables.
    const QDate yesterday = world->Now().date();
    const QString archive = world->ArchiveDir() + '/' + yesterday.toString("yyyyMMdd") + ".lzh";
    EXPECT_LT(world->Now().time(), QTime(23, 59, 59)) << "midnight came before the day's traffic ended";
    EXPECT_TRUE(RunUntil([&] { return QFile::exists(archive) && ReceiveRows() == 0; }, (kLeadSeconds + 30) * 1000))
        << "the daily clearing";
    Deliver(8);
    EXPECT_TRUE(RunUntil([&] { return ReceiveRows() == 8; })) << "stored after midnight";
    // Two polls of the desk more than what the last row needs.
    const qint64 last = clock.elapsed();
    RunUntil([&] { return clock.elapsed() - last > 2 * 3000 + 1000; });

    QStringList keys;
    const std::vector<Group> groups = StoredGroups(&keys);
    EXPECT_EQ(keys.size(), delivered) << "every unit message stored once";
    const QStringList lines = Lines();
    EXPECT_EQ(lines.size(), qsizetype(groups.size())) << lines.join('\n').toStdString();
    for (std::size_t i = 0; i < std::min(groups.size(), std::size_t(lines.size())); ++i) {
      const Group& g = groups[i];
      const QString& line = lines[qsizetype(i)];
      if (!line.startsWith(core::DateText(g.date) + ' ') || !line.contains(' ' + g.phone + "  ") ||
          !line.endsWith(g.payload)) {
        ADD_FAILURE() << "line " << i << " is " << line.toStdString() << "\n, the stored group "
                      << g.phone.toStdString() << " " << g.payload.toStdString();
        break;
      }
    }

    // The figures of the run: rows by the core and by the desk, and the
    // delay from a row's commit to its last line in the window.
    std::vector<double> latency;
    qint64 firstCommit = -1, lastCommit = 0, firstShown = -1, lastShown = 0;
    for (std::size_t i = 0; i < groups.size() && i < shownAt.size(); ++i) {
      const bool lastOfRow = i + 1 == groups.size() || groups[i + 1].row != groups[i].row;
      if (!lastOfRow) continue;
      const qint64 committed = committedAt.value(keys[groups[i].row], -1);
      if (committed < 0) continue;
      latency.push_back(double(shownAt[i] - committed) / 1000.0);
      if (firstCommit < 0) firstCommit = committed;
      lastCommit = std::max(lastCommit, committed);
      if (firstShown < 0) firstShown = shownAt[i];
      lastShown = std::max(lastShown, shownAt[i]);
    }
    EXPECT_FALSE(latency.empty()) << "no row reached the window";
    const double rows = double(keys.size());
    QTextStream(stdout) << QStringLiteral(
                               "desk figures (%1): %2 rows, stored %3/s by the core, shown %4/s by the desk; "
                               "commit to window p50 %5 s, p99 %6 s (the desk polls every 3 s: that is the bound)")
                               .arg(QString::fromStdString(ModeName({GetParam(), 0})))
                               .arg(keys.size())
                               .arg(rows / std::max(1.0, double(lastCommit - firstCommit) / 1000.0), 0, 'f', 2)
                               .arg(rows / std::max(1.0, double(lastShown - firstShown) / 1000.0), 0, 'f', 2)
                               .arg(Percentile(latency, 0.5), 0, 'f', 2)
                               .arg(Percentile(latency, 0.99), 0, 'f', 2)
                        << Qt::endl;
    EXPECT_LT(Percentile(latency, 0.99), 4.0);
    // Every point of every GPS block stored is a point on its unit's layer,
    // and the newest is where the unit simulator last put the unit.
    int points = 0;
    for (int i = 0; i < world->Fleet().size(); ++i) {
      const unitsim::Unit& unit = world->Fleet().unit(i);
      SCOPED_TRACE(unit.phone().toStdString());
      int expected = 0;
      for (const Group& g : groups)
        if (g.phone == unit.phone() && g.cls == unitsim::kGpsClass && g.type <= 1)
          expected += int(protocol::DecodeGpsBlock(g.payload, QTimeZone::utc()).points.size());
      const int handle = forms.main->FindAbonentLayer(unit.phone(), platform::map::ShapePoint);
      const platform::map::Shapefile* layer = forms.main->Map().GetObject(handle);
      if (!layer) {
        ADD_FAILURE() << "the unit has no point layer";
        continue;
      }
      EXPECT_EQ(layer->NumShapes(), expected) << "points on the map";
      points += layer->NumShapes();
      if (expected == 0 || unit.lastTrack().isEmpty()) continue;
      const std::optional<platform::map::MapPoint> last = layer->QuickPoint(layer->NumShapes() - 1, 0);
      if (!last) {
        ADD_FAILURE() << "the newest point cannot be read";
        continue;
      }
      EXPECT_NEAR(last->y, unit.lastTrack().last().latitude, 1e-5) << "the newest point's latitude";
      EXPECT_NEAR(last->x, unit.lastTrack().last().longitude, 1e-5) << "the newest point's longitude";
    }
    EXPECT_GT(points, 0) << "no unit's point reached the map";
    // The abonent window's double click: the map centres on that unit's
    // newest point (the desk centres by default).
    for (int i = 0; i < world->Fleet().size(); ++i) {
      const unitsim::Unit& unit = world->Fleet().unit(i);
      if (unit.lastTrack().isEmpty()) continue;
      forms.main->Map().SetExtents({0, 0, 1, 1});
      forms.main->CentreOnAbonent(unit.phone());
      const platform::map::MapBox view = forms.main->Map().Extents();
      EXPECT_NEAR((view.xMin + view.xMax) / 2, unit.lastTrack().last().longitude, 1e-3) << unit.phone().toStdString();
      EXPECT_NEAR((view.yMin + view.yMax) / 2, unit.lastTrack().last().latitude, 1e-3) << unit.phone().toStdString();
      break;
    }
    QTextStream(stdout) << QStringLiteral("desk figures (%1): %2 points on the map")
                               .arg(QString::fromStdString(ModeName({GetParam(), 0})))
                               .arg(points)
                        << Qt::endl;

    // The operator closes the desk and keeps the core running (a local desk
    // asks).
    if (GetParam() != Mode::Remote) prompter.AnswerYesNo(false, QStringLiteral("Остановить ядро системы ?"));
    forms.main->close();
    return 0;
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, DeskInTheWorld, ::testing::Values(Mode::Sqlite, Mode::Postgres, Mode::Remote),
                         ModeName);

}  // namespace
}  // namespace scenario
