#include "SettingValues.h"

namespace desk {

ServersText ApplySettingValues(const DeskSetting& c, const QList<ServerRow>& rows, DeskSetting& s) {
  const ServersText servers = FormatServers(rows);
  if (servers.badRow == 0) s.Servers = servers.text;
  s.Server_Auto_Connect = c.Server_Auto_Connect;
  s.Server_Auto_Select = c.Server_Auto_Select;
  s.Protocol = c.Protocol;
  s.Dispatch_Alarm_Message = c.Dispatch_Alarm_Message;
  s.Dispatch_Devparam_Message = c.Dispatch_Devparam_Message;
  s.Dispatch_Command_Message = c.Dispatch_Command_Message;
  s.Dispatch_Info_Message = c.Dispatch_Info_Message;
  s.Dispatch_Gps_Message = c.Dispatch_Gps_Message;
  s.To_Window_Alarm_Message = c.To_Window_Alarm_Message;
  s.To_Window_Devparam_Message = c.To_Window_Devparam_Message;
  s.To_Window_Command_Message = c.To_Window_Command_Message;
  s.To_Window_Info_Message = c.To_Window_Info_Message;
  s.To_Window_Gps_Message = c.To_Window_Gps_Message;
  s.Get_Broadcast_Message = c.Get_Broadcast_Message;
  s.On_Relay_1 = c.On_Relay_1;
  s.On_Relay_2 = c.On_Relay_2;
  s.On_Relay_3 = c.On_Relay_3;
  s.On_Relay_4 = c.On_Relay_4;
  s.Wait_Timer = c.Wait_Timer;
  s.Only_End_Coordinate = c.Only_End_Coordinate;
  s.Set_Object_Label = c.Set_Object_Label;
  s.Set_Stop_Label = c.Set_Stop_Label;
  s.Set_Road_Length = c.Set_Road_Length;
  s.Centred_Map = c.Centred_Map;
  s.Centred_Scale = c.Centred_Scale;
  s.Centred_Delay = c.Centred_Delay;
  s.NMEA_To_Port = c.NMEA_To_Port;
  s.NMEA_To_File = c.NMEA_To_File;
  s.Auto_Start_Service = c.Auto_Start_Service;
  return servers;
}

QList<ServerRow> ServerRowsOf(const ServerBroker& broker) {
  QList<ServerRow> rows;
  for (const ServerEntry& e : broker.servers) rows.append({e.host, QString::number(e.port)});
  return rows;
}

}  // namespace desk
