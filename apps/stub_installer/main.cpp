#include "stub_installer.h"

int main(int argc, char** argv) { return StubInstaller_Run(argc, argv); }
