// Test seam of the library clock: the records and hooks are process-wide, so a test that
// shares its process with others puts them back to their load-time state (all zero, no
// hooks) before it starts.
#pragma once

void vosSystimeTestingReset();
