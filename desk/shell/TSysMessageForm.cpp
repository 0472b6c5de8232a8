#include "desk/shell/TSysMessageForm.h"

namespace desk {

TSysMessageForm::TSysMessageForm(DeskHost& host, QWidget* parent)
    : MessageLogForm(host, QStringLiteral("SysMessageForm"), QLatin1String(kFormClass),
                     QStringLiteral("Системные сообщения"), parent) {}

}  // namespace desk
