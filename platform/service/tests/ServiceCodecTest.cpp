// The pure parts: state names, the wire protocol, the registration file, the
// name rule and the peer rule.

#include "platform/service/PeerCredentials.h"
#include "platform/service/Protocol.h"
#include "platform/service/Registration.h"
#include "platform/service/ServiceState.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ServiceState, NamesRoundTripAndKeepWindowsNumbers) {
  struct Case {
    ServiceState state;
    int windowsNumber;
    const char* name;
    const char* text;
    bool pending;
  };
  const Case cases[] = {
      {ServiceState::Stopped, 1, "stopped", "STOPPED", false},
      {ServiceState::StartPending, 2, "start-pending", "START_PENDING", true},
      {ServiceState::StopPending, 3, "stop-pending", "STOP_PENDING", true},
      {ServiceState::Running, 4, "running", "RUNNING", false},
      {ServiceState::ContinuePending, 5, "continue-pending", "CONTINUE_PENDING", true},
      {ServiceState::PausePending, 6, "pause-pending", "PAUSE_PENDING", true},
      {ServiceState::Paused, 7, "paused", "PAUSED", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(int(c.state), c.windowsNumber);
    EXPECT_EQ(ServiceStateName(c.state), QString::fromLatin1(c.name));
    EXPECT_EQ(ParseServiceState(QString::fromLatin1(c.name)), c.state);
    EXPECT_EQ(ServiceStateText(c.state), QString::fromLatin1(c.text));
    EXPECT_EQ(IsPendingState(c.state), c.pending);
  }
  EXPECT_FALSE(ParseServiceState(u"Running"));
  EXPECT_FALSE(ParseServiceState(u""));
}

TEST(ServiceProtocol, ControlsParseWithTheirLineEndsOnly) {
  for (Control control : {Control::Interrogate, Control::Stop, Control::Pause, Control::Continue}) {
    const QByteArray line = FormatControl(control);
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(ParseControl(line), control);
    EXPECT_EQ(ParseControl(line.chopped(1) + "\r\n"), control);
  }
  for (const char* garbage : {"", "\n", "stop\n", "STOP \n", " STOP\n", "STOPPED\n", "INTERROGATE STOP\n"})
    EXPECT_FALSE(ParseControl(QByteArray(garbage))) << garbage;
}

TEST(ServiceProtocol, AnswersRoundTrip) {
  ControlAnswer ok;
  ok.ok = true;
  ok.state = ServiceState::PausePending;
  ok.waitHintMs = 5000;
  EXPECT_EQ(FormatAnswer(ok), "OK pause-pending 5000\n");
  const std::optional<ControlAnswer> back = ParseAnswer(FormatAnswer(ok));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->ok);
  EXPECT_EQ(back->state, ServiceState::PausePending);
  EXPECT_EQ(back->waitHintMs, 5000);

  ControlAnswer refusal;
  refusal.error = QStringLiteral("Access is denied.\nsecond line");
  const QByteArray line = FormatAnswer(refusal);
  EXPECT_EQ(line.count('\n'), 1) << "an error text must stay one line";
  const std::optional<ControlAnswer> error = ParseAnswer(line);
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->ok);
  EXPECT_EQ(error->error, QStringLiteral("Access is denied. second line"));
}

TEST(ServiceProtocol, MalformedAnswersAreRejected) {
  const char* lines[] = {
      "",
      "OK",
      "OK running",           // no wait hint
      "OK running x",         // hint not a number
      "OK running -5",        // negative hint
      "OK sleeping 0",        // unknown state
      "OK running 0 extra",   // one field too many
      "ERRORS are here",      // not the ERROR word
      "ok running 0",
  };
  for (const char* line : lines) EXPECT_FALSE(ParseAnswer(QByteArray(line))) << line;
  // A bare ERROR still is an error, with a text that says so.
  const std::optional<ControlAnswer> bare = ParseAnswer("ERROR\n");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->ok);
  EXPECT_FALSE(bare->error.isEmpty());
}

TEST(ServiceRegistrationCodec, RoundTripsEveryField) {
  ServiceRegistration registration;
  registration.name = QStringLiteral("Demo");
  registration.displayName = QStringLiteral("Демо service = first");  // '=' and non-ASCII in a value
  registration.commandLine = QStringLiteral("/opt/demo/bin/demo --flag \"a b\"");
  registration.startType = StartType::Automatic;
  registration.waitHintMs = 2500;
  QString error;
  const std::optional<ServiceRegistration> back =
      ParseRegistration(registration.name, FormatRegistration(registration), &error);
  ASSERT_TRUE(back) << error.toStdString();
  EXPECT_EQ(back->name, registration.name);
  EXPECT_EQ(back->displayName, registration.displayName);
  EXPECT_EQ(back->commandLine, registration.commandLine);
  EXPECT_EQ(back->startType, StartType::Automatic);
  EXPECT_EQ(back->waitHintMs, 2500);
}

TEST(ServiceRegistrationCodec, HandWrittenFilesParse) {
  // CRLF, a comment, an unknown key, start type in capitals, no display name.
  const QByteArray text = "# written by hand\r\nCommandLine=/bin/true\r\nStartType=Disabled\r\nColour=blue\r\n";
  QString error;
  const std::optional<ServiceRegistration> registration = ParseRegistration(QStringLiteral("X"), text, &error);
  ASSERT_TRUE(registration) << error.toStdString();
  EXPECT_EQ(registration->commandLine, QStringLiteral("/bin/true"));
  EXPECT_EQ(registration->startType, StartType::Disabled);
  EXPECT_EQ(registration->displayName, QStringLiteral("X"));
  EXPECT_EQ(registration->waitHintMs, 0);
}

TEST(ServiceRegistrationCodec, BadFilesSayWhichLine) {
  struct Case {
    const char* text;
    const char* errorHas;
  };
  const Case cases[] = {
      {"DisplayName=A\n", "no command line"},
      {"CommandLine=   \n", "no command line"},
      {"CommandLine=/bin/true\nStartType=sometimes\n", "line 2"},
      {"CommandLine=/bin/true\nWaitHint=soon\n", "line 2"},
      {"CommandLine=/bin/true\nWaitHint=-1\n", "line 2"},
      {"CommandLine=/bin/true\njust text\n", "line 2"},
      {"=value\nCommandLine=/bin/true\n", "line 1"},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(ParseRegistration(QStringLiteral("X"), QByteArray(c.text), &error)) << c.text;
    EXPECT_TRUE(error.contains(QLatin1String(c.errorHas))) << c.text << " -> " << error.toStdString();
  }
}

TEST(ServiceRegistrationCodec, NamesAreOnePlainPathComponent) {
  for (const char* good : {"SocketServer", "core-1", "a_b.c", "X"})
    EXPECT_TRUE(CheckServiceName(QString::fromLatin1(good)).isEmpty()) << good;
  for (const char* bad : {"", ".hidden", "..", "a/b", "../x", "with space", "tab\tname", "ä"})
    EXPECT_FALSE(CheckServiceName(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(ServicePeer, OnlyRootAndTheOwnerMayControl) {
  struct Case {
    uid_t peer;
    uid_t owner;
    bool allowed;
  };
  const Case cases[] = {
      {1000, 1000, true},    // the owner
      {0, 1000, true},       // root
      {0, 0, true},          // root owning the root
      {1001, 1000, false},   // another user
      {65534, 0, false},     // nobody, root's machine root
      {1000, 0, false},      // a user, root's machine root
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeerMayControl(c.peer, c.owner), c.allowed) << "peer " << c.peer << " owner " << c.owner;
}
