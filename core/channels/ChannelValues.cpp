#include "core/channels/ChannelValues.h"

#include "platform/registry/Registry.h"

namespace core {

using K = ChannelValueKind;
using S = ModemSetting;

const std::array<ChannelValue, 14> kChannelValues{{
    {"Line_Modem", K::Switch, &S::Line_Modem},
    {"Allow_Input_Ring", K::Switch, &S::Allow_Input_Ring},
    {"Allow_Send", K::Switch, &S::Allow_Send},
    {"Manage_IP", K::Switch, &S::Manage_IP},
    {"Delete_SMS", K::Switch, &S::Delete_SMS},
    {"Verify_Modem", K::Switch, &S::Verify_Modem},
    {"CMD_CMEE", K::Code, &S::CMD_CMEE},
    {"CMD_CLIP", K::Code, &S::CMD_CLIP},
    {"CMD_CMGF", K::Code, &S::CMD_CMGF},
    {"CMD_CNMI", K::Code, &S::CMD_CNMI},
    {"CMD_CPMS", K::Code, &S::CMD_CPMS},
    {"GSM_Modem_String", K::Text, &S::GSM_Modem_String},
    {"Line_Modem_String", K::Text, &S::Line_Modem_String},
    {"Trace_Cannel", K::Boolean, &S::Trace_Cannel},
}};

void ReadChannelValues(platform::Registry& registry, ModemSetting& setting) {
  for (const ChannelValue& v : kChannelValues) {
    const QString name = QLatin1String(v.name);
    if (v.kind == K::Text) {
      // ReadString throws TypeMismatch for an integer stored under a text name.
      setting.*std::get<QString S::*>(v.member) = registry.ValueExists(name) ? registry.ReadString(name) : QString();
      continue;
    }
    const qint32 value = registry.ReadInteger(name);  // throws when missing or of another type
    std::uint8_t& member = setting.*std::get<std::uint8_t S::*>(v.member);
    member = v.kind == K::Code ? std::uint8_t(value & 0xFF) : std::uint8_t(value != 0 ? 1 : 0);
  }
}

}  // namespace core
