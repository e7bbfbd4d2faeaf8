// What every pair of benchmarks needs before it times anything: inputs the compiler cannot
// see through, and a check that both sides produce the intended output.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace trelvio::bench {

// The value read back through a volatile copy: the compiler can neither fold the call it
// is handed to nor drop the stored value (a register-or-memory asm operand can lose it
// under GCC at -O3).
template <typename T>
T opaque(T value) {
  volatile T copy = value;
  return copy;
}

// Marks the benchmark failed (so it reports no time and no ratio) when `got` is not
// `wanted`; true when they agree.
inline bool expectSame(benchmark::State& state, const char* side, const std::string& got, const std::string& wanted) {
  if (got == wanted) return true;
  const std::string message = std::string(side) + " gave \"" + got + "\", wanted \"" + wanted + "\"";
  state.SkipWithError(message.c_str());
  return false;
}

}  // namespace trelvio::bench
