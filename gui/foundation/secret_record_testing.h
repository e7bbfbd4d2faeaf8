// Test seam of the secret holder: an observer sees each record when it is acquired and
// again after its wipe, just before its memory is given back.
#pragma once

#include <cstddef>
#include <functional>

enum class SecretRecordEvent { Acquired, Released };

using SecretRecordObserver = std::function<void(SecretRecordEvent, const void* data, size_t size)>;

// An empty observer stops the reports.
void secretRecordTestingSetObserver(SecretRecordObserver observer);
