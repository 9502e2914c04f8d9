// boxpack: writes the selection mark's record ("box.dat") from its picture, a text file of 34 rows
// of equal width (33 to 40 characters, so that the record is the 686 bytes the client reads), one
// character a pixel: "." for index 0, a hexadecimal digit for any index. Lines starting with "#"
// are comments.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "images/image_record.h"

namespace {

constexpr int kMinWidthPx = 33;
constexpr int kMaxWidthPx = 40;

std::optional<int> PixelIndex(char ch) {
  if (ch == '.') return 0;
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return std::nullopt;
}

// The picture, or a message saying what is wrong with it.
std::optional<images::IndexPicture> ReadPicture(std::istream& in, std::string& problem) {
  images::IndexPicture picture;
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '#') continue;
    if (picture.height_px == 0) picture.width_px = int(line.size());
    if (int(line.size()) != picture.width_px) {
      problem = "line " + std::to_string(line_number) + " is not as wide as the first row";
      return std::nullopt;
    }
    for (char ch : line) {
      const std::optional<int> index = PixelIndex(ch);
      if (!index) {
        problem = "line " + std::to_string(line_number) + " holds a character that is no pixel";
        return std::nullopt;
      }
      picture.pixels.push_back(uint8_t(*index));
    }
    ++picture.height_px;
  }
  if (picture.height_px != images::kBoxHeightPx || picture.width_px < kMinWidthPx ||
      picture.width_px > kMaxWidthPx) {
    problem = "the mark must be 34 rows of 33 to 40 pixels";
    return std::nullopt;
  }
  return picture;
}

constexpr char kUsage[] =
    "Usage: boxpack box.asc box.dat\n"
    "       boxpack --help\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "boxpack: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string problem;
  const std::optional<images::IndexPicture> picture = ReadPicture(in, problem);
  if (!picture) {
    std::fprintf(stderr, "boxpack: %s: %s\n", argv[1], problem.c_str());
    return 1;
  }
  const std::vector<uint8_t> record = images::EncodeRecord(*picture);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "boxpack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
