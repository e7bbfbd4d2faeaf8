// The main of every Qt Test suite: TRELVIO_GUI_TEST_MAIN(TestClass) at the end of a test file.
// Before the application object exists it points the per-user profile root, the lock
// folder and the runtime folder at a private temporary folder and selects the offscreen
// platform (the Xvfb runner asks for its display instead); the pictures are registered.
#pragma once

#include <QTest>

#include <functional>

namespace trelvio::guitest {

int runTests(int argc, char** argv, const std::function<int(int, char**)>& run);

// The service client's tasks run from here on: the process ends without destroying anything
// under them.
void noteClientLayerStarted();

}  // namespace trelvio::guitest

#define TRELVIO_GUI_TEST_MAIN(TestClass)                                        \
  int main(int argc, char** argv) {                                             \
    return trelvio::guitest::runTests(argc, argv, [](int count, char** args) { \
      TestClass tests;                                                          \
      return QTest::qExec(&tests, count, args);                                 \
    });                                                                         \
  }
