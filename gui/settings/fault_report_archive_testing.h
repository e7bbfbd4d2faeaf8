// Test seam of the fault-report archive: the clock its proposed names are taken from.
#pragma once

#include <QDateTime>

#include <functional>

// An empty clock restores the local time of the system.
void faultReportArchiveTestingSetClock(std::function<QDateTime()> clock);
