// Shared entry point of the test programs: a QApplication exists for the
// tests that need Qt (on the offscreen platform), and the kernel-only tests
// simply ignore it. The settings store is a fresh temporary one.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/shared_state.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Every test program starts from an empty settings store of its own, never
  // the user's.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  ::testing::InitGoogleTest(&argc, argv);
  // Each test gives back the shared state it changed: the listener fails the
  // one that does not.
  shared_state::install_listener();
  return RUN_ALL_TESTS();
}
