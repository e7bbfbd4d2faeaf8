// The closed-link event the receive tasks queue for the GUI when a wait of theirs fails.
#pragma once

// Queues the closed-link event into "FAST" unless the client is closing its sockets itself.
void Process_PostCloseEvent();
