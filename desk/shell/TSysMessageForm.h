#pragma once

#include "desk/shell/MessageLogForm.h"

namespace desk {

// "Системные сообщения": the system's messages for the abonents.
class TSysMessageForm final : public MessageLogForm {
  Q_OBJECT

 public:
  static constexpr char kFormClass[] = "TSysMessageForm";
  explicit TSysMessageForm(DeskHost& host, QWidget* parent = nullptr);
};

}  // namespace desk
