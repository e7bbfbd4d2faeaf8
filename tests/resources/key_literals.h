// Finds the language-file keys that sources and forms name, for the key coverage test.
//
// A key is "/SECTION/KEY" (the leading "/" optional). Only whole string literals count: a key
// in a comment is no use of it, and a literal that is a key's section alone, a key cut off after
// "_" or a key without its section is a key glued together at run time.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct KeyLiteral {
  std::string file;  // where it was found, for the failure message
  std::string text;  // the literal as written
};

struct KeyLiteralScan {
  std::vector<KeyLiteral> keys;       // whole keys, written with or without the leading "/"
  std::vector<KeyLiteral> fragments;  // parts of a key that something glues together
};

// The string literals of C++ text, comments and character literals skipped, raw strings read.
std::vector<std::string> cppStringLiterals(const std::string& source);

// The texts of a designer form's <string> elements, XML entities decoded.
std::vector<std::string> formStrings(const std::string& form);

// Sorts one text: a key, a fragment of one, or neither. `listedKeys` (each with its leading "/")
// tells a key part written without its section.
void classifyLiteral(const std::string& file, const std::string& text, const std::set<std::string>& listedKeys,
                     KeyLiteralScan& scan);

// Scans every .cpp, .h and .ui file below the folders that exist (missing ones are skipped).
KeyLiteralScan scanKeyLiterals(const std::vector<std::filesystem::path>& roots, const std::set<std::string>& listedKeys);

// "/SECTION/KEY" for a key written with or without its leading "/".
std::string withLeadingSlash(const std::string& key);
