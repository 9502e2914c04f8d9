// Cuts a user's byte stream into command lines. CR, LF or CR LF end a line; tabs become
// blanks. A line is kept in a fixed buffer of 255 bytes: what goes beyond is dropped and the
// line is marked too long, and a line with control bytes is marked binary.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qsrv {

// One line as read, with what was wrong with it, if anything.
struct InputLine {
  std::string text;
  bool too_long = false;
  bool binary = false;
};

// One user's line in the making, between one read and the next.
class LineReader {
 public:
  static constexpr size_t kMaxLine = 255;

  // Every line the bytes complete, in order; an unfinished line waits for the next call.
  std::vector<InputLine> Feed(std::string_view bytes);

 private:
  std::array<char, kMaxLine> buffer_{};
  size_t length_ = 0;
  bool too_long_ = false;
  bool binary_ = false;
  bool after_cr_ = false;
};

}  // namespace qsrv
