#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// What the registry throws. The kinds tell apart what callers handle apart: a
// value that is not there (fall back to a default) from one of another type
// (a configuration error).
class RegistryError : public std::runtime_error {
 public:
  enum class Kind {
    MissingValue,  // the value does not exist
    TypeMismatch,  // the value exists with another type
    NoKey,         // no key is open, the open key was deleted, or it is read-only
    Io,            // the hive file or its directory cannot be read or written
    Parse,         // the hive file is broken; the message names the file and line
    BadName,       // a name that a hive file cannot hold (a control character)
  };

  RegistryError(Kind kind, const QString& message)
      : std::runtime_error(message.toStdString()), m_kind(kind) {}

  Kind kind() const { return m_kind; }

 private:
  Kind m_kind;
};

}  // namespace platform
