#include "tools/scenario/World.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "core/config/CoreSettings.h"
#include "core/tables/SharedTables.h"
#include "platform/registry/Registry.h"

namespace scenario {

namespace {

bool Fail(QString* error, const QString& why) {
  if (error) *error = why;
  return false;
}

bool ProcessAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// A process killed by us stays a zombie until its parent reaps it; the
// service was started detached, so /proc says whether it is still running.
bool ProcessRunning(qint64 pid) {
  if (!ProcessAlive(pid)) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.mid(close + 2, 1) != "Z";
}

}  // namespace

World::World(WorldOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), fleet_(options_.units, options_.seed) {
  clock_ = std::make_unique<core::ShiftedClock>(options_.clockStart.isValid() ? options_.clockStart
                                                                             : QDateTime::currentDateTime(),
                                                options_.clockRate);
}

World::~World() {
  if (CoreRunning()) StopCore(nullptr);
  channels_.clear();
}

bool World::SetUp(QString* error) {
  if (options_.rootPath.isEmpty()) {
    tempRoot_ = std::make_unique<QTemporaryDir>();
    if (!tempRoot_->isValid()) return Fail(error, QStringLiteral("no temporary machine root"));
    root_ = tempRoot_->path();
  } else {
    root_ = QDir(options_.rootPath).absolutePath();
    if (!QDir().mkpath(root_)) return Fail(error, QStringLiteral("cannot create ") + root_);
  }
  qputenv("QUILLMAR_ROOT", root_.toLocal8Bit());
  if (!QDir().mkpath(DataDir()) || !QDir().mkpath(FtpDir()))
    return Fail(error, QStringLiteral("cannot create the data directories"));

  QString why;
  if (!ftp_.start(&why)) return Fail(error, QStringLiteral("FTP server: ") + why);
  if (!ftp_.mkdir(QStringLiteral("DATA"))) return Fail(error, QStringLiteral("FTP server: no DATA folder"));

  WriteSettings();
  for (int port = 1; port <= options_.channels; ++port) {
    Channel channel;
    channel.port = port;
    channel.textMode = !options_.direct && port > 2;  // two channels in PDU mode, two in text mode
    modemsim::ModemSim::Config config{root_, port};
    config.imsi = QStringLiteral("2509900000000%1").arg(port, 2, 10, QLatin1Char('0'));
    channel.modem = std::make_unique<modemsim::ModemSimThread>(config);
    if (!channel.modem->call([&why](modemsim::ModemSim* m) { return m->plugIn(&why); }))
      return Fail(error, QStringLiteral("modem COM%1: %2").arg(port).arg(why));
    channel.modem->call([this, port](modemsim::ModemSim* m) {
      connect(m, &modemsim::ModemSim::smsSent, this,
              [this, port](const QString& to, const QString& text) { emit smsSent(port, to, text); });
    });
    if (options_.splitRoles) {
      channel.sends = port <= 2;
      channel.receives = !channel.sends;
    }
    RegisterChannel(port, channel.textMode, channel.sends);
    channels_.push_back(std::move(channel));
  }
  return RegisterUsers(error);
}

void World::WriteSettings() {
  platform::Registry r(platform::RegistryHive::LocalMachine, root_);
  core::WriteDefaultSettings(r, BinDir());
  r.CloseKey();
  r.OpenKey('\\' + core::ConfigKeyPath(), true);
  // As fast as the modems take it: the pauses around a send are for slow
  // real modems.
  r.WriteInteger(QStringLiteral("Send_Delay"), 0);
  r.WriteInteger(QStringLiteral("Input_Text_Delay"), 0);
  r.WriteInteger(QStringLiteral("CTRLZ_Delay"), 0);
  r.WriteInteger(QStringLiteral("Arhiv_Base"), 1);
  r.WriteInteger(QStringLiteral("Clear_Base"), 1);
  r.WriteInteger(QStringLiteral("FTP_manage"), 1);
  r.WriteString(QStringLiteral("FTP_server_name"), QStringLiteral("127.0.0.1"));
  r.WriteString(QStringLiteral("FTP_server_port"), QString::number(ftp_.port()));
  r.WriteString(QStringLiteral("FTP_user_name"), ftp_.options().user);
  r.WriteString(QStringLiteral("FTP_password"), ftp_.options().password);
  r.WriteString(QStringLiteral("FTP_folder"), QStringLiteral("/DATA"));
  if (!options_.connection.isEmpty()) r.WriteString(QStringLiteral("Database"), options_.connection);
}

void World::RegisterChannel(int port, bool textMode, bool sends) {
  platform::Registry r(platform::RegistryHive::LocalMachine, root_);
  r.OpenKey('\\' + core::ChannelKeyPath(port), true);
  r.WriteString(QStringLiteral("Port"), QStringLiteral("COM%1").arg(port));
  r.WriteString(QStringLiteral("BaudRate"), QStringLiteral("115200"));
  for (const char* name : {"Line_Modem", "Allow_Input_Ring", "Manage_IP", "Verify_Modem", "CMD_CMEE", "CMD_CLIP",
                           "CMD_CPMS", "Trace_Cannel"})
    r.WriteInteger(QString::fromLatin1(name), 0);
  r.WriteInteger(QStringLiteral("Allow_Send"), sends ? 1 : 0);
  // Messages are stored in the modem and announced (+CMTI): one the core
  // has not read yet survives a dead core or port and is listed at the next
  // initialisation, which then deletes the storage.
  r.WriteInteger(QStringLiteral("Delete_SMS"), 1);
  r.WriteInteger(QStringLiteral("CMD_CMGF"), textMode ? 2 : 1);
  r.WriteInteger(QStringLiteral("CMD_CNMI"), options_.direct ? 3 : port % 2 == 1 ? 1 : 5);
}

bool World::RegisterUsers(QString* error) {
  try {
    core::SharedTables tables(options_.connection);
    tables.OpenTables(DataDir());
    platform::Table& users = tables.UserTable();
    // A machine root kept from an earlier run has its fleet already.
    for (int i = 0; i < fleet_.size(); ++i)
      if (!users.Locate(QStringLiteral("Phone"), fleet_.unit(i).phone()))
        users.Append({{QStringLiteral("Phone"), fleet_.unit(i).phone()},
                    {QStringLiteral("IMSI"), fleet_.unit(i).imsi()},
                    {QStringLiteral("Manage"), true}});
    if (!users.Locate(QStringLiteral("Phone"), QString::fromLatin1(kBarredPhone)))
      users.Append({{QStringLiteral("Phone"), QString::fromLatin1(kBarredPhone)},
                  {QStringLiteral("IMSI"), QString::fromLatin1(kBarredImsi)},
                  {QStringLiteral("Manage"), false}});
    tables.CloseTables();
  } catch (const std::exception& e) {
    return Fail(error, QStringLiteral("Users: ") + QString::fromUtf8(e.what()));
  }
  return true;
}

platform::ServiceController* World::Controller(QString* error) {
  if (controller_) return &*controller_;
  QProcess install;
  install.start(options_.corePath, {QStringLiteral("--install")});
  if (!install.waitForFinished(20000) || install.exitCode() != 0) {
    Fail(error, QStringLiteral("CoreQuillmar --install: ") + QString::fromUtf8(install.readAllStandardError()));
    return nullptr;
  }
  QString why;
  controller_ = platform::ServiceController::Open(QStringLiteral("QuillmarCoreService"), root_, &why);
  if (!controller_) {
    Fail(error, why);
    return nullptr;
  }
  controller_->SetTimeouts({2000, 20000, 20, 1500});
  return &*controller_;
}

bool World::StartCore(QString* error) {
  platform::ServiceController* c = Controller(error);
  if (!c) return false;
  qputenv("QUILLMAR_START_DELAY_MS", "50");
  if (options_.clockStart.isValid()) {
    qputenv("QUILLMAR_CLOCK_START", Now().toString(Qt::ISODateWithMs).toLatin1());
    qputenv("QUILLMAR_CLOCK_RATE", QByteArray::number(options_.clockRate, 'g', 10));
  } else {
    qunsetenv("QUILLMAR_CLOCK_START");
    qunsetenv("QUILLMAR_CLOCK_RATE");
  }
  return c->Start(error);
}

bool World::StopCore(QString* error) {
  platform::ServiceController* c = Controller(error);
  if (!c) return false;
  if (!c->Stop(error)) return false;
  if (c->DiedUnexpectedly()) return Fail(error, QStringLiteral("the service died instead of stopping"));
  return true;
}

bool World::KillCore(QString* error) {
  const qint64 pid = CorePid();
  if (pid <= 0) return Fail(error, QStringLiteral("no core process to kill"));
  ::kill(pid_t(pid), SIGKILL);
  QDeadlineTimer deadline(10000);
  while (ProcessRunning(pid)) {
    if (deadline.hasExpired()) return Fail(error, QStringLiteral("the killed core does not end"));
    QThread::msleep(10);
  }
  return true;
}

QList<int> World::ReceivingPorts() const {
  QList<int> ports;
  for (const Channel& c : channels_)
    if (c.receives) ports << c.port;
  return ports;
}

qint64 World::CorePid() const { return controller_ ? controller_->ProcessId() : 0; }

bool World::CoreRunning() const {
  return controller_ && controller_->QueryState() != platform::ServiceState::Stopped;
}

}  // namespace scenario
