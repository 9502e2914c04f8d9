#include "core/xj_config.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "platform/program/program.h"
#include "platform/serial/serial.h"

int16_t port = 2;
int16_t speed = 9600;
int16_t parity = platform::kParityNone;
int16_t databits = platform::kDataBits8;

namespace config {

namespace {

// The tokens of the file in order, read the way the C library's scanf reads "%i" and " %c": once
// one cannot be read, none after it is.
class Tokens {
 public:
  explicit Tokens(const std::string& text) : text_(text) {}

  // An optional sign, then 0x and hexadecimal digits, 0 and octal digits, or decimal digits; the
  // low 16 bits of the value.
  std::optional<uint16_t> Integer() {
    if (failed_ || !SkipBlanks()) return Fail();
    bool negative = false;
    if (Peek() == '+' || Peek() == '-') negative = text_[at_++] == '-';
    int base = 10;
    if (Peek() == '0') {
      base = 8;
      if ((Peek(1) == 'x' || Peek(1) == 'X') &&
          std::isxdigit(static_cast<unsigned char>(Peek(2)))) {
        base = 16;
        at_ += 2;
      }
    }
    uint16_t value = 0;
    int digits = 0;
    for (int digit; (digit = DigitValue(Peek(), base)) >= 0; ++at_, ++digits) {
      value = static_cast<uint16_t>(value * base + digit);
    }
    if (digits == 0) return Fail();
    return negative ? static_cast<uint16_t>(-value) : value;
  }

  std::optional<char> Character() {
    if (failed_ || !SkipBlanks()) return Fail();
    return text_[at_++];
  }

 private:
  std::nullopt_t Fail() {
    failed_ = true;
    return std::nullopt;
  }
  bool SkipBlanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    return at_ < text_.size();
  }
  char Peek(size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
  }
  static int DigitValue(char c, int base) {
    int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c))
                    ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                    : -1;
    return value < base ? value : -1;
  }

  const std::string& text_;
  size_t at_ = 0;
  bool failed_ = false;
};

constexpr int kFirstVector = 8;  // interrupt line 0 is vector 8 on the PC

}  // namespace

Outcome ReadSettings(const std::string& text) {
  Outcome out;
  Tokens tokens(text);
  // A token that cannot be read leaves its setting alone, and so do all after it.
  if (auto value = tokens.Integer()) out.port = static_cast<int16_t>(*value);
  if (auto value = tokens.Integer()) out.speed = static_cast<int16_t>(*value);
  if (auto value = tokens.Character()) out.parity = *value;
  if (auto value = tokens.Integer()) out.databits = static_cast<int16_t>(*value);

  if (out.port == 3 || out.port == 4) {
    auto stop_bits = tokens.Integer();
    auto irq = tokens.Integer();
    auto base = tokens.Integer();
    if (!stop_bits || !irq || !base) {
      out.error = "Error: missing stop bits, interrupt line or base address";
      return out;
    }
    out.port_change = true;
    out.base = *base;
    out.mask = *irq < 8 ? static_cast<unsigned char>(1u << *irq) : 0;
    out.vector = static_cast<unsigned char>(*irq + kFirstVector);
  } else if (out.port != 1 && out.port != 2) {
    out.error = "Error: unsupported comm port";
    return out;
  }

  switch (out.parity) {
    case 'N':
      out.parity = platform::kParityNone;
      break;
    case 'O':
      out.parity = platform::kParityOdd;
      break;
    case 'E':
      out.parity = platform::kParityEven;
      break;
    default:
      out.error = "Error: unsupported parity state";
      return out;
  }
  switch (out.databits) {
    case 8:
      out.databits = platform::kDataBits8;
      break;
    case 7:
      out.databits = platform::kDataBits7;
      break;
    default:
      out.error = "Error: unsupported databits number";
      return out;
  }
  if (out.speed == 0) {
    out.error = "Error: unsupported line speed";
    return out;
  }
  return out;
}

}  // namespace config

namespace config {

Outcome ReadFile() {
  constexpr const char* kFile = "xj.cfg";
  std::error_code error;
  if (std::filesystem::is_directory(kFile, error)) {
    Outcome out;
    out.error = "Error: xj.cfg is a folder";
    return out;
  }
  std::ifstream file(kFile);
  if (!file) return Outcome{};
  // The settings take a few dozen bytes; a longer file cannot hold more that is read.
  constexpr size_t kMostRead = 64 * 1024;
  std::string text(kMostRead, '\0');
  file.read(text.data(), kMostRead);
  text.resize(static_cast<size_t>(file.gcount()));
  return ReadSettings(text);
}

}  // namespace config

namespace {

void Keep(const config::Outcome& outcome) {
  port = outcome.port;
  speed = outcome.speed;
  parity = outcome.parity;
  databits = outcome.databits;
}

}  // namespace

void ReadConfig() {
  const config::Outcome outcome = config::ReadFile();
  if (outcome.port_change) {
    platform::_portchg(outcome.port, outcome.base, outcome.mask, outcome.vector);
  }
  if (!outcome.error.empty()) {
    // On a line of its own, so that what a shell or a log shows next does not run on after it.
    std::printf("%s\n", outcome.error.c_str());
    std::fflush(stdout);
    platform::Exit(platform::ExitStatus::kFailure);
  }
  Keep(outcome);
}

void ReadConfigIfNeeded(bool device_line) {
  if (device_line) {
    ReadConfig();
    return;
  }
  const config::Outcome outcome = config::ReadFile();
  if (outcome.error.empty()) {
    Keep(outcome);
    return;
  }
  std::fprintf(stderr, "%s: ignoring xj.cfg, which this line does not need: %s\n",
               platform::ProgramName().c_str(), outcome.error.c_str());
}
