// The client's command line: no argument for a normal start; "-p" and five positional
// values when the browser plugin starts it. No widget here, so the rules are tested alone.
#pragma once

#include <QString>

#include "ui_context.h"

enum class StartKind {
  Normal,              // no "-p" first: the other arguments are ignored
  Plugin,              // "-p": `info` holds the plugin's start values
  BrowserPathTooLong,  // "-p" with a browser path over 1023 bytes: end quietly
};

// Fills the zeroed `info` from argv[2..6] (a missing argument counts as empty; a text over
// its field's bound leaves the field empty). The proxy is "NoProxy" exactly, or the host
// before the last ":" and the port after it.
StartKind StartArguments_Parse(int argc, char* const argv[], PluginInfo& info);

// The INFO line written after a plugin start.
QString StartArguments_LogLine(const PluginInfo& info);
