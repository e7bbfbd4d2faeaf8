// The first contact with the background service and the start of the plugin listener.
#pragma once

// Connects the service client to the service; on failure warns (the refusal's text with
// the caller tag "main", the service-closed text, or the time-out caption) and is false.
bool Util_CheckPromoteService();
// True when the listener for the browser plugin was started.
bool Util_StartPluginThread();
