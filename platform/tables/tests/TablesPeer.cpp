// A second program on a table, for the tests: opens the table named on the
// command line (definition read from the engine) and obeys lines on stdin.
//   tables_peer <connection or -> <dataDir> <table> <busyTimeoutMs>
// Commands: open, lock, unlock, flush, count, empty,
//           append <field> <text>, value <keyField> <key> <field>, quit.
// Replies: "ok[ text]" or "error <text>", one line each.

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/tables/Table.h"

using namespace platform;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 5) {
    std::fprintf(stderr, "usage: tables_peer <connection|-> <dataDir> <table> <busyTimeoutMs>\n");
    return 2;
  }
  Database db = ChooseDatabase(args[1] == QLatin1String("-") ? QString() : args[1], args[2]);
  db.SetBusyTimeoutMs(args[4].toInt());
  std::unique_ptr<Table> table;
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
    const QString& command = words.first();
    QString reply = QStringLiteral("ok");
    try {
      if (command == QLatin1String("quit")) break;
      if (command == QLatin1String("open")) {
        table = std::make_unique<Table>(db, ReadTableDefinition(db, args[3]));
        table->Open();
      } else if (!table) {
        reply = QStringLiteral("error not open");
      } else if (command == QLatin1String("lock")) {
        table->Lock();
      } else if (command == QLatin1String("unlock")) {
        table->Unlock();
      } else if (command == QLatin1String("flush")) {
        table->Flush();
      } else if (command == QLatin1String("empty")) {
        table->Empty();
      } else if (command == QLatin1String("count")) {
        reply += QLatin1Char(' ') + QString::number(table->RecordCount());
      } else if (command == QLatin1String("append") && words.size() >= 3) {
        reply += QLatin1Char(' ') + table->Append({{words[1], words.mid(2).join(QLatin1Char(' '))}}).toString();
      } else if (command == QLatin1String("value") && words.size() == 4) {
        reply += QLatin1Char(' ') + table->Lookup(words[1], words[2], words[3]).toString();
      } else {
        reply = QStringLiteral("error unknown command");
      }
    } catch (const TableError& e) {
      reply = QStringLiteral("error ") + e.Text().simplified();
    }
    std::cout << reply.toStdString() << std::endl;
  }
  return 0;
}
