// The text form of the stand-in service's script and commands (see peers/README.md), for
// the program form: one line per reply or command, '#' starts a comment.
#pragma once

#include <string>

#include "stub_service.h"

namespace trelvio::peers {

// Applies one line to the service: a reply ("port-answer ...", "answer ...") or a command
// ("notify ...", "send ...", "close LINK", "reset LINK"). Empty and comment lines do nothing.
// False with a reason in `error` when the line is not understood; "quit" sets `quit`.
bool applyScriptLine(StubService& service, const std::string& line, std::string* error, bool* quit = nullptr);

// Applies every line of a file; false at the first line that fails, naming it in `error`.
bool loadScriptFile(StubService& service, const std::string& path, std::string* error);

}  // namespace trelvio::peers
