// What the service client's log folder holds. Without the client layer, capture() points
// the log at a fresh folder with every level on first.
#pragma once

#include <string>

namespace trelvio::guitest {

// The log module writes to a fresh folder with every level on (no client start-up needed).
void captureClientLog();
std::string clientLogText();
bool clientLogHas(const std::string& line);

}  // namespace trelvio::guitest
