#pragma once

#include <QString>

namespace desk {

// A window that keeps lines of text for the operator (the received-messages
// and the system-message windows); the dispatch writes to it without knowing
// the window.
class MessageLog {
 public:
  virtual ~MessageLog() = default;
  virtual void AppendLine(const QString& line) = 0;
};

}  // namespace desk
