#pragma once

#include "desk/shell/MessageLogForm.h"

namespace desk {

// "Принятые сообщения": a line for every message group of the units.
class TInputMessageForm final : public MessageLogForm {
  Q_OBJECT

 public:
  static constexpr char kFormClass[] = "TInputMessageForm";
  explicit TInputMessageForm(DeskHost& host, QWidget* parent = nullptr);
};

}  // namespace desk
