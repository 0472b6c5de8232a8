#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

namespace core {

// The channel values of a channel key (PORTS\ComPortN), loaded at each opening.
// The six switches hold 0 or 1, the five option codes the low byte of their
// registry value.
struct ModemSetting {
  std::uint8_t Line_Modem = 0;
  std::uint8_t Allow_Input_Ring = 0;
  std::uint8_t Allow_Send = 0;
  std::uint8_t Manage_IP = 0;  // read, not used by the service
  std::uint8_t Delete_SMS = 0;
  std::uint8_t Verify_Modem = 0;
  std::uint8_t CMD_CMEE = 0;
  std::uint8_t CMD_CLIP = 0;
  std::uint8_t CMD_CMGF = 0;
  std::uint8_t CMD_CNMI = 0;
  std::uint8_t CMD_CPMS = 0;
  QString GSM_Modem_String;
  QString Line_Modem_String;
  std::uint8_t Trace_Cannel = 0;

  bool operator==(const ModemSetting&) const = default;
};

// The AT engine's result flags. The line parser and the prompt detector set
// them in the main thread; the waits (in any thread) consume them.
struct PortMessage {
  std::atomic<bool> OK{false};
  std::atomic<bool> Error{false};
  std::atomic<bool> Prompt{false};
  QString ErrorCode;  // code text of the last +CME/+CMS ERROR; main thread only

  // Forgets every result that has not been waited for.
  void ClearResults() {
    OK = false;
    Error = false;
    Prompt = false;
  }
};

// Receive state of the line parser (main thread only).
struct SmsInfo {
  std::uint8_t WaitBody = 0;
  std::uint8_t Report = 0;
  std::int32_t Index = 0;
  QString Phone;
  QString IMSI;
  QString Text;
};

// Data-call state. The flags are read by the channel check and the send queue
// as well as the line parser; the texts belong to the main thread.
struct CallInfo {
  std::atomic<bool> CallUp{false};
  std::atomic<bool> IncomingCall{false};
  QString Phone;
  QString IMSI;
  QString Line;
};

}  // namespace core
