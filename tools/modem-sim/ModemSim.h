#pragma once

#include "Pdu.h"
#include "SimPty.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace modemsim {

// A GSM modem on a pseudo-terminal, following the AT conventions of
// 3GPP TS 27.005 / 27.007 (verbose results framed by CR LF). Lives in one
// thread; every call must come from it (ModemSimThread runs one for tests).
class ModemSim : public QObject {
  Q_OBJECT

 public:
  struct Config {
    QString machineRoot;  // the link is <machineRoot>/dev/COM<port>
    int port = 1;
    QString imsi = QStringLiteral("250990123456789");
    QString serviceCentre = QStringLiteral("+79168999100");
    int capacity = 30;                    // message slots of the storage
    int guardTimeMs = 1000;               // silence around "+++"
    int connectSpeed = 9600;
    int ringIntervalMs = 3000;
  };

  struct StoredMessage {
    int index = 0;
    bool read = false;
    bool report = false;
    QString sender;  // or the report's recipient
    QDateTime time;
    QString text;
    EncodedPdu pdu;
    quint8 status = 0;  // reports
    quint8 reference = 0;
  };

  struct SentMessage {
    QString destination;
    QString text;
    QByteArray pduHex;  // empty in text mode
    int reference = 0;
    bool reportRequested = false;
  };

  explicit ModemSim(Config config, QObject* parent = nullptr);
  ~ModemSim() override;

  bool plugIn(QString* error = nullptr);  // new pty, link, factory state (storage kept)
  void unplug();                          // close the master, remove the link
  bool isPlugged() const { return pty_.master() >= 0; }
  QString linkPath() const { return pty_.linkPath(); }

  // A message from a phone; stored and announced, stored silently or
  // delivered directly, as AT+CNMI says. Returns the storage index, 0 when
  // delivered directly, -1 when the storage is full.
  int deliverSms(const QString& from, const QString& text, const QDateTime& time = QDateTime());
  // A hand-made PDU; sender, text and time serve the text-mode forms.
  int deliverPdu(const EncodedPdu& pdu, const QString& sender = QString(), const QString& text = QString(),
                 const QDateTime& time = QDateTime());

  // An incoming data call: RING (+ "+CLIP" when enabled) every ringIntervalMs,
  // `rings` times. After ATA: CONNECT, data mode.
  void ring(const QString& caller, int rings = 1);
  void sendCallData(const QByteArray& bytes);  // from the unit, during a call
  void remoteHangUp();                         // NO CARRIER
  bool inCall() const { return call_ == Call::Connected || call_ == Call::OnlineCommand; }
  QByteArray callDataReceived() const { return callData_; }

  // Fault injection.
  void setResponseDelay(int ms) { responseDelayMs_ = ms; }
  void setSilent(bool silent) { silent_ = silent; }
  // The next n-1 commands get no answer at all; the Nth and later ones do
  // (later ones only when `thenAnswerAll`).
  void answerOnlyNth(int n, bool thenAnswerAll = true);
  void sendRaw(const QByteArray& bytes);  // garbage or hand-made lines
  // Output the port never took (it read nothing for seconds): a test that
  // counts messages checks that this stayed 0.
  qint64 droppedBytes() const { return droppedBytes_; }
  qsizetype queuedBytes() const { return pendingOut_.size(); }
  // A command that begins with `prefix` (case-insensitive) is answered with
  // `result` ("ERROR", "+CMS ERROR: 500", "OK") instead of being run.
  void setFinalResult(const QString& prefix, const QString& result) { scripted_[prefix.toUpper()] = result; }
  void clearFinalResults() { scripted_.clear(); }
  void setReportStatus(quint8 status) { reportStatus_ = status; }

  // What the terminal sent.
  QStringList commands() const { return commands_; }
  QList<SentMessage> sentMessages() const { return sent_; }
  QList<StoredMessage> storage() const { return storage_.values(); }
  void clearRecords();

  // Current settings, for assertions.
  bool echo() const { return echo_; }
  bool textMode() const { return textMode_; }
  bool showsTextModeDetails() const { return csdh_; }  // AT+CSDH=1

 signals:
  void commandReceived(const QString& line);
  void smsSent(const QString& destination, const QString& text);

 private:
  enum class Input { Command, SmsBody, Data };
  enum class Call { Idle, Ringing, Connected, OnlineCommand };

  void factoryReset();
  void onReadable();
  void feed(const QByteArray& bytes);
  void handleLine(const QString& line);
  void execute(const QString& line);
  void finishSms(bool send);
  void respond(const QByteArray& framed);       // honours silence, delay and mute
  void unsolicited(const QByteArray& framed);   // held back per AT+CNMI during a call
  void line(const QString& text) { respond("\r\n" + text.toUtf8() + "\r\n"); }
  void ok() { line(QStringLiteral("OK")); }
  void error(int code, bool sms);
  void writeNow(const QByteArray& bytes);
  void flushOutput();
  void dropOutput(const QString& why);
  void endCall();
  void ringOnce();
  int store(StoredMessage message);
  QByteArray listEntry(const StoredMessage& m, bool withIndex) const;
  // The fields AT+CSDH=1 adds to a text-mode +CMT / +CMGR header.
  QString deliverDetails(const StoredMessage& m) const;
  void sendStatusReport(const SentMessage& sent);

  // Extended commands, each given the text after "AT+NAME".
  void cmgs(const QString& args);
  void cmgr(const QString& args);
  void cmgl(const QString& args);
  void cmgd(const QString& args);
  void cnmi(const QString& args);
  void cpms(const QString& args);

  Config config_;
  SimPty pty_;
  QSocketNotifier* notifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QTimer* outputTimer_ = nullptr;
  QByteArray pendingOut_;        // written in order once the pty takes it
  QElapsedTimer stalledSince_;   // the last progress of pendingOut_
  qint64 droppedBytes_ = 0;
  static constexpr qsizetype kMaxQueuedOutput = 64 << 20;
  static constexpr int kStalledOutputMs = 60000;
  QTimer* ringTimer_ = nullptr;
  QTimer* guardTimer_ = nullptr;

  // Settings (AT&F restores them).
  bool echo_ = true;
  bool textMode_ = false;
  int cmee_ = 0;
  bool clip_ = false;
  int cnmiMode_ = 0, cnmiMt_ = 0, cnmiDs_ = 0;
  int csmpFirstOctet_ = 17;
  bool csdh_ = false;  // AT+CSDH: text-mode headers with <length> and the other fields
  QStringList memories_{QStringLiteral("SM"), QStringLiteral("SM"), QStringLiteral("SM")};
  QString characterSet_ = QStringLiteral("IRA");
  // What AT+CSCS and AT+CPMS (<mem1>, <mem2>, <mem3>) take.
  inline static const QStringList kCharacterSets{QStringLiteral("GSM"), QStringLiteral("IRA"), QStringLiteral("UCS2")};
  inline static const QStringList kMemories[3] = {
      {QStringLiteral("SM"), QStringLiteral("ME"), QStringLiteral("MT"), QStringLiteral("SR")},
      {QStringLiteral("SM"), QStringLiteral("ME"), QStringLiteral("MT")},
      {QStringLiteral("SM"), QStringLiteral("ME"), QStringLiteral("MT")}};

  Input input_ = Input::Command;
  QByteArray lineBuffer_;
  QByteArray smsBody_;
  QString smsDestination_;
  int smsLength_ = 0;
  Call call_ = Call::Idle;
  QString caller_;
  int ringsLeft_ = 0;
  QByteArray callData_;
  qint64 lastDataMs_ = 0;
  int plusCount_ = 0;
  QList<QByteArray> heldIndications_;

  QMap<int, StoredMessage> storage_;
  int nextReference_ = 1;
  quint8 reportStatus_ = 0;

  int responseDelayMs_ = 0;
  bool silent_ = false;
  int muteLeft_ = 0;
  bool muteAfter_ = false;
  bool mutedNow_ = false;
  bool nthPending_ = false;
  bool mutedAfterNth_ = false;
  QMap<QString, QString> scripted_;

  QStringList commands_;
  QList<SentMessage> sent_;
};

}  // namespace modemsim
