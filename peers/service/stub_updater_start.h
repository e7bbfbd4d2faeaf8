// What the stand-in service does with the update-start record: it starts the updater that
// lies in "update/" beside the client, as the installed layout has it.
#pragma once

#include <string>
#include <vector>

namespace trelvio::peers {

// The record's texts, read bounded.
struct UpdateStartRecord {
  std::string updaterPath;  // one trailing ";" dropped
  std::string installerPath;
  std::string address;
  std::string user;
  bool plugin = false;  // the flag byte is 'Y'
};

// False when the body is shorter than the record.
bool readUpdateStartRecord(const std::vector<unsigned char>& body, UpdateStartRecord* record);

// The updater the record leads to: "update/TrelvioUpdate" in the folder of its updater path.
std::string updaterProgramOf(const UpdateStartRecord& record);

// Starts that updater (no shell) with argv[0] = installer ";" address ";" user ";" flag,
// this process's environment, the user's temporary folder as its working folder and
// /dev/null as its standard handles; it is not waited for. False, with a line on stderr, when it is not a regular file or cannot be
// started.
bool startUpdater(const UpdateStartRecord& record);

}  // namespace trelvio::peers
