#include "platform/serial/PacketSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::PacketSplitter;

namespace {

using Config = PacketSplitter::Config;

struct Case {
  const char* name;
  Config config;
  std::vector<QByteArray> chunks;
  std::vector<QByteArray> packets;
  qint64 dropped = 0;
};

std::vector<QByteArray> run(const Config& config, const std::vector<QByteArray>& chunks, qint64* dropped) {
  PacketSplitter splitter(config);
  std::vector<QByteArray> out;
  for (const auto& chunk : chunks)
    for (const auto& packet : splitter.feed(chunk)) out.push_back(packet);
  if (dropped) *dropped = splitter.droppedBytes();
  EXPECT_LE(splitter.pendingBytes(), config.bufferLimit);
  return out;
}

std::vector<QByteArray> byteByByte(const std::vector<QByteArray>& chunks) {
  std::vector<QByteArray> bytes;
  for (const auto& chunk : chunks)
    for (char c : chunk) bytes.emplace_back(1, c);
  return bytes;
}

QByteArray joined(const std::vector<QByteArray>& chunks) {
  QByteArray all;
  for (const auto& chunk : chunks) all += chunk;
  return all;
}

const Config kLines = PacketSplitter::lineSplitter().config();
const Config kPrompt = PacketSplitter::promptDetector().config();

std::vector<Case> cases() {
  const QByteArray longLine(0x3FFFF, 'x');
  const QByteArray fullLine(0x3FFFD, 'y');  // with CR LF exactly the packet size
  return {
      {"modem answer", kLines, {"AT+CMGR=3\r\n+CMGR: \"REC UNREAD\"\r\nhello\r\n\r\nOK\r\n"},
       {"AT+CMGR=3", "+CMGR: \"REC UNREAD\"", "hello", "", "OK"}},
      {"CR LF split across chunks", kLines, {"OK\r", "\nRI", "NG\r", "\n"}, {"OK", "RING"}},
      {"leading empty lines", kLines, {"\r\n\r\nOK\r\n"}, {"", "", "OK"}},
      {"unfinished line is held back", kLines, {"OK\r\npart", "ial"}, {"OK"}},
      {"lone CR stays in the line", kLines, {"a\rb\n\r\n"}, {"a\rb\n"}},
      {"prompt reaches the next line", kLines, {"\r\n> ", "text\r\n"}, {"", "> text"}},
      {"line at exactly the size", kLines, {fullLine + "\r\n"}, {fullLine}},
      {"line over the size is cut", kLines, {longLine, "z\r\n"}, {longLine, "z"}},
      {"prompt after CR LF", kPrompt, {"\r\n> "}, {""}},
      {"prompt inside a line", kPrompt, {"a>b", ">c\r\n>"}, {"", "", ""}},
      {"no prompt", kPrompt, {"OK\r\n+CMGS: 12\r\n"}, {}},
      {"run of prompts", kPrompt, {">>>>>>>>"}, {"", "", "", "", "", "", "", ""}},
      {"overflow drops the pending bytes",
       Config{"", "\r\n", 0, 8, false},
       {"0123456789\r\nOK\r\n"},
       {"9", "OK"},
       9},
      {"overflow, then the next start string",
       Config{"#", "\r\n", 0, 4, false},
       {"x#abcdef\r\n#1\r\n"},
       {"1"},
       5},
      {"cut by size", Config{"", "\r\n", 4, 16, false}, {"abcdef\r\n"}, {"abcd", "ef"}},
      {"stop ending beyond the size loses to it", Config{"", "\r\n", 4, 16, false}, {"abc\r\n"}, {"abc\r"}},
      {"strings included", Config{"#", "\r\n", 0, 64, true}, {"xx#12\r", "\nyy#3\r\n"}, {"#12\r\n", "#3\r\n"}},
      {"start string split across chunks", Config{"<<", ">>", 0, 64, false}, {"junk<", "<body>", ">tail"}, {"body"}},
  };
}

}  // namespace

// Every case runs as given, byte by byte and in one piece: the packets must
// not depend on the chunking.
TEST(SerialPacketSplitter, CutsPacketsWhateverTheChunking) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    qint64 dropped = -1;
    EXPECT_EQ(run(c.config, c.chunks, &dropped), c.packets);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(run(c.config, byteByByte(c.chunks), &dropped), c.packets);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(run(c.config, {joined(c.chunks)}, &dropped), c.packets);
    EXPECT_EQ(dropped, c.dropped);
  }
}

// The channel feeds both splitters with every byte: a ">" inside a line fires
// the prompt at once and still reaches the line.
TEST(SerialPacketSplitter, LineSplitterAndPromptDetectorShareTheStream) {
  auto lines = PacketSplitter::lineSplitter();
  auto prompt = PacketSplitter::promptDetector();
  EXPECT_EQ(prompt.feed("AT+CMGS=21\r\r\n> ").size(), 1);
  EXPECT_EQ(lines.feed("AT+CMGS=21\r\r\n> "), QList<QByteArray>{"AT+CMGS=21\r"});
  EXPECT_TRUE(prompt.feed("\r\n+CMGS: 7\r\n").isEmpty());
  EXPECT_EQ(lines.feed("\r\n+CMGS: 7\r\n"), (QList<QByteArray>{"> ", "+CMGS: 7"}));
}

// A stream without stop strings never grows the buffer past its limit.
TEST(SerialPacketSplitter, RunawayInputStaysBounded) {
  PacketSplitter splitter(Config{"", "\r\n", 0, 1000, false});
  const QByteArray noise(4096, 'n');
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(splitter.feed(noise).isEmpty());
    EXPECT_LE(splitter.pendingBytes(), 1000);
  }
  EXPECT_GT(splitter.droppedBytes(), 400000 - 1000);
}
