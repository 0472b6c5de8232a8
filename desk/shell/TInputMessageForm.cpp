#include "desk/shell/TInputMessageForm.h"

namespace desk {

TInputMessageForm::TInputMessageForm(DeskHost& host, QWidget* parent)
    : MessageLogForm(host, QStringLiteral("InputMessageForm"), QLatin1String(kFormClass),
                     QStringLiteral("Принятые сообщения"), parent) {}

}  // namespace desk
