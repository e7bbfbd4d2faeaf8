// The client program's entry point.
#include "client_start.h"
#ifdef TRELVIO_TEST_VARIANT
#include "test_variant.h"
#endif

int main(int argc, char* argv[]) {
  ClientStartHooks hooks;
#ifdef TRELVIO_TEST_VARIANT
  hooks.applicationMade = TestVariant_Install;
#endif
  return ClientStart_Run(argc, argv, hooks);
}
