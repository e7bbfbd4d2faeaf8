// Per-process test environment: every test executable runs with its own temporary
// folder as the per-user profile root and the named-mutex lock folder, so suites
// can run side by side without seeing each other's files.
#pragma once

#include <string>

namespace trelvio::test {

// The private folder made for this test process (host path, no trailing slash).
const std::string& tempRoot();

// A new empty folder below tempRoot(), named after `name` plus a counter.
std::string freshDir(const std::string& name);

// Writes `bytes` to `path` (host path), replacing the file.
void writeFile(const std::string& path, const std::string& bytes);

// The whole content of `path`, or an empty string when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace trelvio::test
