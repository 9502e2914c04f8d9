// iconpack: the desktop icon of xjclient, the red king as client mode draws it, from the piece file
// into an RGBA PNG of any size, transparent outside the disc. Each pixel averages a grid of samples
// of the 35-pixel piece, so small icons keep their disc round and large ones stay sharp.
#include <png.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "images/image_record.h"
#include "platform/machine/display.h"
#include "screen/colors.h"

namespace {

constexpr int kKingRecord = 5;  // red: rook, knight, cannon, guard, minister, king, pawn
constexpr int kSamples = 8;     // per axis and pixel
constexpr int kMostSizePx = 1024;

constexpr char kUsage[] = "Usage: iconpack tradchar.dat SIZE icon.png\n";

std::optional<images::IndexPicture> ReadKing(const std::string& path, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot read " + path;
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const size_t start = kKingRecord * images::kPieceRecordBytes;
  if (bytes.size() < start + images::kPieceRecordBytes) {
    problem = path + " ends before the red king's record";
    return std::nullopt;
  }
  auto picture = images::DecodeRecord(
      std::span<const uint8_t>(bytes).subspan(start, images::kPieceRecordBytes));
  if (!picture) problem = path + " holds no image where the red king belongs";
  return picture;
}

// The piece's palette as client mode programs it: its own two colours, the library's default for
// any other slot.
std::array<uint32_t, 16> PieceColours() {
  std::array<uint32_t, 16> rgb{};
  for (size_t slot = 0; slot < rgb.size(); ++slot)
    rgb[slot] = platform::EgaToRgb(platform::kDefaultPalette[slot]);
  rgb[REDBGC] = platform::EgaToRgb(uint8_t(redbgc));
  rgb[REDFGC] = platform::EgaToRgb(uint8_t(redfgc));
  return rgb;
}

std::vector<uint8_t> Draw(const images::IndexPicture& piece, int size_px) {
  const std::array<uint32_t, 16> colours = PieceColours();
  std::vector<uint8_t> rgba(size_t(size_px) * size_px * 4);
  for (int y = 0; y < size_px; ++y) {
    for (int x = 0; x < size_px; ++x) {
      int sum[4] = {};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int px = (x * kSamples + sx) * piece.width_px / (size_px * kSamples);
          const int py = (y * kSamples + sy) * piece.height_px / (size_px * kSamples);
          const uint8_t index = piece.At(px, py);
          if (index == images::kOutsideIndex) continue;
          const uint32_t rgb = colours[index & 15];
          sum[0] += rgb >> 16 & 0xFF;
          sum[1] += rgb >> 8 & 0xFF;
          sum[2] += rgb & 0xFF;
          ++sum[3];
        }
      }
      uint8_t* out = &rgba[(size_t(y) * size_px + x) * 4];
      // Colour averaged over the covered samples only (straight alpha), coverage as alpha.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(sum[3] ? sum[c] / sum[3] : 0);
      out[3] = uint8_t(sum[3] * 255 / (kSamples * kSamples));
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  int size_px = 0;
  const std::string size_text = argc == 4 ? argv[2] : "";
  const auto [end, error] =
      std::from_chars(size_text.data(), size_text.data() + size_text.size(), size_px);
  if (argc != 4 || error != std::errc() || end != size_text.data() + size_text.size() ||
      size_px < 1 || size_px > kMostSizePx) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string problem;
  const std::optional<images::IndexPicture> king = ReadKing(argv[1], problem);
  if (!king) {
    std::fprintf(stderr, "iconpack: %s\n", problem.c_str());
    return 1;
  }
  const std::vector<uint8_t> rgba = Draw(*king, size_px);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(size_px);
  image.height = png_uint_32(size_px);
  image.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, argv[3], 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "iconpack: cannot write %s: %s\n", argv[3], image.message);
    return 1;
  }
  return 0;
}
