// Captures the platform print hook's reports as formatted text, for tests that check a
// module's exact report texts. Thread-safe: reports may come from any thread.
#pragma once

#include <string>
#include <vector>

namespace trelvio::test {

// Clears what was captured and registers the capturing print hook.
void printCaptureStart();
// Puts the default print hook back.
void printCaptureStop();
void printCaptureClear();
std::vector<std::string> printCaptureTexts();
// The newest report, or "" when none came.
std::string printCaptureLast();

}  // namespace trelvio::test
