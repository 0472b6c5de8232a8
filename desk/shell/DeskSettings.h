#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <variant>

namespace platform {
class Registry;
}

namespace desk {

// The desk's own values under CONFIG, one member per value, named after it.
// The service's values in the same key are never read or written here. The
// map's saved state (Map_State) is kept by the map and passed apart.
struct DeskSetting {
  bool Server_Auto_Connect = true;
  bool Server_Auto_Select = false;
  bool Only_End_Coordinate = false;
  bool Set_Object_Label = false;
  bool Set_Stop_Label = false;
  bool Set_Road_Length = false;
  bool Centred_Map = true;
  bool Dispatch_Alarm_Message = true;
  bool Dispatch_Devparam_Message = true;
  bool Dispatch_Command_Message = true;
  bool Dispatch_Info_Message = true;
  bool Dispatch_Gps_Message = true;
  bool To_Window_Alarm_Message = false;
  bool To_Window_Devparam_Message = false;
  bool To_Window_Command_Message = false;
  bool To_Window_Info_Message = false;
  bool To_Window_Gps_Message = false;
  bool Get_Broadcast_Message = false;
  bool On_Relay_1 = false;
  bool On_Relay_2 = false;
  bool On_Relay_3 = false;
  bool On_Relay_4 = false;
  bool NMEA_To_Port = false;
  bool NMEA_To_File = false;
  bool Dispatch_All_Request = false;
  bool Auto_Start_Service = false;
  std::uint8_t Protocol = 0;  // 0 local tables, 1 DCOM, 2 TCP, 3 web
  int Wait_Timer = 0;
  int Centred_Scale = 100;
  int Centred_Delay = 0;
  QString Bin_Dir;
  QString Data_Dir;
  QString Servers;
  // Read only: the engine of the tables, shared with the service (empty: the
  // SQLite files in Data_Dir, else a PostgreSQL URI). The desk never writes it.
  QString Database;

  bool operator==(const DeskSetting&) const = default;
};

enum class DeskValueKind { Text, Boolean, Integer };

struct DeskValue {
  const char* name;
  DeskValueKind kind;
  std::variant<const char*, int> defaultValue;
  // Bin_Dir, Data_Dir and Map_State have no member here (see below).
  std::variant<std::monostate, bool DeskSetting::*, int DeskSetting::*, std::uint8_t DeskSetting::*,
               QString DeskSetting::*>
      member;
};

// Every desk value of CONFIG in the order the defaults are written: the two
// directories and Map_State, then Servers, the 26 booleans, Centred_Scale,
// Centred_Delay, Protocol, Wait_Timer.
extern const std::array<DeskValue, 34> kDeskValues;

// What reading the configuration met, for the caller's messages.
struct DeskReadResult {
  bool ok = false;           // every value was read
  int defaultsWritten = 0;   // how often the defaults were written
  bool defaultsFailed = false;
  QString detail;            // the registry layer's text of the last failure
};

// Writes the defaults: Bin_Dir (defaultBinDir) and Data_Dir (Bin_Dir +
// "/DATA") only when missing or empty, Map_State only when missing or empty,
// every other desk value overwritten. Throws platform::RegistryError.
void WriteDefaultSettings(platform::Registry& registry, const QString& defaultBinDir);

// Reads the desk's values into `setting` and the map state into `mapState`.
// Writes the defaults first when a directory value or Map_State is missing;
// when a value is missing or of another type, writes the defaults and reads
// once more. A second failure gives ok = false: the caller cannot go on.
DeskReadResult ReadSettings(platform::Registry& registry, const QString& defaultBinDir, DeskSetting& setting,
                            QString& mapState);

// Writes Map_State, Servers, the booleans, Centred_Scale, Centred_Delay,
// Protocol and Wait_Timer; never Bin_Dir or Data_Dir. Throws
// platform::RegistryError.
void WriteSettings(platform::Registry& registry, const DeskSetting& setting, const QString& mapState);

}  // namespace desk
