#include <QGuiApplication>

#include <gtest/gtest.h>

// The renderer draws text, which needs a GUI application. Offscreen also
// when the test list is gathered, which runs without the tests' environment.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
