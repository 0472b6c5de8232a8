#pragma once

// What the abonent window's menu items do beside its widgets: the remote
// password change through the processing thread, the stored messages shown
// again, the command and query dialogs' captions; and the processing thread
// of the desk as the abonent list asks for it.

#include <QString>
#include <QVariantMap>

#include <memory>

#include "desk/shell/AbonentCursor.h"
#include "desk/shell/AbonentList.h"
#include "panel/codec/PasswordCodec.h"

namespace desk {

class DeskHost;

// The host's processing thread, when it exists, behind the list's seam.
class HostAbonentProcessing final : public AbonentProcessing {
 public:
  explicit HostAbonentProcessing(DeskHost& host) : host_(host) {}
  void MarkTablesChanged() override;
  bool ReshowStoredMessages(int messageClass, const QString& phone, bool stopItemShown) override;

 private:
  DeskHost& host_;
};

class AbonentActions {
 public:
  // The message buttons' classes (the group class + 1).
  static constexpr int kInfoMessages = 4;

  // `status`: the abonent window's status bar.
  AbonentActions(DeskHost& host, AbonentList& list, AbonentCursor& cursor, panel::StatusSink& status,
                 const core::Clock* clock = nullptr);

  // SetNewPasswordBtnClick for `abonent` (a Users row): only while the data
  // connection is up, asks for the new password until it can be stored or
  // the operator cancels, and queues the change to the processing thread.
  // The answer is told in the status bar, and the rows are read again when
  // it was changed. True when the change was queued.
  bool SetNewPassword(const QVariantMap& abonent);

  // The caption of the command launcher ("Передача команды абоненту ") or
  // of the query dialog for `phone`; empty, told, when the abonent table is
  // not open.
  QString DialogCaption(QStringView head, const QString& phone);

  // A message button: the stored messages of class `messageClass` (1 ALARM
  // ... 5 GPS) of `phone` shown again, the main window brought to the front
  // and, for all but the information messages, the stop item shown. False,
  // with nothing changed, when no processing thread takes it.
  bool ShowStoredMessages(int messageClass, const QString& phone);
  // A double click in the short grid: the map centred on the abonent.
  void CentreOnAbonent(const QString& phone);

 private:
  DeskHost& host_;
  AbonentList& list_;
  AbonentCursor& cursor_;
  panel::StatusSink& status_;
  panel::PasswordCodec codec_;
  // The answer of a queued change may come after the window is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace desk
