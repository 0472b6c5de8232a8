#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <variant>

namespace platform {
class Registry;
}

namespace core {

// Registry locations of the system, below HKEY_LOCAL_MACHINE.
inline constexpr char kRegistryKey[] = "SOFTWARE\\Brakmont\\QUILLMAR SERVER";
inline constexpr char kConfigSubkey[] = "CONFIG";
inline constexpr char kPortsSubkey[] = "PORTS";
QString ConfigKeyPath();                 // kRegistryKey\CONFIG
QString ChannelKeyPath(int channel);     // kRegistryKey\PORTS\ComPortN

// The default installation directory on this machine: <machine root>/QUILLMAR SERVER.
QString DefaultBinDir(const QString& machineRoot = QString());

// The service's configuration: one member per CONFIG value, named after it.
// Byte members keep the low 8 bits of the 32-bit registry value.
struct CoreSetting {
  // booleans
  std::uint8_t Arhiv_Base = 0;
  std::uint8_t FTP_manage = 0;
  std::uint8_t FTP_trace = 0;
  std::uint8_t Verify_host = 0;
  // unsigned bytes
  std::uint8_t Clear_Base = 0;
  std::uint8_t Send_Delay = 0;
  std::uint8_t Input_Text_Delay = 0;
  std::uint8_t CTRLZ_Delay = 0;
  std::uint8_t VP = 0;
  std::uint8_t RD = 0;
  std::uint8_t PID = 0;
  std::uint8_t SRR = 0;
  std::uint8_t FTP_connection_type = 0;
  // texts
  QString Bin_Dir;
  QString Data_Dir;
  QString Arhiv_Dir;
  QString FTP_Dir;
  QString Root_Phone;
  QString FTP_server_name;
  QString FTP_server_port;
  QString FTP_user_name;
  QString FTP_password;
  QString FTP_folder;
  QString FTP_socks_server;
  QString FTP_socks_proxy_port;
  QString FTP_socks_user;
  QString FTP_socks_password;
  QString FTP_proxy_server;
  QString Verify_host_name;
  QString Bad_ping_phone;
  QString Bad_ping_message;
  // Not one of the service's own values: which engine holds the tables
  // (empty = SQLite files in Data_Dir, else a PostgreSQL connection URI).
  QString Database;
};

enum class ConfigKind { Text, Integer, Boolean };

// A directory value's default is Bin_Dir followed by this suffix.
struct DirDefault {
  const char* suffix;
};

struct ConfigValue {
  const char* name;
  ConfigKind kind;
  std::variant<std::monostate, const char*, int, DirDefault> defaultValue;  // monostate: Bin_Dir
  std::variant<std::uint8_t CoreSetting::*, QString CoreSetting::*> member;
};

// Every CONFIG value in the order in which defaults are written and values read.
extern const std::array<ConfigValue, 31> kConfigValues;

const ConfigValue* FindConfigValue(const QString& name);

// What ReadSettings met, for the caller's Log rows and notices.
struct ReadSettingsResult {
  bool defaultsNeeded = false;
  bool defaultsFailed = false;    // WriteDefaultSettings raised
  bool readFailed = false;        // reading stopped at `failedValue`
  QString failedValue;
  QString detail;                 // the registry layer's text
};

// Reads HKLM\...\CONFIG into `setting`, writing the defaults first when a
// directory value is missing or empty. `defaultBinDir` is the installation
// directory used when Bin_Dir has none.
ReadSettingsResult ReadSettings(platform::Registry& registry, const QString& defaultBinDir,
                                CoreSetting& setting);

// Makes relative Data_Dir, Arhiv_Dir and FTP_Dir absolute against Bin_Dir,
// so that they never depend on the directory the service was started from.
// A relative Bin_Dir has nothing to stand on: false, nothing changed, and
// `error` says so.
bool ResolveDirectories(CoreSetting& setting, QString* error);

// Writes the defaults: directory values only where empty or absent, every
// other value of kConfigValues overwritten. Throws platform::RegistryError.
void WriteDefaultSettings(platform::Registry& registry, const QString& defaultBinDir);

}  // namespace core
