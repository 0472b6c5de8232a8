#include "desk/shell/AbonentActions.h"

#include "desk/processing/data/ProcessTexts.h"
#include "desk/shell/AbonentTexts.h"
#include "desk/shell/DeskHost.h"
#include "platform/prompt/Prompter.h"

namespace desk {

void HostAbonentProcessing::MarkTablesChanged() {
  if (DeskProcessing* processing = host_.Processing()) processing->MarkTablesChanged();
}

bool HostAbonentProcessing::ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) {
  DeskProcessing* processing = host_.Processing();
  return processing && processing->ReshowStoredMessages(messageClass, phone, stopItemShown);
}

AbonentActions::AbonentActions(DeskHost& host, AbonentList& list, AbonentCursor& cursor, panel::StatusSink& status,
                               const core::Clock* clock)
    : host_(host), list_(list), cursor_(cursor), status_(status), codec_(status, clock) {}

bool AbonentActions::SetNewPassword(const QVariantMap& abonent) {
  DeskProcessing* processing = host_.Processing();
  if (!host_.DataConnected() || !processing) {
    status_.ShowStatusMessage(texts::kNoDataServer.toString());
    return false;
  }
  const QString phone = abonent.value(QStringLiteral("Phone")).toString();
  if (phone.isEmpty()) return false;
  for (;;) {
    const std::optional<QString> typed =
        host_.Prompt().AskSecret(texts::kNewPasswordCaption.toString(), texts::kNewPasswordPrompt.toString());
    if (!typed) return false;
    if (typed->size() < AbonentList::kShortestPassword) {
      status_.ShowStatusMessage(texts::kShortPassword.toString());
      continue;
    }
    // Its stored form would not fit the abonent's record.
    if (typed->size() > AbonentList::kLongestPassword) {
      status_.ShowStatusMessage(texts::kLongPassword.toString());
      continue;
    }
    const QString stored = codec_.EncodePassword(*typed);  // tells why when it cannot
    if (stored.isEmpty()) continue;
    std::weak_ptr<bool> alive = alive_;
    processing->QueuePasswordChange(
        phone, abonent.value(QStringLiteral("UserPassword")).toString(), stored, [this, alive](bool changed) {
          if (alive.expired()) return;
          if (changed) cursor_.Reload([this] { list_.Refresh(); });
          status_.ShowStatusMessage(changed ? texts::kPasswordChanged.toString()
                                            : texts::kPasswordNotChanged.toString());
        });
    return true;
  }
}

QString AbonentActions::DialogCaption(QStringView head, const QString& phone) {
  if (!list_.IsOpen()) {
    status_.ShowStatusMessage(texts::kNoAbonentConnection.toString());
    return QString();
  }
  return head.toString() + phone;
}

bool AbonentActions::ShowStoredMessages(int messageClass, const QString& phone) {
  // The information messages are shown again without a way to stop them.
  const bool stoppable = messageClass != kInfoMessages;
  if (!list_.ReshowStoredMessages(messageClass, phone, stoppable)) return false;
  // Shown only now: the pass that hides it again runs later, from the event loop.
  if (stoppable) host_.SetStopInfoVisible(true);
  host_.BringFormsToFront();
  return true;
}

void AbonentActions::CentreOnAbonent(const QString& phone) {
  if (!phone.isEmpty()) host_.CentreOnAbonent(phone);
}

}  // namespace desk
