#include <QCoreApplication>

#include <gtest/gtest.h>

// The timer, the lookups and the echo replies run through the event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
