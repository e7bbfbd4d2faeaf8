// The updater's log function: every line of the updater goes through it.
#pragma once

#include <QString>

#include <cstdint>

// The text as one log line, as it stands ("%" is no directive); always 0.
int32_t Update_WriteLog(uint32_t module, uint32_t level, const QString& text);
