#include "DeskSettings.h"

#include "core/config/CoreSettings.h"
#include "platform/registry/Registry.h"

namespace desk {

namespace {
using S = DeskSetting;
using K = DeskValueKind;
constexpr char kBinDir[] = "Bin_Dir";
constexpr char kDataDir[] = "Data_Dir";
constexpr char kMapState[] = "Map_State";
}  // namespace

// The one table of the desk's configuration; the three operations walk it.
const std::array<DeskValue, 34> kDeskValues = {{
    {kBinDir, K::Text, "", std::monostate{}},
    {kDataDir, K::Text, "", std::monostate{}},
    {kMapState, K::Text, "", std::monostate{}},
    // No server by default: a fresh desk connects to nothing it was not told of.
    {"Servers", K::Text, "", &S::Servers},
    {"Server_Auto_Connect", K::Boolean, 1, &S::Server_Auto_Connect},
    {"Server_Auto_Select", K::Boolean, 0, &S::Server_Auto_Select},
    {"Only_End_Coordinate", K::Boolean, 0, &S::Only_End_Coordinate},
    {"Set_Object_Label", K::Boolean, 0, &S::Set_Object_Label},
    {"Set_Stop_Label", K::Boolean, 0, &S::Set_Stop_Label},
    {"Set_Road_Length", K::Boolean, 0, &S::Set_Road_Length},
    {"Centred_Map", K::Boolean, 1, &S::Centred_Map},
    {"Dispatch_Alarm_Message", K::Boolean, 1, &S::Dispatch_Alarm_Message},
    {"Dispatch_Devparam_Message", K::Boolean, 1, &S::Dispatch_Devparam_Message},
    {"Dispatch_Command_Message", K::Boolean, 1, &S::Dispatch_Command_Message},
    {"Dispatch_Info_Message", K::Boolean, 1, &S::Dispatch_Info_Message},
    {"Dispatch_Gps_Message", K::Boolean, 1, &S::Dispatch_Gps_Message},
    {"To_Window_Alarm_Message", K::Boolean, 0, &S::To_Window_Alarm_Message},
    {"To_Window_Devparam_Message", K::Boolean, 0, &S::To_Window_Devparam_Message},
    {"To_Window_Command_Message", K::Boolean, 0, &S::To_Window_Command_Message},
    {"To_Window_Info_Message", K::Boolean, 0, &S::To_Window_Info_Message},
    {"To_Window_Gps_Message", K::Boolean, 0, &S::To_Window_Gps_Message},
    {"Get_Broadcast_Message", K::Boolean, 0, &S::Get_Broadcast_Message},
    {"On_Relay_1", K::Boolean, 0, &S::On_Relay_1},
    {"On_Relay_2", K::Boolean, 0, &S::On_Relay_2},
    {"On_Relay_3", K::Boolean, 0, &S::On_Relay_3},
    {"On_Relay_4", K::Boolean, 0, &S::On_Relay_4},
    {"NMEA_To_Port", K::Boolean, 0, &S::NMEA_To_Port},
    {"NMEA_To_File", K::Boolean, 0, &S::NMEA_To_File},
    {"Dispatch_All_Request", K::Boolean, 0, &S::Dispatch_All_Request},
    {"Auto_Start_Service", K::Boolean, 0, &S::Auto_Start_Service},
    {"Centred_Scale", K::Integer, 100, &S::Centred_Scale},
    {"Centred_Delay", K::Integer, 0, &S::Centred_Delay},
    {"Protocol", K::Integer, 0, &S::Protocol},
    {"Wait_Timer", K::Integer, 0, &S::Wait_Timer},
}};

namespace {

bool IsOwnedElsewhere(const DeskValue& v) { return std::holds_alternative<std::monostate>(v.member); }

QString ReadTextOrEmpty(platform::Registry& registry, const QString& name) {
  return registry.ValueExists(name) ? registry.ReadString(name) : QString();
}

void OpenConfig(platform::Registry& registry) {
  registry.CloseKey();  // key paths are relative to an open key
  if (!registry.OpenKey(core::ConfigKeyPath(), true))
    throw platform::RegistryError(platform::RegistryError::Kind::NoKey,
                                  QStringLiteral("cannot create %1").arg(core::ConfigKeyPath()));
}

void WriteMember(platform::Registry& registry, const DeskValue& v, const DeskSetting& setting) {
  const QString name = QLatin1String(v.name);
  if (auto m = std::get_if<QString DeskSetting::*>(&v.member)) registry.WriteString(name, setting.**m);
  if (auto m = std::get_if<bool DeskSetting::*>(&v.member)) registry.WriteBool(name, setting.**m);
  if (auto m = std::get_if<int DeskSetting::*>(&v.member)) registry.WriteInteger(name, setting.**m);
  if (auto m = std::get_if<std::uint8_t DeskSetting::*>(&v.member)) registry.WriteInteger(name, setting.**m);
}

void ReadMember(platform::Registry& registry, const DeskValue& v, DeskSetting& setting) {
  const QString name = QLatin1String(v.name);
  if (auto m = std::get_if<QString DeskSetting::*>(&v.member)) setting.**m = registry.ReadString(name);
  if (auto m = std::get_if<bool DeskSetting::*>(&v.member)) setting.**m = registry.ReadBool(name);
  if (auto m = std::get_if<int DeskSetting::*>(&v.member)) setting.**m = registry.ReadInteger(name);
  if (auto m = std::get_if<std::uint8_t DeskSetting::*>(&v.member))
    setting.**m = static_cast<std::uint8_t>(registry.ReadInteger(name) & 0xFF);
}

// One reading of every value; throws at the first missing or mistyped one.
void ReadOnce(platform::Registry& registry, DeskSetting& setting, QString& mapState) {
  DeskSetting read = setting;
  read.Bin_Dir = registry.ReadString(QLatin1String(kBinDir));
  read.Data_Dir = registry.ReadString(QLatin1String(kDataDir));
  const QString state = registry.ReadString(QLatin1String(kMapState));
  for (const DeskValue& v : kDeskValues)
    if (!IsOwnedElsewhere(v)) ReadMember(registry, v, read);
  // The engine choice is optional and belongs to the whole system.
  read.Database = registry.GetDataType(QStringLiteral("Database")) == platform::RegistryDataType::String
                      ? registry.ReadString(QStringLiteral("Database"))
                      : QString();
  setting = read;
  mapState = state;
}

}  // namespace

void WriteDefaultSettings(platform::Registry& registry, const QString& defaultBinDir) {
  OpenConfig(registry);
  if (ReadTextOrEmpty(registry, QLatin1String(kBinDir)).isEmpty())
    registry.WriteString(QLatin1String(kBinDir), defaultBinDir);
  if (ReadTextOrEmpty(registry, QLatin1String(kDataDir)).isEmpty())
    registry.WriteString(QLatin1String(kDataDir), registry.ReadString(QLatin1String(kBinDir)) + "/DATA");
  if (ReadTextOrEmpty(registry, QLatin1String(kMapState)).isEmpty())
    registry.WriteString(QLatin1String(kMapState), QString());
  for (const DeskValue& v : kDeskValues) {
    if (IsOwnedElsewhere(v)) continue;
    const QString name = QLatin1String(v.name);
    if (v.kind == K::Text)
      registry.WriteString(name, QString::fromUtf8(std::get<const char*>(v.defaultValue)));
    else
      registry.WriteInteger(name, std::get<int>(v.defaultValue));
  }
}

DeskReadResult ReadSettings(platform::Registry& registry, const QString& defaultBinDir, DeskSetting& setting,
                            QString& mapState) {
  DeskReadResult result;
  auto writeDefaults = [&] {
    ++result.defaultsWritten;
    try {
      WriteDefaultSettings(registry, defaultBinDir);
    } catch (const platform::RegistryError& e) {
      result.defaultsFailed = true;
      result.detail = QString::fromUtf8(e.what());
    }
  };

  // At most two readings: when the defaults could not make the values
  // readable, a third would meet the same hive.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      OpenConfig(registry);
      if (attempt == 0 && (!registry.ValueExists(QLatin1String(kBinDir)) ||
                           !registry.ValueExists(QLatin1String(kDataDir)) ||
                           !registry.ValueExists(QLatin1String(kMapState)))) {
        writeDefaults();
        OpenConfig(registry);
      }
      ReadOnce(registry, setting, mapState);
      result.ok = true;
      break;
    } catch (const platform::RegistryError& e) {
      result.detail = QString::fromUtf8(e.what());
      if (attempt == 0) writeDefaults();
    }
  }
  registry.CloseKey();
  return result;
}

void WriteSettings(platform::Registry& registry, const DeskSetting& setting, const QString& mapState) {
  OpenConfig(registry);
  registry.WriteString(QLatin1String(kMapState), mapState);
  for (const DeskValue& v : kDeskValues)
    if (!IsOwnedElsewhere(v)) WriteMember(registry, v, setting);
  registry.CloseKey();
}

}  // namespace desk
