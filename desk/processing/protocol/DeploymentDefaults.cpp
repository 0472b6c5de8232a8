#include "desk/processing/protocol/DeploymentDefaults.h"

#include "core/config/CoreSettings.h"
#include "platform/registry/Registry.h"

#include <array>

using namespace Qt::StringLiterals;

namespace protocol {
namespace {

struct DefaultValueName {
  const char16_t* name;
  QString DeploymentDefaults::*member;
};

// Registry value names, in the order they are written.
const std::array<DefaultValueName, 6> kValueNames = {{
    {u"GPRS_access_point", &DeploymentDefaults::GprsAccessPoint},
    {u"FTP_server_name", &DeploymentDefaults::FtpServerName},
    {u"FTP_user_name", &DeploymentDefaults::FtpUserName},
    {u"FTP_password", &DeploymentDefaults::FtpPassword},
    {u"Lock_password", &DeploymentDefaults::LockPassword},
    {u"Update_password", &DeploymentDefaults::UpdatePassword},
}};

}  // namespace

QString DeploymentDefaultsKeyPath() { return QString::fromLatin1(core::kRegistryKey) + u"\\UNIT DEFAULTS"_s; }

DeploymentDefaults BuiltInDeploymentDefaults() {
  DeploymentDefaults d;
  d.GprsAccessPoint = u"internet"_s;
  d.FtpServerName = QString();
  d.FtpUserName = u"quillmar"_s;
  d.FtpPassword = u"mervalto"_s;
  d.LockPassword = u"5830271946"_s;
  d.UpdatePassword = u"mervalto"_s;
  return d;
}

DeploymentDefaults ReadDeploymentDefaults(platform::Registry& registry) {
  DeploymentDefaults values = BuiltInDeploymentDefaults();
  try {
    if (!registry.OpenKeyReadOnly(u'\\' + DeploymentDefaultsKeyPath())) return values;
    for (const DefaultValueName& v : kValueNames) {
      const QString name = QString::fromUtf16(v.name);
      if (registry.GetDataType(name) == platform::RegistryDataType::String) values.*v.member = registry.ReadString(name);
    }
    registry.CloseKey();
  } catch (const platform::RegistryError&) {
    registry.CloseKey();
    return BuiltInDeploymentDefaults();
  }
  return values;
}

void WriteDeploymentDefaults(platform::Registry& registry, const DeploymentDefaults& values) {
  if (!registry.OpenKey(u'\\' + DeploymentDefaultsKeyPath(), true))
    throw platform::RegistryError(platform::RegistryError::Kind::NoKey, DeploymentDefaultsKeyPath());
  for (const DefaultValueName& v : kValueNames) registry.WriteString(QString::fromUtf16(v.name), values.*v.member);
  registry.CloseKey();
}

}  // namespace protocol
