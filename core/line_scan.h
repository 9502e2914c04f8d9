// Reading the fields of a server line the way the C library's scan formats read them: a blank in
// the format skips any run of blanks (isspace), "%d" and "%s" skip blanks first, "%n" is the count
// of characters read from the start of the scanned text, and the first conversion that fails ends
// the read, leaving every later field unset. Unlike a scan with field widths, a word longer than
// its buffer is cut and the rest of it is still consumed, so the following fields stay in place.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace core {

class LineScan {
 public:
  explicit LineScan(const char* text) : start_(text), p_(text) {}

  // Whether every conversion so far succeeded.
  bool ok() const { return ok_; }
  // Whether a word was longer than its buffer and kept cut.
  bool cut() const { return cut_; }

  // A blank of the format.
  LineScan& Blanks() {
    if (ok_) SkipBlanks();
    return *this;
  }

  // "%d", kept whole in 64 bits: a number beyond them is held at the nearest end.
  LineScan& Int(int64_t& out) {
    int64_t value = 0;
    if (ReadInt(value)) out = value;
    return *this;
  }
  // "%*d".
  LineScan& SkipInt() {
    int64_t unused = 0;
    ReadInt(unused);
    return *this;
  }

  // "%s" into a buffer of `size` bytes (its terminating zero included): at most size - 1
  // characters are kept, the rest of the word is read and dropped.
  LineScan& Word(char* out, size_t size) {
    if (!ok_) return *this;
    SkipBlanks();
    const char* begin = p_;
    while (*p_ != '\0' && !IsBlank(*p_)) ++p_;
    const size_t length = size_t(p_ - begin);
    if (length == 0) {
      ok_ = false;
      return *this;
    }
    const size_t kept = length < size - 1 ? length : size - 1;
    if (kept < length) cut_ = true;
    std::memcpy(out, begin, kept);
    out[kept] = '\0';
    return *this;
  }
  template <size_t N>
  LineScan& Word(char (&out)[N]) {
    return Word(out, N);
  }
  // "%*s".
  LineScan& SkipWord() {
    if (!ok_) return *this;
    SkipBlanks();
    const char* begin = p_;
    while (*p_ != '\0' && !IsBlank(*p_)) ++p_;
    if (p_ == begin) ok_ = false;
    return *this;
  }

  // "%n": stored only when the read got this far.
  LineScan& Count(int64_t& out) {
    if (ok_) out = p_ - start_;
    return *this;
  }

  static bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

 private:
  void SkipBlanks() {
    while (*p_ != '\0' && IsBlank(*p_)) ++p_;
  }

  bool ReadInt(int64_t& out) {
    if (!ok_) return false;
    SkipBlanks();
    const char* q = p_;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q))) {
      ok_ = false;
      return false;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;  // accumulated towards its sign, so the far end is reachable both ways
    for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) {
      const int digit = *q - '0';
      if (negative) {
        value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
      } else {
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
      }
    }
    p_ = q;
    out = value;
    return true;
  }

  const char* start_;
  const char* p_;
  bool ok_ = true;
  bool cut_ = false;
};

}  // namespace core
