// Another process on the same hive, for the sharing tests:
//   registry_worker write <root> <key> <prefix> <count>
//       waits for a line on stdin, then writes <prefix><i> for i < count:
//       the string "v<i>" for even i, the integer i for odd i.
//   registry_worker rewrite <root> <key> <count>
//       fills the key with 100 values, then rewrites "Payload" (see
//       PayloadText) and "Counter" count times.
//   registry_worker get <root> <key> <name>
//       prints the string value as hex of its UTF-8, or "error <kind>".
#include <QString>

#include <iostream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryPayload.h"

using platform::Registry;
using platform::RegistryError;
using platform::RegistryHive;

namespace {

int Write(const QString& root, const QString& key, const QString& prefix, int count) {
  std::string go;
  std::getline(std::cin, go);
  Registry reg(RegistryHive::LocalMachine, root);
  if (!reg.OpenKey(key, true)) return 3;
  for (int i = 0; i < count; ++i) {
    const QString name = prefix + QString::number(i);
    if (i % 2 == 0)
      reg.WriteString(name, QStringLiteral("v%1").arg(i));
    else
      reg.WriteInteger(name, i);
  }
  return 0;
}

int Rewrite(const QString& root, const QString& key, int count) {
  Registry reg(RegistryHive::LocalMachine, root);
  if (!reg.OpenKey(key, true)) return 3;
  for (int i = 0; i < 100; ++i) reg.WriteString(QStringLiteral("Filler%1").arg(i), QStringLiteral("значение %1").arg(i));
  std::cout << "filled" << std::endl;
  for (int n = 0; n < count; ++n) {
    reg.WriteString(QStringLiteral("Payload"), registry_test::PayloadText(n));
    reg.WriteInteger(QStringLiteral("Counter"), n);
  }
  return 0;
}

int Get(const QString& root, const QString& key, const QString& name) {
  Registry reg(RegistryHive::LocalMachine, root);
  if (!reg.OpenKeyReadOnly(key)) {
    std::cout << "error nokey" << std::endl;
    return 0;
  }
  std::cout << reg.ReadString(name).toUtf8().toHex().toStdString() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
  try {
    if (mode == "write" && argc == 6) return Write(arg(2), arg(3), arg(4), arg(5).toInt());
    if (mode == "rewrite" && argc == 5) return Rewrite(arg(2), arg(3), arg(4).toInt());
    if (mode == "get" && argc == 5) return Get(arg(2), arg(3), arg(4));
  } catch (const RegistryError& e) {
    std::cout << "error " << static_cast<int>(e.kind()) << " " << e.what() << std::endl;
    return 1;
  }
  return 2;
}
