#include <QCoreApplication>

#include <gtest/gtest.h>

// The timers of the intake and the FTP client's answers run through the event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
