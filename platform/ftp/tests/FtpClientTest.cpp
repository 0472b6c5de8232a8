#include "platform/ftp/tests/FtpTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace platform::ftptests {
namespace {

using FtpClientTest = FtpClientFixture;

TEST_F(FtpClientTest, ConnectLogsInAndOpensTheSession) {
  startServer();
  const FtpResult r = connectClient();
  ASSERT_TRUE(r.ok()) << r.text.toStdString();
  EXPECT_EQ(r.request, FtpRequest::Connect);
  EXPECT_EQ(r.replyCode, 257);  // libcurl asks PWD right after the login
  EXPECT_TRUE(client.isConnected());
  EXPECT_EQ(rec.opened, 1);
  EXPECT_EQ(rec.failed, 0);
  EXPECT_EQ(server->events(QStringLiteral("LOGIN tester")).size(), 1);
}

TEST_F(FtpClientTest, ListsNamesOneByOneAndAsAList) {
  startServer();
  ASSERT_TRUE(server->mkdir(QStringLiteral("empty")));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/a b  c.dat"), "1"));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/plain.dat"), "2"));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/файл.txt"), "3"));
  ASSERT_TRUE(server->mkdir(QStringLiteral("in/sub")));
  // Enough names that the listing arrives in several chunks, lines cut anywhere.
  QStringList many;
  for (int i = 0; i < 2000; ++i) {
    many << QStringLiteral("file-%1.dat").arg(i);
    ASSERT_TRUE(server->writeFile(QStringLiteral("many/") + many.last(), "x"));
  }
  ASSERT_TRUE(connectClient().ok());

  struct Case {
    QString folder;
    QStringList expected;
  };
  const Case cases[] = {
      {QStringLiteral("empty"), {}},
      {QStringLiteral("/in"), {"a b  c.dat", "plain.dat", "sub", "файл.txt"}},
      {QStringLiteral("/many"), many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    ASSERT_TRUE(client.waitFor(client.changeDir(c.folder)).ok());
    rec.lines.clear();
    const FtpResult r = client.waitFor(client.listNames());
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    QStringList names = r.names;
    names.sort();
    QStringList expected = c.expected;
    expected.sort();
    EXPECT_EQ(names, expected);
    EXPECT_EQ(rec.lines, r.names);  // each line came as a signal, in order, before the result
  }
}

TEST_F(FtpClientTest, ChangeDirFollowsCwdAndAFailedOneKeepsTheFolder) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/one/x.dat"), "1"));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/y.dat"), "2"));
  ASSERT_TRUE(connectClient().ok());

  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("one"))).ok());  // relative: in/one
  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"x.dat"});

  const FtpResult missing = client.waitFor(client.changeDir(QStringLiteral("nowhere")));
  EXPECT_EQ(missing.error, FtpError::Refused);
  EXPECT_EQ(missing.replyCode, 550);
  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"x.dat"});

  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("/in"))).ok());  // absolute
  QStringList names = client.waitFor(client.listNames()).names;
  names.sort();
  EXPECT_EQ(names, (QStringList{"one", "y.dat"}));
  EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, SizeGivesTheRemoteSizeOrTheRefusal) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/300.dat"), QByteArray(300, 'a')));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/empty.dat"), QByteArray()));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/with space.dat"), QByteArray(7, 'b')));
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());

  struct Case {
    QString name;
    qint64 size;  // -1: refused
  };
  const Case cases[] = {{QStringLiteral("300.dat"), 300},
                        {QStringLiteral("empty.dat"), 0},
                        {QStringLiteral("with space.dat"), 7},
                        {QStringLiteral("missing.dat"), -1}};
  for (const Case& c : cases) {
    const FtpResult r = client.waitFor(client.size(c.name));
    EXPECT_EQ(r.request, FtpRequest::Size);
    if (c.size >= 0) {
      EXPECT_TRUE(r.ok()) << r.text.toStdString();
      EXPECT_EQ(r.size, c.size) << c.name.toStdString();
    } else {
      EXPECT_EQ(r.error, FtpError::Refused) << r.text.toStdString();
      EXPECT_EQ(r.replyCode, 550);
    }
  }
  EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, RetrieveWritesTheExactBytes) {
  startServer();
  const QByteArray content = BinaryContent(300 * 1024);
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/big.bin"), content));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/empty.dat"), QByteArray()));
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());

  // A stale local copy is replaced, not appended to.
  ASSERT_TRUE(WriteAll(localPath("big.bin"), "stale bytes"));
  const FtpResult big = client.waitFor(client.retrieve(QStringLiteral("big.bin"), localPath("big.bin")));
  ASSERT_TRUE(big.ok()) << big.text.toStdString();
  EXPECT_EQ(big.bytes, content.size());
  EXPECT_EQ(big.size, content.size());
  EXPECT_TRUE(ReadAll(localPath("big.bin")) == content);

  const FtpResult empty = client.waitFor(client.retrieve(QStringLiteral("empty.dat"), localPath("empty.dat")));
  ASSERT_TRUE(empty.ok()) << empty.text.toStdString();
  EXPECT_TRUE(QFileInfo::exists(localPath("empty.dat")));
  EXPECT_EQ(QFileInfo(localPath("empty.dat")).size(), 0);

  // A refused RETR leaves no local file behind.
  const FtpResult missing = client.waitFor(client.retrieve(QStringLiteral("missing.dat"), localPath("missing.dat")));
  EXPECT_EQ(missing.error, FtpError::Refused) << missing.text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(localPath("missing.dat")));

  // A local file that cannot be written is the client's failure, not the server's.
  const FtpResult unwritable = client.waitFor(
      client.retrieve(QStringLiteral("big.bin"), localPath("no/such/folder/big.bin")));
  EXPECT_EQ(unwritable.error, FtpError::LocalFile) << unwritable.text.toStdString();
  EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, ResumeAppendsFromTheLocalSize) {
  startServer();
  const QByteArray remote = BinaryContent(300);
  ASSERT_TRUE(connectClient().ok());

  struct Case {
    const char* label;
    int local;  // bytes of the remote file already local; -1: no local file
  };
  const Case cases[] = {
      {"no local file", -1}, {"one byte", 1}, {"a third (the remote file grew since)", 100},
      {"all but one", 299},  {"complete", 300},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString name = QStringLiteral("f%1.dat").arg(n++);
    ASSERT_TRUE(server->writeFile(name, remote));
    if (c.local >= 0) {
      ASSERT_TRUE(WriteAll(localPath(name), remote.left(c.local)));
    }
    const FtpResult r = client.waitFor(client.resume(name, localPath(name)));
    ASSERT_TRUE(r.ok()) << r.text.toStdString();
    EXPECT_EQ(r.request, FtpRequest::Resume);
    EXPECT_EQ(r.bytes, 300 - std::max(c.local, 0));
    EXPECT_TRUE(ReadAll(localPath(name)) == remote);
    if (c.local > 0 && c.local < 300) {
      EXPECT_EQ(server->events(QStringLiteral("CMD REST %1").arg(c.local)).size(), 1);
    }
  }

  // A local copy longer than the remote file cannot be resumed, and stays as it is.
  ASSERT_TRUE(server->writeFile(QStringLiteral("short.dat"), remote.left(10)));
  ASSERT_TRUE(WriteAll(localPath("short.dat"), remote.left(20)));
  const FtpResult longer = client.waitFor(client.resume(QStringLiteral("short.dat"), localPath("short.dat")));
  EXPECT_EQ(longer.error, FtpError::LocalFile) << longer.text.toStdString();
  EXPECT_TRUE(ReadAll(localPath("short.dat")) == remote.left(20));
  EXPECT_TRUE(client.isConnected());
}

TEST_F(FtpClientTest, DeleteRemovesTheRemoteFile) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/gone soon.dat"), "x"));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/stays.dat"), "y"));
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());

  const FtpResult r = client.waitFor(client.remove(QStringLiteral("gone soon.dat")));
  ASSERT_TRUE(r.ok()) << r.text.toStdString();
  EXPECT_EQ(r.replyCode, 250);
  EXPECT_FALSE(server->exists(QStringLiteral("in/gone soon.dat")));
  EXPECT_TRUE(server->exists(QStringLiteral("in/stays.dat")));

  const FtpResult again = client.waitFor(client.remove(QStringLiteral("gone soon.dat")));
  EXPECT_EQ(again.error, FtpError::Refused);
  EXPECT_EQ(again.replyCode, 550);
  EXPECT_EQ(client.waitFor(client.listNames()).names, QStringList{"stays.dat"});
}

// A polling client's whole cycle, twice, on one control connection and one login.
TEST_F(FtpClientTest, OneControlConnectionServesEveryRequest) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/a.dat"), BinaryContent(500)));
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/b.dat"), BinaryContent(700)));
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());
  const auto cwds = server->events(QStringLiteral("CMD CWD")).size();
  for (int cycle = 0; cycle < 2; ++cycle) {
    const FtpResult list = client.waitFor(client.listNames());
    ASSERT_TRUE(list.ok()) << list.text.toStdString();
    for (const QString& name : list.names) {
      ASSERT_TRUE(client.waitFor(client.size(name)).ok());
      if (cycle == 0) {
        ASSERT_TRUE(WriteAll(localPath(name), BinaryContent(100)));
        ASSERT_TRUE(client.waitFor(client.resume(name, localPath(name))).ok());
      } else {
        ASSERT_TRUE(client.waitFor(client.retrieve(name, localPath(name))).ok());
        ASSERT_TRUE(client.waitFor(client.remove(name)).ok());
      }
    }
  }
  EXPECT_TRUE(client.waitFor(client.listNames()).names.isEmpty());
  EXPECT_EQ(server->connectionCount(), 1);
  EXPECT_EQ(server->loginCount(), 1);
  EXPECT_EQ(server->connectionsThatSent(QStringLiteral("RETR")), 1);
  EXPECT_EQ(server->connectionsThatSent(QStringLiteral("DELE")), 1);
  // The folder is entered once, not once per request.
  EXPECT_EQ(server->events(QStringLiteral("CMD CWD")).size(), cwds);
  EXPECT_EQ(rec.closed, 0);
}

TEST_F(FtpClientTest, QuitSendsQuitAndEndsTheSession) {
  startServer();
  ASSERT_TRUE(connectClient().ok());
  const FtpResult r = client.waitFor(client.quit());
  EXPECT_TRUE(r.ok()) << r.text.toStdString();
  EXPECT_FALSE(client.isConnected());
  EXPECT_TRUE(SpinUntil([&] { return !server->events(QStringLiteral("DISCONNECT")).isEmpty(); }));
  EXPECT_EQ(server->events(QStringLiteral("CMD QUIT")).size(), 1);
  EXPECT_EQ(rec.closed, 0);  // asked for, so not a lost session

  const FtpResult after = client.waitFor(client.listNames());
  EXPECT_EQ(after.error, FtpError::NotConnected);

  // A new connect opens a new session.
  ASSERT_TRUE(connectClient().ok());
  EXPECT_EQ(server->loginCount(), 2);
}

TEST_F(FtpClientTest, RequestsAreAnsweredInOrderAndLateWaitsFindTheirResult) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("x.dat"), "12345"));
  const auto connectId = client.connectToServer();
  const auto sizeId = client.size(QStringLiteral("x.dat"));
  const auto listId = client.listNames();
  EXPECT_EQ(client.pendingRequests(), 3);
  EXPECT_EQ(client.waitFor(listId).names, QStringList{"x.dat"});
  EXPECT_TRUE(client.waitFor(connectId).ok());
  EXPECT_EQ(client.waitFor(sizeId).size, 5);
  EXPECT_EQ(client.pendingRequests(), 0);
  QStringList done = rec.events.filter(QStringLiteral("done "));
  ASSERT_EQ(done.size(), 3);
  EXPECT_TRUE(done[0].startsWith(QStringLiteral("done %1 connect").arg(connectId)));
  EXPECT_TRUE(done[1].startsWith(QStringLiteral("done %1 size").arg(sizeId)));
  EXPECT_TRUE(done[2].startsWith(QStringLiteral("done %1 list").arg(listId)));
}

// In active mode the server opens the data connections; the rest is the same.
TEST_F(FtpClientTest, ActiveDataConnectionsListAndRetrieve) {
  startServer();
  const QByteArray content = BinaryContent(50 * 1024);
  ASSERT_TRUE(server->writeFile(QStringLiteral("in/a.dat"), content));
  FtpSettings s = client.settings();
  s.dataMode = FtpDataMode::Active;
  client.setSettings(s);
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.changeDir(QStringLiteral("in"))).ok());
  const FtpResult list = client.waitFor(client.listNames());
  ASSERT_TRUE(list.ok()) << list.text.toStdString();
  EXPECT_EQ(list.names, QStringList{"a.dat"});
  const FtpResult get = client.waitFor(client.retrieve(QStringLiteral("a.dat"), localPath("a.dat")));
  ASSERT_TRUE(get.ok()) << get.text.toStdString();
  EXPECT_TRUE(ReadAll(localPath("a.dat")) == content);
  EXPECT_FALSE(server->events(QStringLiteral("CMD EPRT")).isEmpty() &&
               server->events(QStringLiteral("CMD PORT")).isEmpty());
  EXPECT_TRUE(server->events(QStringLiteral("CMD EPSV")).isEmpty());
  EXPECT_TRUE(server->events(QStringLiteral("CMD PASV")).isEmpty());
}

TEST_F(FtpClientTest, WaitingKeepsTheOwnersEventLoopRunning) {
  startServer();
  ASSERT_TRUE(server->writeFile(QStringLiteral("big.bin"), BinaryContent(4 * 1024 * 1024)));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(connectClient().ok());
  ASSERT_TRUE(client.waitFor(client.retrieve(QStringLiteral("big.bin"), localPath("big.bin"))).ok());
  // Timers of the owner's thread fired while it waited.
  EXPECT_GE(ticks, 1);
  EXPECT_GE(ticks, static_cast<int>(clock.elapsed() / 5 / 4));
}

}  // namespace
}  // namespace platform::ftptests
