// Test seams of the fault-report archive: the clock its proposed names are taken from, and
// the read block (for the benchmark's comparison of block sizes).
#pragma once

#include <QDateTime>

#include <cstddef>
#include <functional>

// An empty clock restores the local time of the system.
void faultReportArchiveTestingSetClock(std::function<QDateTime()> clock);
// 0 restores the shipped block of 16384 bytes.
void faultReportArchiveTestingSetReadBlock(size_t bytes);
