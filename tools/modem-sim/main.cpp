// modem-sim: a simulated GSM modem on a pseudo-terminal linked as
// <root>/dev/COM<N>. Control lines come from stdin and, with --control, from
// a local socket (see SimControl.h for the commands).
#include "ModemSim.h"
#include "SimControl.h"

#include "platform/root/MachineRoot.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Simulated GSM modem on a pseudo-terminal"));
  parser.addHelpOption();
  const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Machine root."), QStringLiteral("dir"));
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port number N of COM<N>."),
                                      QStringLiteral("n"), QStringLiteral("1"));
  const QCommandLineOption imsiOption(QStringLiteral("imsi"), QStringLiteral("IMSI of the SIM."), QStringLiteral("imsi"));
  const QCommandLineOption controlOption(QStringLiteral("control"), QStringLiteral("Local socket for control lines."),
                                         QStringLiteral("path"));
  parser.addOptions({rootOption, portOption, imsiOption, controlOption});
  parser.process(app);

  modemsim::ModemSim::Config config;
  config.machineRoot = parser.isSet(rootOption) ? parser.value(rootOption) : platform::MachineRoot();
  config.port = parser.value(portOption).toInt();
  if (parser.isSet(imsiOption)) config.imsi = parser.value(imsiOption);
  if (config.port < 1 || config.port > 255) {
    std::fprintf(stderr, "modem-sim: port must be 1..255\n");
    return 2;
  }
  modemsim::ModemSim sim(config);
  QString error;
  if (!sim.plugIn(&error)) {
    std::fprintf(stderr, "modem-sim: %s\n", qPrintable(error));
    return 1;
  }
  QObject::connect(&sim, &modemsim::ModemSim::commandReceived, [](const QString& line) {
    std::printf("< %s\n", qPrintable(line));
    std::fflush(stdout);
  });
  QObject::connect(&sim, &modemsim::ModemSim::smsSent, [](const QString& to, const QString& text) {
    std::printf("SMS %s %s\n", qPrintable(to), qPrintable(text));
    std::fflush(stdout);
  });
  std::printf("ready %s\n", qPrintable(sim.linkPath()));
  std::fflush(stdout);

  auto run = [&](const QString& line) -> QString {
    if (line.trimmed() == QLatin1String("quit")) {
      app.quit();
      return QStringLiteral("bye");
    }
    return modemsim::RunControlLine(sim, line);
  };

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {  // stdin closed: keep running on the control socket alone
      input.setEnabled(false);
      return;
    }
    pending.append(buf, n);
    for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending.left(nl));
      pending.remove(0, nl + 1);
      if (!line.trimmed().isEmpty()) std::printf("%s\n", qPrintable(run(line)));
      std::fflush(stdout);
    }
  });

  QLocalServer server;
  if (parser.isSet(controlOption)) {
    QLocalServer::removeServer(parser.value(controlOption));
    if (!server.listen(parser.value(controlOption))) {
      std::fprintf(stderr, "modem-sim: cannot listen on %s\n", qPrintable(parser.value(controlOption)));
      return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
      while (QLocalSocket* socket = server.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, &run] {
          while (socket->canReadLine()) {
            const QString line = QString::fromUtf8(socket->readLine());
            socket->write(run(line).toUtf8() + "\n");
          }
        });
      }
    });
  }
  return app.exec();
}
