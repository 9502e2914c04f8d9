// Runs of bytes compared a word at a time, the last word overlapping the one before where the
// length is not a multiple of the word: as fast whether the C library's memcmp is fast (natively)
// or a loop of bytes (in the browser), where the drawing compares rows and images every pass. In
// the browser the word is a 128-bit vector.
#pragma once

#include <cstdint>
#include <cstring>

#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace platform {

inline uint64_t WordAt(const uint8_t* bytes, size_t i) {
  uint64_t word;
  std::memcpy(&word, bytes + i, 8);
  return word;
}

inline bool SameBytes(const uint8_t* a, const uint8_t* b, size_t length) {
#ifdef __wasm_simd128__
  if (length >= 16) {
    auto differ = [a, b](size_t i) {
      return wasm_v128_any_true(wasm_v128_xor(wasm_v128_load(a + i), wasm_v128_load(b + i)));
    };
    for (size_t i = 0; i + 16 < length; i += 16)
      if (differ(i)) return false;
    return !differ(length - 16);
  }
#endif
  if (length < 8) return std::memcmp(a, b, length) == 0;
  for (size_t i = 0; i + 8 < length; i += 8)
    if (WordAt(a, i) != WordAt(b, i)) return false;
  return WordAt(a, length - 8) == WordAt(b, length - 8);
}

}  // namespace platform
