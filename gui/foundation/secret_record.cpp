#include "secret_record.h"

#include <utility>

#include "secret_record_testing.h"

namespace {

SecretRecordObserver& observer() {
  static SecretRecordObserver instance;
  return instance;
}

}  // namespace

void Util_SecureWipe(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void Util_SecureWipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) {
    Util_SecureWipe(bytes.data(), static_cast<size_t>(bytes.size()));
  }
  bytes.clear();
}

namespace secret_record_detail {

void noteAcquired(const void* data, size_t size) {
  if (observer()) observer()(SecretRecordEvent::Acquired, data, size);
}

void noteReleased(const void* data, size_t size) {
  if (observer()) observer()(SecretRecordEvent::Released, data, size);
}

}  // namespace secret_record_detail

void secretRecordTestingSetObserver(SecretRecordObserver observer_) { observer() = std::move(observer_); }
