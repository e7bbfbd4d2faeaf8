// The stand-in for the client's installer, as the updater starts it: driven by the
// environment it inherits.
//   TRELVIO_STUB_INSTALLER_EXIT       exit code (default 4, success)
//   TRELVIO_STUB_INSTALLER_RUN_MS     running time before the end (default 0)
//   TRELVIO_STUB_INSTALLER_ARGV_FILE  file receiving the argument vector, one element a line
//   TRELVIO_STUB_INSTALLER_FAULT      "chatty" (megabytes to standard output), "stdin" (reads
//                                     standard input to its end first), "segv" (crashes),
//                                     "hang" (never ends)
#pragma once

int StubInstaller_Run(int argc, char** argv);
