#include "PortKeyStore.h"

#include "core/config/CoreSettings.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortNames.h"

namespace desk {
namespace {

QString SubkeyName(int n) { return QStringLiteral("ComPort") + QString::number(n); }

QStringList KeyNames(DeskPort port) { return PortKeyPath(port).split(u'\\', Qt::SkipEmptyParts); }

std::shared_ptr<platform::HiveFile> Hive(const QString& machineRoot) {
  platform::Registry registry(platform::RegistryHive::LocalMachine, machineRoot);
  return platform::HiveFile::ForPath(registry.HiveFilePath(),
                                     platform::Registry::HiveName(platform::RegistryHive::LocalMachine));
}

void StoreValues(platform::RegistryKey& key, const platform::SerialSettings& settings) {
  for (const auto& [name, text] : PortValues(settings)) key.SetValue(platform::RegistryValue::String(name, text));
}

}  // namespace

QString PortKeyPath(DeskPort port) {
  return QString::fromLatin1(core::kRegistryKey) +
         (port == DeskPort::Local ? QStringLiteral("\\LOCAL PORT") : QStringLiteral("\\NMEA PORT"));
}

platform::SerialSettings DefaultPortSettings() {
  platform::SerialSettings s;
  s.port = QStringLiteral("COM1");
  s.baudRate = 115200;
  s.dataBits = 8;
  s.parity = platform::Parity::None;
  s.stopBits = platform::StopBits::One;
  s.flowControl = platform::FlowControl::Hardware;
  return s;
}

QList<std::pair<QString, QString>> PortValues(const platform::SerialSettings& s) {
  QList<std::pair<QString, QString>> values = {{QStringLiteral("Port"), s.port},
                                               {QStringLiteral("BaudRate"), platform::BaudRateText(s.baudRate)}};
  if (!platform::IsStandardBaudRate(s.baudRate))
    values.append({QStringLiteral("CustomBaudRate"), QString::number(s.baudRate)});
  values.append({QStringLiteral("StopBits"), platform::StopBitsText(s.stopBits)});
  values.append({QStringLiteral("DataBits"), QString::number(s.dataBits)});
  values.append({QStringLiteral("Parity"), platform::ParityText(s.parity)});
  values.append({QStringLiteral("FlowControl"), platform::FlowControlText(s.flowControl)});
  return values;
}

PortKeyContents OpenPortKey(const QString& machineRoot, DeskPort port) {
  PortKeyContents contents;
  const auto tree = Hive(machineRoot)->Snapshot();
  const platform::RegistryKey* key = tree->Find(KeyNames(port));
  const platform::RegistryKey* sub = nullptr;
  for (int n = 1; key && n <= platform::kMaxPortNumber && !sub; ++n) {
    sub = key->FindSubKey(SubkeyName(n));
    if (sub) contents.number = n;
  }
  if (!sub) {
    contents.settings = DefaultPortSettings();
    contents.created = true;
    Hive(machineRoot)->Update([&](platform::RegistryKey& root) {
      platform::RegistryKey* k = &root;
      for (const QString& name : KeyNames(port)) k = &k->EnsureSubKey(name);
      StoreValues(k->EnsureSubKey(SubkeyName(1)), contents.settings);
      return true;
    });
    return contents;
  }
  const platform::SerialSettingsResult parsed =
      platform::ParseSerialSettings([&](const QString& name) -> std::optional<QString> {
        const platform::RegistryValue* v = sub->FindValue(name);
        if (!v) return std::nullopt;
        if (v->type != platform::RegistryDataType::String) return QString();  // fails the parse, names the value
        return v->text;
      });
  if (const QString* error = std::get_if<QString>(&parsed)) {
    contents.error = *error;
    contents.settings = DefaultPortSettings();
    contents.settings.port = SubkeyName(contents.number).replace(QStringLiteral("ComPort"), QStringLiteral("COM"));
  } else {
    contents.settings = std::get<platform::SerialSettings>(parsed);
  }
  return contents;
}

bool ReplacePortKey(const QString& machineRoot, DeskPort port, const platform::SerialSettings& settings) {
  const auto number = platform::PortNumber(settings.port);
  if (!number) return false;
  Hive(machineRoot)->Update([&](platform::RegistryKey& root) {
    platform::RegistryKey* k = &root;
    for (const QString& name : KeyNames(port)) k = &k->EnsureSubKey(name);
    for (int n = 1; n <= platform::kMaxPortNumber; ++n) k->RemoveSubKey(SubkeyName(n));
    StoreValues(k->EnsureSubKey(SubkeyName(*number)), settings);
    return true;
  });
  return true;
}

}  // namespace desk
