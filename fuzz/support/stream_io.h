// Byte streams between a fuzz target and the client: local socket pairs, and whole sends
// and receives on them.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest input a target feeds through one pair: below what a local socket buffers,
// so a send never waits for a reader.
constexpr size_t kFuzzMaxStream = 128 * 1024;

// A connected pair whose buffers hold kFuzzMaxStream bytes; false when none could be made.
bool fuzzSocketPair(int ends[2]);
// A pair whose second end holds `data` and then the end of the stream, so a receive that
// needs more fails at once; ends[0] is the sender's end (still to be closed).
bool fuzzFedStream(const uint8_t* data, size_t size, int ends[2]);
// Sends all of `size` bytes without raising SIGPIPE; false when the other end stopped
// taking them.
bool fuzzSendAll(int socket, const uint8_t* data, size_t size);
// Receives exactly `size` bytes; false at the end of the stream or on an error.
bool fuzzReceiveAll(int socket, uint8_t* data, size_t size);
