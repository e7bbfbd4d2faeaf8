// Puts the browser plugin's backup library back in place after a failed install.
#pragma once

// `folder`: the updater's own folder, zero-terminated, forward slashes, no trailing slash.
// Handles "zqvagt32" and then "zqvagt64" beside it; a folder without a backup keeps its
// library.
void Update_RestoreBrowserAgent(const char* folder);
