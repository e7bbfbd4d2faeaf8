// The updater program TrelvioUpdate. Its test variant (the same sources, built into a test
// product folder) records and answers its result box from the environment first.
#include "update_entry.h"

#ifdef TRELVIO_UPDATE_TEST_VARIANT
#include "update_test_variant.h"
#endif

int main(int argc, char** argv) {
#ifdef TRELVIO_UPDATE_TEST_VARIANT
  UpdateTestVariant_Install();
#endif
  return Update_Main(argc, argv);
}
