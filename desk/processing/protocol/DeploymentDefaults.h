#pragma once

#include "desk/processing/protocol/FieldTypes.h"

#include <QString>

namespace platform {
class Registry;
}

// The start values that an installation owns: the unit's FTP account, the
// provider's access point and FTP host, and the passwords that Programmer
// offers as the unit's current ones. They live in one registry key, written
// with the built-in values at install, so that an installation can change or
// empty them; the desk and Programmer read them from there when they start
// and hand them to DefaultValues.
namespace protocol {

// HKEY_LOCAL_MACHINE\SOFTWARE\Brakmont\QUILLMAR SERVER\UNIT DEFAULTS
QString DeploymentDefaultsKeyPath();

// The values an installation starts with.
DeploymentDefaults BuiltInDeploymentDefaults();

// The key's values; a value that is missing (or of another type) keeps its
// built-in value, an empty text stays empty. Never throws: an unreadable
// registry gives the built-in values.
DeploymentDefaults ReadDeploymentDefaults(platform::Registry& registry);

// Writes every value into the key (made when missing). Throws
// platform::RegistryError.
void WriteDeploymentDefaults(platform::Registry& registry, const DeploymentDefaults& values);

}  // namespace protocol
