/*
 * Runs each byte through a small state machine whose buffer, length and flags outlive the call, so
 * a line may arrive split over several reads.
 */
#include "server/net/line_reader.h"

namespace qsrv {

std::vector<InputLine> LineReader::Feed(std::string_view bytes) {
  std::vector<InputLine> lines;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // The LF of a CR LF pair ends nothing more.
    if (c == '\n' && after_cr_) {
      after_cr_ = false;
      continue;
    }
    // Remembered across calls: "a\r" and then "\nb" give one line, "a", with no empty one after
    // it.
    after_cr_ = c == '\r';
    if (c == '\r' || c == '\n') {
      lines.push_back({std::string(buffer_.data(), length_), too_long_, binary_});
      length_ = 0;
      too_long_ = binary_ = false;
      continue;
    }
    char stored = ch;
    if (c == '\t') {
      stored = ' ';
    } else if (c < 32 || c == 127) {
      binary_ = true;
    }
    if (length_ == kMaxLine) {
      too_long_ = true;
      continue;
    }
    buffer_[length_++] = stored;
  }
  return lines;
}

}  // namespace qsrv
