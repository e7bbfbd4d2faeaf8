// A holder for records that carry secrets (passwords on their way to the service): the
// record starts all zero and is wiped before its memory is given back, by a wipe the
// compiler may not drop as a dead store. Also the wipe of a byte array that held a secret.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <type_traits>

// Overwrites `size` bytes with zeros through a volatile access, so the writes stay even
// when nothing reads the memory afterwards.
void Util_SecureWipe(void* data, size_t size);
// Wipes the array's bytes and empties it. Meant for an array the caller alone holds (what
// toUtf8() hands back); a shared one would be copied first and the other copy kept.
void Util_SecureWipe(QByteArray& bytes);

namespace secret_record_detail {
void noteAcquired(const void* data, size_t size);
void noteReleased(const void* data, size_t size);
}  // namespace secret_record_detail

template <typename Record>
class SecretRecord {
  static_assert(std::is_trivially_copyable<Record>::value, "a secret record is a plain record");

 public:
  SecretRecord() : record_() { secret_record_detail::noteAcquired(&record_, sizeof record_); }
  ~SecretRecord() {
    Util_SecureWipe(&record_, sizeof record_);
    secret_record_detail::noteReleased(&record_, sizeof record_);
  }
  SecretRecord(const SecretRecord&) = delete;
  SecretRecord& operator=(const SecretRecord&) = delete;

  Record& get() { return record_; }
  const Record& get() const { return record_; }
  Record* operator->() { return &record_; }
  const Record* operator->() const { return &record_; }

 private:
  Record record_;
};
