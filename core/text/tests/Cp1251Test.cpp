#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace core {
namespace {

TEST(UnitMessageWindows1251, CyrillicBothWays) {
  if (!HasWindows1251()) GTEST_SKIP() << "this Qt has no Windows-1251 codec";
  const QByteArray bytes("\xC4\xE0\xF2\xF7\xE8\xEA \xB8\xA8 \x88 12");
  const QString text = u"Датчик ёЁ € 12"_s;
  EXPECT_EQ(FromWindows1251(bytes), text);
  EXPECT_EQ(ToWindows1251(text), bytes);
}

TEST(UnitMessageWindows1251, WhatTheCodeCannotHoldIsRefused) {
  if (!HasWindows1251()) GTEST_SKIP() << "this Qt has no Windows-1251 codec";
  EXPECT_EQ(ToWindows1251(u"Датчик 中"_s), std::nullopt);
}

TEST(UnitMessageWindows1251, EveryByteReadsAndWritesBack) {
  if (!HasWindows1251()) GTEST_SKIP() << "this Qt has no Windows-1251 codec";
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const auto text = FromWindows1251(all);
  ASSERT_TRUE(text.has_value());
  ASSERT_EQ(text->size(), 256);
  EXPECT_EQ(text->at(0xC0), QChar(u'А'));
  EXPECT_EQ(text->at(0xFF), QChar(u'я'));
  EXPECT_EQ(ToWindows1251(*text), all);
}

TEST(UnitMessageWindows1251, CodecIsThere) {
  // Debian's Qt is built with ICU; a build without it would garble the units' texts.
  EXPECT_TRUE(HasWindows1251());
}

}  // namespace
}  // namespace core
