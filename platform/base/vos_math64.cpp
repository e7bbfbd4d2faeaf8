// Word-pair arithmetic. The pairs are joined into native 64-bit values: the results are
// those of exact unsigned 64-bit arithmetic, as the interface promises.
#include "vos_math64.h"

namespace {

// Works on unsigned 64-bit quantities that callers hold as two 32-bit words. Each operation
// rejects absent result words first, then joins its inputs into native values, or multiplies word
// by word, and writes the result back as a pair. The add and subtract entry points with a status
// result rest on the in-place helpers, and the 32-bit divisions funnel into VOS_64Div64. Nothing
// is shared between calls.
constexpr uint64_t join(uint32_t high, uint32_t low) { return static_cast<uint64_t>(high) << 32 | low; }

void split(uint64_t value, uint32_t* high, uint32_t* low) {
  *high = static_cast<uint32_t>(value >> 32);
  *low = static_cast<uint32_t>(value);
}

}  // namespace

VosResult VOS_64Add(uint32_t addHigh, uint32_t addLow, uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) return VOS_ERR_INVAL;
  // The in-place helpers take the low word first, so the arguments change order here.
  VOS_U64AddTo(low, high, addLow, addHigh);
  return VOS_OK;
}

VosResult VOS_64Sub(uint32_t subHigh, uint32_t subLow, uint32_t* high, uint32_t* low) {
  if (high == nullptr || low == nullptr) return VOS_ERR_INVAL;
  VOS_U64SubFrom(low, high, subLow, subHigh);
  return VOS_OK;
}

VosResult VOS_U64Add(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow, uint32_t* outHigh,
                     uint32_t* outLow) {
  if (outHigh == nullptr || outLow == nullptr) return VOS_ERR_INVAL;
  split(join(aHigh, aLow) + join(bHigh, bLow), outHigh, outLow);
  return VOS_OK;
}

uint32_t VOS_U64Sub(uint32_t aHigh, uint32_t aLow, uint32_t bHigh, uint32_t bLow, uint32_t* outHigh,
                    uint32_t* outLow) {
  if (outHigh == nullptr || outLow == nullptr) return VOS_ERR_INVAL;
  const uint64_t a = join(aHigh, aLow);
  const uint64_t b = join(bHigh, bLow);
  // Compared before subtracting, because the unsigned difference would wrap to a large number
  // instead of going negative.
  if (a < b) return VOS_U64_NEGATIVE;
  split(a - b, outHigh, outLow);
  return VOS_OK;
}

void VOS_U64AddTo(uint32_t* low, uint32_t* high, uint32_t addLow, uint32_t addHigh) {
  if (low == nullptr || high == nullptr) return;
  split(join(*high, *low) + join(addHigh, addLow), high, low);
}

void VOS_U64SubFrom(uint32_t* low, uint32_t* high, uint32_t subLow, uint32_t subHigh) {
  if (low == nullptr || high == nullptr) return;
  split(join(*high, *low) - join(subHigh, subLow), high, low);
}

VosResult VOS_64Multi32(uint32_t high, uint32_t low, uint32_t factor, uint32_t* outHigh, uint32_t* outLow) {
  if (outHigh == nullptr || outLow == nullptr) return VOS_ERR_INVAL;
  const uint64_t lowProduct = static_cast<uint64_t>(low) * factor;
  // Neither sum can overflow: a 32 by 32 bit product plus a 32-bit carry stays below 2^64. For
  // 1:0x80000000 times 2, lowProduct is 0x100000000, the carry is 1 and highProduct is 2 + 1 = 3,
  // giving 3:0.
  const uint64_t highProduct = static_cast<uint64_t>(high) * factor + (lowProduct >> 32);
  // Bits above the lower 32 of highProduct weigh 2^64 or more in the result.
  if ((highProduct >> 32) != 0) {
    *outHigh = 0;
    *outLow = 0;
    return VOS_ERR_OVERFLOW64;
  }
  *outHigh = static_cast<uint32_t>(highProduct);
  *outLow = static_cast<uint32_t>(lowProduct);
  return VOS_OK;
}

VosResult VOS_64Div64(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisorHigh, uint32_t divisorLow,
                      uint32_t* quotientHigh, uint32_t* quotientLow, uint32_t* remainderHigh,
                      uint32_t* remainderLow) {
  if (quotientHigh == nullptr || quotientLow == nullptr) return VOS_ERR_INVAL;
  const uint64_t divisor = join(divisorHigh, divisorLow);
  if (divisor == 0) return VOS_ERR_INVAL;
  const uint64_t dividend = join(dividendHigh, dividendLow);
  split(dividend / divisor, quotientHigh, quotientLow);
  const uint64_t remainder = dividend % divisor;
  if (remainderHigh != nullptr) *remainderHigh = static_cast<uint32_t>(remainder >> 32);
  if (remainderLow != nullptr) *remainderLow = static_cast<uint32_t>(remainder);
  return VOS_OK;
}

VosResult VOS_64Div32(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisor, uint32_t* quotientHigh,
                      uint32_t* quotientLow, uint32_t* remainder) {
  // The remainder is smaller than a 32-bit divisor, so its high word is zero and needs no output.
  return VOS_64Div64(dividendHigh, dividendLow, 0, divisor, quotientHigh, quotientLow, nullptr, remainder);
}

VosResult VOS_64Div32Round(uint32_t dividendHigh, uint32_t dividendLow, uint32_t divisor, uint32_t* quotientHigh,
                           uint32_t* quotientLow) {
  uint32_t remainder = 0;
  const VosResult result = VOS_64Div32(dividendHigh, dividendLow, divisor, quotientHigh, quotientLow, &remainder);
  if (result != VOS_OK) return result;
  // With 6 / 4 the remainder 2 reaches 4 >> 1 = 2, so 1 becomes 2. Divisor 1 is left out because 0
  // >= 0 would raise every exact result.
  if (divisor >= 2 && remainder >= (divisor >> 1)) VOS_U64AddTo(quotientLow, quotientHigh, 1, 0);
  return VOS_OK;
}
