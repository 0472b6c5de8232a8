// The line parser end to end: a simulated modem on a pseudo-terminal hands
// over messages, reports and calls; the rows are checked in the real tables,
// the modem's storage and its command record show what was read and deleted.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

#include "core/sending/SmsSender.h"
#include "core/tables/CodedValues.h"
#include "core/channels/tests/ChannelFixture.h"

namespace core::testing {
namespace {

constexpr int kN = 1;
const QString kKnown = QStringLiteral("+380501234567");
const QString kKnownImsi = QStringLiteral("250991234567890");
const QString kStranger = QStringLiteral("+380509999999");
const QString kUnitMessage = QStringLiteral("#1#04#00#55");

class LineParserEndToEnd : public ChannelFixture {
 protected:
  void SetUp() override {
    ChannelFixture::SetUp();
    Service().Tables().UserTable().Append({{"Phone", kKnown}, {"IMSI", kKnownImsi}});
  }
  // CMD_CMGF 1 PDU / 2 text; CMD_CNMI 1 +CMTI and +CDS, 3 +CMT and +CDS.
  void Open(int cmgf, int cnmi, std::map<QString, KeyValue> more = {}) {
    more["CMD_CMGF"] = cmgf;
    more["CMD_CNMI"] = cnmi;
    OpenInitialised(kN, std::move(more));
  }
  modemsim::ModemSimThread& Sim() { return *sims.at(kN); }

  QList<QVariantMap> Rows(platform::Table& t) {
    QList<QVariantMap> rows;
    for (t.First(); !t.Eof(); t.Next()) rows.append(t.Row());
    return rows;
  }
  QList<QVariantMap> Received() { return Rows(Service().Tables().ReceiveTable()); }
  bool LogHas(const QString& message, const QString& other = QString()) {
    for (const LogLine& l : Log())
      if (l.message == message && (other.isNull() || l.other == other)) return true;
    return false;
  }
  int StoredOnModem() {
    return int(Sim().call([](modemsim::ModemSim* m) { return m->storage(); }).size());
  }
};

// Rows another program can see in Receive, counted on a connection of the
// calling thread's own.
int CommittedReceiveRows(const QString& file) {
  int rows = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek_receive");
    db.setDatabaseName(file);
    QSqlQuery q(db);
    if (db.open() && q.exec("SELECT count(*) FROM \"Receive\"") && q.next()) rows = q.value(0).toInt();
  }
  QSqlDatabase::removeDatabase("peek_receive");
  return rows;
}

TEST_F(LineParserEndToEnd, AnnouncedTextMessagesStoredOrDroppedThenDeleted) {
  Open(2, 1);
  // What another program sees at the moment the modem is told to delete.
  const QString receiveFile = Service().Tables().ReceiveTable().database().TableFile("Receive");
  std::atomic<int> committedAtDelete{-1};
  const QMetaObject::Connection watch = Sim().call([&](modemsim::ModemSim* m) {
    return QObject::connect(m, &modemsim::ModemSim::commandReceived, m, [&, receiveFile](const QString& line) {
      if (line.startsWith("AT+CMGD") && committedAtDelete < 0) committedAtDelete = CommittedReceiveRows(receiveFile);
    });
  });
  const int index = Sim().call([](modemsim::ModemSim* m) { return m->deliverSms(kKnown, kUnitMessage); });
  ASSERT_GT(index, 0);
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem() == 0; }));
  // Deleted only after the row was committed: both happen in the main thread, in this order.
  const QList<QVariantMap> rows = Received();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["Phone"].toString(), kKnown);
  EXPECT_EQ(rows[0]["IMSI"].toString(), kKnownImsi);
  EXPECT_EQ(rows[0]["Message"].toString(), kUnitMessage);
  EXPECT_EQ(rows[0]["Other"].toString(), "SMS CANNEL");
  EXPECT_EQ(rows[0]["Port"].toInt(), kN);
  EXPECT_EQ(rows[0]["ClassMessage"].toInt(), mcGps);
  const QStringList commands = Commands(kN);
  const qsizetype read = commands.indexOf(QString("AT+CMGR=%1").arg(index));
  const qsizetype del = commands.indexOf(QString("AT+CMGD=%1").arg(index));
  ASSERT_GE(read, 0);
  EXPECT_GT(del, read);
  EXPECT_EQ(committedAtDelete.load(), 1) << "the modem's copy goes only after the row is committed";
  Sim().call([&](modemsim::ModemSim*) { QObject::disconnect(watch); });
  EXPECT_TRUE(LogHas("Получено SMS сообщение...", "CMTI,TEXT"));

  ClearLog();
  Sim().call([](modemsim::ModemSim* m) { m->deliverSms(kStranger, "hello"); });
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Удаление принятого сообщения"); }));
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem() == 0; }));
  EXPECT_TRUE(LogHas("Принятое сообщение удалено без занесения в базу...",
                     "Отправитель " + kStranger + " не зарегистрирован в системе... Текст сообщения : hello"));
  EXPECT_EQ(Received().size(), 1);
}

// A read whose answer never came (the modem was silent to it, then the
// channel was closed and reopened) is not paired with the next answer: the
// message read then is deleted by its own index.
TEST_F(LineParserEndToEnd, ReadLeftOpenBeforeReopeningIsNotPairedWithANewAnswer) {
  Open(2, 1);
  Sim().call([](modemsim::ModemSim* m) { m->setSilent(true); });
  Channels().LineParser().ModemLineReceived(kN, u"+CMTI: \"SM\",9");
  ASSERT_TRUE(WaitUntil([&] { return Commands(kN).contains("AT+CMGR=9"); }));
  EXPECT_EQ(Channels().LineParser().PendingReads(kN), 1u);
  Channels().CloseChannel(kN);
  Sim().call([](modemsim::ModemSim* m) { m->setSilent(false); });
  Tick();
  ASSERT_TRUE(Channels().IsOpen(kN));
  ClearCommands(kN);
  const int index = Sim().call([](modemsim::ModemSim* m) { return m->deliverSms(kKnown, kUnitMessage); });
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem() == 0; }));
  EXPECT_TRUE(Commands(kN).contains(QString("AT+CMGD=%1").arg(index)));
  EXPECT_FALSE(Commands(kN).contains("AT+CMGD=9"));
  EXPECT_EQ(Received().size(), 1);
}

// A read refused by the modem (ERROR, or +CMS ERROR: 321 with verbose
// errors) is given up at its error, not after the read's time-out: the read
// behind it goes out and its answer is taken for its own index.
TEST_F(LineParserEndToEnd, ReadRefusedWithAnErrorIsGivenUpAtOnce) {
  struct Case {
    const char* name;
    int cmee;
  };
  for (const Case& c : {Case{"ERROR", 0}, Case{"+CMS ERROR: 321", 2}}) {
    SCOPED_TRACE(c.name);
    Open(2, 1, {{"CMD_CMEE", c.cmee}});
    Service().Tables().ReceiveTable().Empty();
    PortMessage& m = Channels().Channel(kN).port_message;
    m.ClearResults();
    Channels().LineParser().ModemLineReceived(kN, u"+CMTI: \"SM\",9");
    ASSERT_TRUE(WaitUntil([&] { return m.Error.load(); }));
    // Told in the same line as the flag: nothing waits for an answer to 9.
    EXPECT_EQ(Channels().LineParser().PendingReads(kN), 0u);
    EXPECT_EQ(Channels().Engine().UnansweredCount(kN), 0u);
    const int index = Sim().call([](modemsim::ModemSim* s) { return s->deliverSms(kKnown, kUnitMessage); });
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1 && StoredOnModem() == 0; }));
    EXPECT_TRUE(Commands(kN).contains(QString("AT+CMGD=%1").arg(index)));
    EXPECT_FALSE(Commands(kN).contains("AT+CMGD=9"));
    Channels().CloseChannel(kN);
  }
}

// A message announced while the modem is sending (after CTRL-Z, before the
// send's +CMGS and OK) is read only after the send's final result: its
// AT+CMGR cannot go to a modem busy with the send, nor take the send's OK.
TEST_F(LineParserEndToEnd, MessageAnnouncedWhileTheModemSendsIsReadAfterTheSendsResult) {
  constexpr int kAnswerDelayMs = 300;
  Open(2, 1);
  std::atomic<qint64> sentAt{0}, readAt{0};
  const auto connections = Sim().call([&](modemsim::ModemSim* m) {
    m->setResponseDelay(kAnswerDelayMs);  // +CMGS and OK come late, the +CMTI at once
    return std::pair{QObject::connect(m, &modemsim::ModemSim::smsSent, m,
                                      [&, m] {
                                        sentAt = QDateTime::currentMSecsSinceEpoch();
                                        m->deliverSms(kKnown, kUnitMessage);
                                      }),
                     QObject::connect(m, &modemsim::ModemSim::commandReceived, m, [&](const QString& line) {
                       if (line.startsWith("AT+CMGR") && readAt == 0) readAt = QDateTime::currentMSecsSinceEpoch();
                     })};
  });
  EXPECT_TRUE(sending::SmsSender::Of(Service(), Channels()).SendSms(kStranger, "#1#02#00", kN));
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1 && StoredOnModem() == 0; }));
  Sim().call([&](modemsim::ModemSim* m) {
    QObject::disconnect(connections.first);
    QObject::disconnect(connections.second);
    m->setResponseDelay(0);
  });
  ASSERT_GT(sentAt.load(), 0);
  ASSERT_GT(readAt.load(), 0);
  EXPECT_GE(readAt - sentAt, kAnswerDelayMs - 20) << "AT+CMGR written while the modem was sending";
  EXPECT_EQ(Received()[0]["Message"].toString(), kUnitMessage);
}

// A message announced while an SMS dialogue waits for its ">" is read after
// the dialogue: nothing is written into the open AT+CMGS.
TEST_F(LineParserEndToEnd, MessageAnnouncedWhileAnSmsWaitsForItsPromptIsReadAfterTheSend) {
  const QString sms = QStringLiteral("#1#02#00#1,525");
  for (const int cmgf : {2, 1}) {
    SCOPED_TRACE(cmgf == 1 ? "PDU" : "text");
    Open(cmgf, 1);
    Service().Tables().ReceiveTable().Empty();
    Sim().call([](modemsim::ModemSim* m) {
      m->clearRecords();
      m->setResponseDelay(150);  // the ">" comes late; the +CMTI does not wait
    });
    QTimer::singleShot(30, [this] { Sim().call([](modemsim::ModemSim* m) { m->deliverSms(kKnown, kUnitMessage); }); });
    EXPECT_TRUE(sending::SmsSender::Of(Service(), Channels()).SendSms(kStranger, sms, kN));
    Sim().call([](modemsim::ModemSim* m) { m->setResponseDelay(0); });
    auto sent = [this] { return Sim().call([](modemsim::ModemSim* m) { return m->sentMessages(); }); };
    ASSERT_TRUE(WaitUntil([&] { return !sent().isEmpty(); }));
    ASSERT_EQ(sent().size(), 1);
    EXPECT_EQ(sent()[0].text, sms);
    EXPECT_EQ(sent()[0].destination, kStranger);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1 && StoredOnModem() == 0; }));
    EXPECT_EQ(Received()[0]["Message"].toString(), kUnitMessage);
    const QStringList commands = Commands(kN);
    const qsizetype send = commands.indexOf(QRegularExpression("AT\\+CMGS=.*"));
    const qsizetype read = commands.indexOf(QRegularExpression("AT\\+CMGR=.*"));
    ASSERT_GE(send, 0) << commands.join('|').toStdString();
    EXPECT_GT(read, send) << commands.join('|').toStdString();
    Channels().CloseChannel(kN);
  }
}

// While Log and Receive are write-locked (TABLE_LOCK) the stored rows sit in
// the lock's transaction: the messages are read, but none leaves the modem
// before the unlock commits them.
TEST_F(LineParserEndToEnd, MessagesStoredUnderTheWriteLockAreDeletedOnlyAfterTheUnlock) {
  Open(2, 1, {{"Delete_SMS", 1}});
  SharedTables& tables = Service().Tables();
  tables.LogTable().Lock();
  tables.ReceiveTable().Lock();
  Sim().call([](modemsim::ModemSim* m) {
    for (int i = 1; i <= 4; ++i) m->deliverSms(kKnown, QString("#1#04#00#%1").arg(i));
  });
  // The reads go on: the four rows are in the lock's transaction.
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 4; })) << Commands(kN).join('|').toStdString();
  WaitUntil([] { return false; }, 300);
  EXPECT_FALSE(Commands(kN).join('|').contains("AT+CMGD")) << Commands(kN).join('|').toStdString();
  EXPECT_EQ(StoredOnModem(), 4);
  EXPECT_EQ(CommittedReceiveRows(tables.ReceiveTable().database().TableFile("Receive")), 0);

  tables.LogTable().Unlock();
  tables.ReceiveTable().Unlock();
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem() == 0; })) << Commands(kN).join('|').toStdString();
  EXPECT_EQ(Received().size(), 4);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Commands(kN).count(QString("AT+CMGD=%1").arg(i)), 1);
}

// Without Delete_SMS the listed messages stay on the SIM; every listing
// brings them again (a reopened port, a restarted service), and none is
// stored twice.
TEST_F(LineParserEndToEnd, MessagesKeptOnTheSimAreStoredOnceAcrossReopeningsAndRestarts) {
  for (const int cmgf : {1, 2}) {
    SCOPED_TRACE(cmgf == 1 ? "PDU" : "text");
    PlugModem(kN);
    Sim().call([](modemsim::ModemSim* m) {
      for (int i = 1; i <= 3; ++i) m->deliverSms(kKnown, QString("#1#04#00#%1").arg(i));
    });
    Open(cmgf, 1);
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == 3; }));
    Channels().CloseChannel(kN);
    Tick();
    ASSERT_TRUE(Channels().IsOpen(kN));
    service.reset();
    Open(cmgf, 1);
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Received().size(), 3);
    EXPECT_EQ(StoredOnModem(), 3);
    // A new message in a slot of its own is stored as usual.
    Sim().call([](modemsim::ModemSim* m) { m->deliverSms(kKnown, "#1#04#00#4"); });
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == 4; }));
    Channels().CloseChannel(kN);
    Service().Tables().ReceiveTable().Empty();
    sims.clear();
  }
}

// More announcements at once than the reads keep: the rest are not lost,
// the storage is listed once the queue is through.
TEST_F(LineParserEndToEnd, BurstOfAnnouncementsBeyondTheReadQueueIsListed) {
  constexpr int kBurst = 120;
  PlugModem(kN, kBurst + 10);
  Open(2, 1, {{"Delete_SMS", 1}});
  Sim().call([](modemsim::ModemSim* m) {
    for (int i = 1; i <= kBurst; ++i) m->deliverSms(kKnown, QString("#1#04#00#%1").arg(i));
  });
  ASSERT_TRUE(WaitUntil([&] { return StoredOnModem() == 0; }, 30000)) << StoredOnModem();
  WaitUntil([] { return false; }, 300);
  QStringList messages;
  for (const QVariantMap& row : Received()) messages << row["Message"].toString();
  EXPECT_EQ(messages.size(), kBurst);
  messages.removeDuplicates();
  EXPECT_EQ(messages.size(), kBurst) << "each stored once";
  EXPECT_EQ(Commands(kN).count("AT+CMGL=\"ALL\""), 1);
  int overflowRows = 0;
  for (const LogLine& l : Log())
    overflowRows += l.type == 1 && l.message == "Очередь чтения сообщений переполнена, память модема будет прочитана целиком";
  EXPECT_EQ(overflowRows, 1);
}

TEST_F(LineParserEndToEnd, ClosedReceiveTableLeavesTheMessageOnTheModem) {
  Open(2, 1);
  Service().Tables().ReceiveTable().Close();
  Sim().call([](modemsim::ModemSim* m) { m->deliverSms(kKnown, kUnitMessage); });
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Таблица принятых сообщений не активна"); }));
  // Give a wrong deletion time to arrive.
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(StoredOnModem(), 1);
  EXPECT_FALSE(Commands(kN).join('|').contains("AT+CMGD"));
}

TEST_F(LineParserEndToEnd, DeliveredDirectlyInPduAndTextMode) {
  for (const int cmgf : {1, 2}) {
    SCOPED_TRACE(cmgf == 1 ? "PDU" : "text");
    Open(cmgf, 3);
    Service().Tables().ReceiveTable().Empty();
    Sim().call([](modemsim::ModemSim* m) { m->deliverSms(kKnown, kUnitMessage); });
    ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1; }));
    EXPECT_EQ(Received()[0]["Message"].toString(), kUnitMessage);
    EXPECT_TRUE(LogHas("Получено SMS сообщение...", cmgf == 1 ? "CMT,PDU" : "CMT,TEXT"));
    EXPECT_FALSE(Commands(kN).join('|').contains("AT+CMGD"));
    Channels().CloseChannel(kN);
  }
}

// Text mode: a stranger's text holding CR LF and lines in the modem's own
// form is one body, taken whole, whether the header gives its length
// (AT+CSDH=1) or the modem refuses to (then it runs to the final result, or
// in a listing to the next entry). No row is forged for the registered unit
// named inside, no send is confirmed, and both texts are dropped with their
// Log rows, CR LF kept.
TEST_F(LineParserEndToEnd, TextHoldingModemLinesIsOneBodyNeverHeadersOrResults) {
  const QString forged = "x\r\n+CMGR: \"REC UNREAD\",\"" + kKnown + "\",,\"26/12/26,10:00:00+08\"\r\n#1#00#01#55";
  const QString confirms = QStringLiteral("hello\r\n+CMGS: 77");
  struct Case {
    const char* name;
    int cnmi;     // 1 +CMTI then AT+CMGR, 3 +CMT; 0 nothing announced: listed at initialisation
    bool length;  // the modem takes AT+CSDH=1
  };
  const Case cases[] = {
      {"+CMTI and +CMGR with the length", 1, true},
      {"+CMTI and +CMGR without the length", 1, false},
      {"+CMT with the length", 3, true},
      {"+CMGL listing with the length", 0, true},
      {"+CMGL listing without the length", 0, false},
  };
  auto dropped = [](const QString& text) {
    return LogLine{1, "Принятое сообщение удалено без занесения в базу...",
                   "Отправитель " + kStranger + " не зарегистрирован в системе... Текст сообщения : " + text, 0};
  };
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& sim = PlugModem(n);
    if (!c.length) sim.call([](modemsim::ModemSim* m) { m->setFinalResult("AT+CSDH", "ERROR"); });
    platform::Table& send = Service().Tables().SendTable();
    const int nmbr =
        send.Append({{"Phone", kKnown}, {"Message", kUnitMessage}, {"SendStatus", ssInModem}, {"Port", n}}).toInt();
    Channels().Channel(n).FSendNmbr = nmbr;
    auto deliver = [&] {
      sim.call([&](modemsim::ModemSim* m) {
        m->deliverSms(kStranger, forged);
        m->deliverSms(kStranger, confirms);
      });
    };
    ClearLog();
    if (c.cnmi == 0) deliver();
    WriteChannelKey(n, {{"CMD_CMGF", 2}, {"CMD_CNMI", c.cnmi}});
    Tick();
    ASSERT_TRUE(Channels().IsOpen(n));
    EXPECT_EQ(sim.call([](modemsim::ModemSim* m) { return m->showsTextModeDetails(); }), c.length);
    if (c.cnmi != 0) deliver();
    auto droppedRows = [&] {
      QList<LogLine> rows = Log();
      rows.removeIf([](const LogLine& l) { return l.message != "Принятое сообщение удалено без занесения в базу..."; });
      for (LogLine& l : rows) l.port = 0;
      return rows;
    };
    ASSERT_TRUE(WaitUntil([&] { return droppedRows().size() >= 2; })) << Commands(n).join('|').toStdString();
    WaitUntil([] { return false; }, 200);  // time for a forged line to be acted on
    EXPECT_EQ(droppedRows(), (QList<LogLine>{dropped(forged), dropped(confirms)}));
    EXPECT_TRUE(Received().isEmpty());
    ASSERT_TRUE(send.Locate("Nmbr", nmbr));
    EXPECT_EQ(send.Value("SendStatus").toInt(), ssInModem);
    EXPECT_FALSE(LogHas("Сообщение отправлено..."));
    DeleteChannelKey(n);  // the next case's check would open it again and list its messages
    Channels().CloseChannel(n);
    ++n;
  }
}

TEST_F(LineParserEndToEnd, SentMessageConfirmedAndItsReportLogged) {
  Open(2, 1);
  platform::Table& send = Service().Tables().SendTable();
  Channels().Channel(kN).FSendNmbr =
      send.Append({{"Phone", kKnown}, {"Message", kUnitMessage}, {"SendStatus", ssInModem}, {"Port", kN}}).toInt();
  const auto port = Channels().Channel(kN).Port();
  ASSERT_TRUE(port);
  Channels().Channel(kN).port_message.Prompt = false;
  ASSERT_TRUE(port->write("AT+CMGS=\"" + kKnown.toLatin1() + "\",145\r"));
  ASSERT_TRUE(WaitUntil([&] { return Channels().Channel(kN).port_message.Prompt.load(); }));
  ASSERT_TRUE(port->write(kUnitMessage.toLatin1() + "\x1A"));

  ASSERT_TRUE(WaitUntil([&] { return LogHas("Сообщение доставлено абоненту " + kKnown, "DELIVERY REPORT"); }));
  EXPECT_TRUE(LogHas("Сообщение отправлено..."));
  EXPECT_TRUE(LogHas("Получен рапорт о доставке SMS сообщения абоненту " + kKnown, "CDS,TEXT"));
  send.First();
  EXPECT_EQ(send.Value("SendStatus").toInt(), ssSent);
  EXPECT_EQ(send.Value("Other").toString(), "SMS CANNEL");
}

TEST_F(LineParserEndToEnd, DataCallOfRegisteredAbonent) {
  Open(2, 1, {{"CMD_CLIP", 2}, {"Allow_Input_Ring", 1}});
  Sim().call([](modemsim::ModemSim* m) { m->ring(kKnown, 1); });
  ASSERT_TRUE(WaitUntil([&] { return Channels().Channel(kN).call_info.CallUp.load(); }));
  EXPECT_TRUE(LogHas("Соединение установлено...", "Скорость соединения 9600 Бод"));
  Sim().call([](modemsim::ModemSim* m) { m->sendCallData(kUnitMessage.toLatin1() + "\r\n"); });
  ASSERT_TRUE(WaitUntil([&] { return Received().size() == 1; }));
  EXPECT_EQ(Received()[0]["Other"].toString(), "DIRECT CANNEL");
  EXPECT_EQ(Received()[0]["IMSI"].toString(), kKnownImsi);
  Sim().call([](modemsim::ModemSim* m) { m->remoteHangUp(); });
  ASSERT_TRUE(WaitUntil([&] { return !Channels().Channel(kN).call_info.CallUp.load(); }));
  EXPECT_TRUE(LogHas("Соединение завершено...", "Соединение закрыто абонентом"));
}

TEST_F(LineParserEndToEnd, CallOfStrangerRefused) {
  Open(2, 1, {{"CMD_CLIP", 2}, {"Allow_Input_Ring", 1}});
  Sim().call([](modemsim::ModemSim* m) { m->ring(kStranger, 1); });
  ASSERT_TRUE(WaitUntil([&] { return Commands(kN).contains("ATH"); }));
  EXPECT_FALSE(Commands(kN).contains("ATA"));
  EXPECT_TRUE(LogHas("Получен входящий звонок от абонента " + kStranger,
                     "Соединение будет завершено по запрету обслуживания посторонних абонентов"));
}

}  // namespace
}  // namespace core::testing
