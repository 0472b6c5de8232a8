// quillmar-fixture-map: writes the small generated base map into a map
// directory (districts, towns and roads over the simulated
// fleet's area).
//
//   quillmar-fixture-map DIR
//
// Exit status: 0 written, 1 a file could not be written, 2 bad usage.

#include <QCoreApplication>
#include <QTextStream>

#include <stdexcept>

#include "tools/fixture-map/FixtureMap.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
    QTextStream(stderr) << "usage: quillmar-fixture-map DIR" << Qt::endl;
    return 2;
  }
  try {
    for (const QString& file : fixturemap::WriteFixtureMap(args[1])) QTextStream(stdout) << file << Qt::endl;
  } catch (const std::exception& e) {
    QTextStream(stderr) << e.what() << Qt::endl;
    return 1;
  }
  return 0;
}
