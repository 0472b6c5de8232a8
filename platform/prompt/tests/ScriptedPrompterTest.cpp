#include <gtest/gtest.h>

#include "platform/prompt/ScriptedPrompter.h"

namespace {

using platform::Prompter;
using platform::ScriptedPrompter;

TEST(ScriptedPrompter, AnswersComeInOrderAndEverythingIsRecorded) {
  QStringList failures;
  {
    ScriptedPrompter p([&](const QString& why) { failures << why; });
    p.AnswerYesNo(true, "Start?");
    p.AnswerText(QString("abc"));
    p.AnswerFile(std::nullopt);
    p.AnswerYesNo(false);

    p.Tell("caption", "Note", Prompter::Icon::Warning);
    EXPECT_TRUE(p.AskYesNo("c", "Start?", Prompter::Icon::Question));
    EXPECT_EQ(p.AskText("c", "Name", "x"), QString("abc"));
    EXPECT_EQ(p.ChooseFile("c", "/tmp", "*.txt", false), std::nullopt);
    EXPECT_FALSE(p.AskYesNo("c", "Anything", Prompter::Icon::Warning));

    EXPECT_EQ(p.Texts(), QStringList({"Note", "Start?", "Name", "*.txt", "Anything"}));
    EXPECT_EQ(p.Told(), QStringList({"Note"}));
    EXPECT_EQ(p.Asked()[0].icon, Prompter::Icon::Warning);
    EXPECT_EQ(p.PendingAnswers(), 0);
  }
  EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

// Each way a script can go wrong is reported, and the question gets the safe answer.
TEST(ScriptedPrompter, QuestionsThatDoNotMatchTheScriptAreReported) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPrompter&)> script;
    std::function<bool(ScriptedPrompter&)> ask;  // the answer it got
    const char* failure;                          // part of the report
  };
  const Case cases[] = {
      {"nothing queued", [](ScriptedPrompter&) {},
       [](ScriptedPrompter& p) { return p.AskYesNo("c", "Stop?", Prompter::Icon::Question); }, "no answer queued"},
      {"other text", [](ScriptedPrompter& p) { p.AnswerYesNo(true, "Start?"); },
       [](ScriptedPrompter& p) { return p.AskYesNo("c", "Stop?", Prompter::Icon::Question); }, "\"Start?\""},
      {"other kind", [](ScriptedPrompter& p) { p.AnswerText(QString("x")); },
       [](ScriptedPrompter& p) { return p.AskYesNo("c", "Stop?", Prompter::Icon::Question); }, "text question"},
      {"never asked", [](ScriptedPrompter& p) { p.AnswerFile(QString("/f")); },
       [](ScriptedPrompter&) { return false; }, "never asked for"},
  };
  for (const Case& c : cases) {
    QStringList failures;
    bool answer = true;
    {
      ScriptedPrompter p([&](const QString& why) { failures << why; });
      c.script(p);
      answer = c.ask(p);
    }
    EXPECT_FALSE(answer) << c.name;
    ASSERT_FALSE(failures.isEmpty()) << c.name;
    EXPECT_TRUE(failures.join("\n").contains(c.failure)) << c.name << ": " << failures.join("\n").toStdString();
  }
}

}  // namespace
