/*
 * Draws a colour pointer into planar display memory and restores the screen beneath it. VideoRead
 * turns the current position into a clipped rectangle and keeps its four planes in tmpImage;
 * CursorWrite draws inside that same rectangle, so it has to run after VideoRead. VideoWrite puts
 * the kept bytes back and marks them as used. The rectangle and the buffer are static, so one
 * picture must be taken down before another is shown.
 */
#include <algorithm>

#include "mouse/cursor.h"
#include "platform/graphics/planar.h"

namespace planar = platform::planar;

namespace {

constexpr int kPlanes = 4;
constexpr int kScreenBytes = ColorGraphicsCursor::screenWidth / 8;

// A row of the picture shifted right by `shift` pixels: byte k of the result takes the end of
// source byte k - 1 and the start of source byte k (both 0 outside the row).
uint8_t ShiftedByte(const uint8_t* row, int bytes, int k, int shift) {
  const unsigned here = k < bytes ? row[k] : 0u;
  const unsigned before = k > 0 ? row[k - 1] : 0u;
  // With a one-byte row of 0xFF and shift 3, byte 0 becomes 0x1F and byte 1 becomes 0xE0. At shift
  // 0 the previous byte moves out past bit 7 and the final AND drops it.
  return uint8_t(((here >> shift) | (before << (8 - shift))) & 0xFF);
}

// The colour pointer is drawn from the driver's callback too, in the middle of whatever the main
// loop was writing through the planar controls; they are put back as they were.
class KeepRegisters {
 public:
  KeepRegisters() : kept_(planar::GetRegisters()) {}
  ~KeepRegisters() { planar::SetRegisters(kept_); }
  KeepRegisters(const KeepRegisters&) = delete;
  KeepRegisters& operator=(const KeepRegisters&) = delete;

 private:
  planar::Registers kept_;
};

}  // namespace

ColorGraphicsCursor::ColorGraphicsCursor(uint8_t hotx, uint8_t hoty, uint8_t* image, uint8_t width,
                                         uint8_t height)
    : hotx(hotx),
      hoty(hoty),
      cImage(image + ((width + 7) / 8) * height),
      cMask(image),
      cWidth(width),
      cHeight(height),
      cBytes(uint8_t((width + 7) / 8)) {
  for (int i = 0; i < cBytes * cHeight; ++i) cMask[i] = uint8_t(~cMask[i]);
  // A picture that starts inside a byte can reach one column further: 39 pixels take 5 bytes but
  // may touch 6, so 9 rows need 4 * 6 * 9 = 216 bytes.
  const int needed = kPlanes * (cBytes + 1) * cHeight;
  if (needed > tmpImageSize) {
    tmpImage.resize(needed);
    tmpImageSize = uint16_t(needed);
  }
}

void ColorGraphicsCursor::Show() {
  if (x == -1) return;
  VideoRead();
  CursorWrite();
}

void ColorGraphicsCursor::Hide() {
  if (x == -1) return;
  VideoWrite();
}

void ColorGraphicsCursor::Move() {
  // The old rectangle is still in the working values although x and y may have changed. Restoring
  // comes before VideoRead, which would otherwise keep the pointer's own pixels as background.
  VideoWrite();
  if (x == -1) return;
  VideoRead();
  CursorWrite();
}

void ColorGraphicsCursor::VideoRead() {
  const int left = Left(), top = Top();
  const int first_byte = left >> 3;  // arithmetic shift: the byte column left of the screen is -1
  const int last_byte = (left + cWidth - 1) >> 3;
  xStart = int16_t(std::max(first_byte, 0));
  xEnd = int16_t(std::min(last_byte, kScreenBytes - 1));
  yStart = int16_t(std::max(top, 0));
  yEnd = int16_t(std::min(top + cHeight - 1, screenHeight - 1));
  // For left = 13 and a width of 15 the picture covers pixels 13 to 27: the left mask is 0x07, the
  // right mask 0xF0.
  videoLeftMask = uint8_t(0xFF >> (left & 7));
  videoRightMask = uint8_t(0xFF << (7 - ((left + cWidth - 1) & 7)));
  if (xStart > xEnd || yStart > yEnd) {
    // Entirely off the screen: the zero sizes make CursorWrite and the next VideoWrite do nothing.
    iWidth = iHeight = 0;
    return;
  }
  iWidth = int16_t(xEnd - xStart + 1);
  iHeight = int16_t(yEnd - yStart + 1);
  videoAddress = uint16_t(yStart * planar::kBytesPerRow + xStart);

  KeepRegisters keep;
  uint8_t* kept = tmpImage.data();
  for (int row = 0; row < iHeight; ++row) {
    // The order row, plane, column is the layout of tmpImage; VideoWrite must walk it the same
    // way.
    for (int plane = 0; plane < kPlanes; ++plane) {
      planar::SetReadMap(uint8_t(plane));
      for (int column = 0; column < iWidth; ++column) {
        *kept++ = planar::Read(videoAddress + row * planar::kBytesPerRow + column);
      }
    }
  }
}

void ColorGraphicsCursor::VideoWrite() {
  if (iHeight == 0 || iWidth == 0) return;
  KeepRegisters keep;
  planar::SetBitMask(0xFF);
  const uint8_t* kept = tmpImage.data();
  for (int row = 0; row < iHeight; ++row) {
    for (int plane = 0; plane < kPlanes; ++plane) {
      planar::SetMapMask(uint8_t(1 << plane));
      for (int column = 0; column < iWidth; ++column) {
        planar::Write(videoAddress + row * planar::kBytesPerRow + column, *kept++);
      }
    }
  }
  // Without this, a Move after Hide would paint old pixels over whatever was drawn in between.
  iHeight = 0;
}

void ColorGraphicsCursor::CursorWrite() {
  if (iHeight == 0 || iWidth == 0) return;
  const int left = Left(), top = Top();
  const int first_byte = left >> 3;
  const int last_byte = (left + cWidth - 1) >> 3;
  const int shift = left & 7;
  const int plane_bytes = cBytes * cHeight;
  KeepRegisters keep;
  for (int row = yStart; row <= yEnd; ++row) {
    const int picture_row = (row - top) * cBytes;
    for (int column = xStart; column <= xEnd; ++column) {
      // Counted from the unclipped first byte: at left = -3 that byte is -1, so screen column 0
      // takes byte 1 of the shifted row.
      const int k = column - first_byte;
      uint8_t mask = ShiftedByte(cMask + picture_row, cBytes, k, shift);
      if (column == first_byte) mask &= videoLeftMask;
      if (column == last_byte) mask &= videoRightMask;
      if (column == xStart) mask &= screenLeftMask;
      if (column == xEnd) mask &= screenRightMask;
      if (mask == 0) continue;
      // Limits the four plane writes below to the pointer's own pixels in this byte.
      planar::SetBitMask(mask);
      const int offset = row * planar::kBytesPerRow + column;
      for (int plane = 0; plane < kPlanes; ++plane) {
        planar::SetMapMask(uint8_t(1 << plane));
        planar::Write(offset,
                      ShiftedByte(cImage + plane * plane_bytes + picture_row, cBytes, k, shift));
      }
    }
  }
}
