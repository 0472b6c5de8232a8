#include "CoreSettings.h"

#include <QDir>

#include "platform/registry/Registry.h"
#include "platform/root/MachineRoot.h"

namespace core {

namespace {
using S = CoreSetting;
constexpr DirDefault kDataSuffix{"/DATA"};
constexpr DirDefault kArhivSuffix{"/ARHIV"};
constexpr DirDefault kFtpSuffix{"/FTP/DATA"};
}  // namespace

// The one table of the service's configuration: name, registry type, default
// and the member it fills. ReadSettings and WriteDefaultSettings walk it.
const std::array<ConfigValue, 31> kConfigValues = {{
    {"Bin_Dir", ConfigKind::Text, std::monostate{}, &S::Bin_Dir},
    {"Data_Dir", ConfigKind::Text, kDataSuffix, &S::Data_Dir},
    {"Arhiv_Dir", ConfigKind::Text, kArhivSuffix, &S::Arhiv_Dir},
    {"FTP_Dir", ConfigKind::Text, kFtpSuffix, &S::FTP_Dir},
    {"Arhiv_Base", ConfigKind::Boolean, 1, &S::Arhiv_Base},
    {"Clear_Base", ConfigKind::Integer, 1, &S::Clear_Base},
    {"Send_Delay", ConfigKind::Integer, 2, &S::Send_Delay},
    {"Input_Text_Delay", ConfigKind::Integer, 2, &S::Input_Text_Delay},
    {"CTRLZ_Delay", ConfigKind::Integer, 5, &S::CTRLZ_Delay},
    {"Root_Phone", ConfigKind::Text, "", &S::Root_Phone},
    {"VP", ConfigKind::Integer, 0, &S::VP},
    {"RD", ConfigKind::Integer, 0, &S::RD},
    {"PID", ConfigKind::Integer, 1, &S::PID},
    {"SRR", ConfigKind::Integer, 1, &S::SRR},
    {"FTP_manage", ConfigKind::Boolean, 0, &S::FTP_manage},
    {"FTP_trace", ConfigKind::Boolean, 0, &S::FTP_trace},
    {"FTP_connection_type", ConfigKind::Integer, 0, &S::FTP_connection_type},
    // Message files dropped straight into FTP_Dir unless a remote server is set.
    {"FTP_server_name", ConfigKind::Text, "localhost", &S::FTP_server_name},
    {"FTP_server_port", ConfigKind::Text, "6000", &S::FTP_server_port},
    {"FTP_user_name", ConfigKind::Text, "administrator", &S::FTP_user_name},
    {"FTP_password", ConfigKind::Text, "", &S::FTP_password},
    {"FTP_folder", ConfigKind::Text, "/DATA", &S::FTP_folder},
    {"FTP_socks_server", ConfigKind::Text, "", &S::FTP_socks_server},
    {"FTP_socks_proxy_port", ConfigKind::Text, "2048", &S::FTP_socks_proxy_port},
    {"FTP_socks_user", ConfigKind::Text, "administrator", &S::FTP_socks_user},
    {"FTP_socks_password", ConfigKind::Text, "", &S::FTP_socks_password},
    {"FTP_proxy_server", ConfigKind::Text, "", &S::FTP_proxy_server},
    {"Verify_host", ConfigKind::Boolean, 0, &S::Verify_host},
    {"Verify_host_name", ConfigKind::Text, "", &S::Verify_host_name},
    {"Bad_ping_phone", ConfigKind::Text, "", &S::Bad_ping_phone},
    {"Bad_ping_message", ConfigKind::Text, "QUILLMAR NET CONNECT ABSENT", &S::Bad_ping_message},
}};

QString ConfigKeyPath() {
  return QString::fromLatin1(kRegistryKey) + '\\' + QString::fromLatin1(kConfigSubkey);
}

QString ChannelKeyPath(int channel) {
  return QString::fromLatin1(kRegistryKey) + '\\' + QString::fromLatin1(kPortsSubkey) + "\\ComPort" +
         QString::number(channel);
}

QString DefaultBinDir(const QString& machineRoot) {
  return (machineRoot.isEmpty() ? platform::MachineRoot() : machineRoot) + "/QUILLMAR SERVER";
}

const ConfigValue* FindConfigValue(const QString& name) {
  for (const ConfigValue& v : kConfigValues)
    if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

namespace {

bool IsDirectoryValue(const ConfigValue& v) {
  return std::holds_alternative<std::monostate>(v.defaultValue) ||
         std::holds_alternative<DirDefault>(v.defaultValue);
}

// A directory value counts as set only when it is a non-empty string.
bool HasText(platform::Registry& registry, const char* name) {
  const QString n = QLatin1String(name);
  if (registry.GetDataType(n) != platform::RegistryDataType::String) return false;
  return !registry.ReadString(n).isEmpty();
}

QString ReadTextOrEmpty(platform::Registry& registry, const QString& name) {
  return registry.ValueExists(name) ? registry.ReadString(name) : QString();
}

void ReadValue(platform::Registry& registry, const ConfigValue& v, CoreSetting& setting) {
  const QString name = QLatin1String(v.name);
  switch (v.kind) {
    case ConfigKind::Text:
      // A missing text simply reads as empty; one of another type is an error.
      setting.*std::get<QString CoreSetting::*>(v.member) = ReadTextOrEmpty(registry, name);
      break;
    case ConfigKind::Integer:
      setting.*std::get<std::uint8_t CoreSetting::*>(v.member) =
          static_cast<std::uint8_t>(registry.ReadInteger(name) & 0xFF);
      break;
    case ConfigKind::Boolean:
      setting.*std::get<std::uint8_t CoreSetting::*>(v.member) = registry.ReadInteger(name) != 0 ? 1 : 0;
      break;
  }
}

}  // namespace

void WriteDefaultSettings(platform::Registry& registry, const QString& defaultBinDir) {
  registry.CloseKey();  // key paths are relative to an open key
  if (!registry.OpenKey(ConfigKeyPath(), true))
    throw platform::RegistryError(platform::RegistryError::Kind::NoKey,
                                  QStringLiteral("cannot create %1").arg(ConfigKeyPath()));
  for (const ConfigValue& v : kConfigValues) {
    const QString name = QLatin1String(v.name);
    if (std::holds_alternative<std::monostate>(v.defaultValue)) {
      if (ReadTextOrEmpty(registry, name).isEmpty()) registry.WriteString(name, defaultBinDir);
    } else if (const auto* dir = std::get_if<DirDefault>(&v.defaultValue)) {
      if (ReadTextOrEmpty(registry, name).isEmpty())
        registry.WriteString(name, ReadTextOrEmpty(registry, QStringLiteral("Bin_Dir")) +
                                       QLatin1String(dir->suffix));
    } else if (const auto* text = std::get_if<const char*>(&v.defaultValue)) {
      registry.WriteString(name, QString::fromUtf8(*text));
    } else {
      registry.WriteInteger(name, std::get<int>(v.defaultValue));
    }
  }
}

ReadSettingsResult ReadSettings(platform::Registry& registry, const QString& defaultBinDir,
                                CoreSetting& setting) {
  ReadSettingsResult result;
  registry.CloseKey();  // key paths are relative to an open key
  bool open = registry.OpenKeyReadOnly(ConfigKeyPath());
  try {
    result.defaultsNeeded = !open;
    for (const ConfigValue& v : kConfigValues) {
      if (result.defaultsNeeded || !IsDirectoryValue(v)) continue;
      if (!HasText(registry, v.name)) result.defaultsNeeded = true;
    }
  } catch (const platform::RegistryError&) {
    result.defaultsNeeded = true;
  }

  if (result.defaultsNeeded) {
    try {
      WriteDefaultSettings(registry, defaultBinDir);
    } catch (const platform::RegistryError& e) {
      result.defaultsFailed = true;
      result.detail = QString::fromUtf8(e.what());
    }
    registry.CloseKey();
    open = registry.OpenKeyReadOnly(ConfigKeyPath());
  }

  // An absent key reads as absent values: texts empty, the first integer stops.
  for (const ConfigValue& v : kConfigValues) {
    try {
      if (open) {
        ReadValue(registry, v, setting);
      } else if (v.kind == ConfigKind::Text) {
        (setting.*std::get<QString CoreSetting::*>(v.member)).clear();
      } else {
        throw platform::RegistryError(platform::RegistryError::Kind::NoKey,
                                      QStringLiteral("no key %1").arg(ConfigKeyPath()));
      }
    } catch (const platform::RegistryError& e) {
      result.readFailed = true;
      result.failedValue = QLatin1String(v.name);
      result.detail = QString::fromUtf8(e.what());
      break;
    }
  }

  // The engine choice is read apart: it is optional and not part of the defaults.
  if (open) {
    try {
      setting.Database = ReadTextOrEmpty(registry, QStringLiteral("Database"));
    } catch (const platform::RegistryError&) {
      setting.Database.clear();
    }
  }
  registry.CloseKey();
  return result;
}

bool ResolveDirectories(CoreSetting& setting, QString* error) {
  if (!setting.Bin_Dir.isEmpty() && QDir::isRelativePath(setting.Bin_Dir)) {
    if (error)
      *error = QStringLiteral("Bin_Dir \"%1\" is not an absolute path: the installation directory must be one")
                   .arg(setting.Bin_Dir);
    return false;
  }
  for (QString* dir : {&setting.Data_Dir, &setting.Arhiv_Dir, &setting.FTP_Dir}) {
    if (!dir->isEmpty() && QDir::isRelativePath(*dir) && !setting.Bin_Dir.isEmpty())
      *dir = QDir::cleanPath(QDir(setting.Bin_Dir).filePath(*dir));
  }
  return true;
}

}  // namespace core
