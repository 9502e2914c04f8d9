// The three kinds of pointer shape of the mouse library: the driver's text pointer (TextCursor),
// the driver's graphics pointer (GraphicsCursor), and a many-coloured pointer that the library
// draws itself into the planar display memory (ColorGraphicsCursor), with compile-time builders for
// their pictures.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

constexpr uint8_t CURSORSOFT = 0, CURSORHARD = 1;

// A pointer for the text screen, drawn by the driver.
// CURSORSOFT: the character cell (character low byte, attribute high byte) is ANDed with sMask,
// then XORed with cMask. CURSORHARD: sMask and cMask are the hardware cursor's first and last scan
// line.
class TextCursor {
 public:
  uint8_t type;
  uint16_t sMask;
  uint16_t cMask;

  constexpr TextCursor(uint16_t sMask, uint16_t cMask, uint8_t type)
      : type(type), sMask(sMask), cMask(cMask) {}
};

// A pointer for the graphics screen that the driver draws over the picture, with its hot spot.
// cImage: the screen-mask words of all rows, then the cursor-mask words (bit 15 the leftmost
// pixel). Type 0 is a standard pointer, whose picture is always 16 rows of one word per mask
// whatever cWidth and cHeight say (they give its visible part); any other type is a large pointer
// of cWords by cHeight.
class GraphicsCursor {
 public:
  uint8_t hotx;
  uint8_t hoty;
  const uint16_t* cImage;
  uint8_t cWidth;
  uint8_t cHeight;
  uint8_t cWords;
  uint8_t type;

  constexpr GraphicsCursor(uint8_t hotx, uint8_t hoty, const uint16_t* image, uint8_t width,
                           uint8_t height, uint8_t type)
      : hotx(hotx),
        hoty(hoty),
        cImage(image),
        cWidth(width),
        cHeight(height),
        cWords(uint8_t((width + 15) / 16)),
        type(type) {}
};

// A pointer drawn by the library into the planar display memory, clipped to screenWidth x
// screenHeight. Its table holds the mask (a 0 bit a pointer pixel, a 1 bit see-through), then the
// four colour planes, plane 0 first, each cBytes x cHeight bytes, rows top to bottom, bit 7 the
// leftmost pixel. The constructor inverts the mask in place, so that cMask marks the pointer's
// pixels with 1s. Position and save-under are shared by all colour pointers: there is one pointer
// on the screen.
class ColorGraphicsCursor {
 public:
  uint8_t hotx;
  uint8_t hoty;
  uint8_t* cImage;
  uint8_t* cMask;
  uint8_t cWidth;
  uint8_t cHeight;
  uint8_t cBytes;

  static constexpr int16_t screenWidth = 640;
  static constexpr int16_t screenHeight = 350;
  static_assert(screenWidth % 8 == 0, "the screen's edges fall between bytes");

  // The hot spot's screen position; -1 until the pointer is first placed.
  static inline int16_t x = -1;
  static inline int16_t y = -1;
  // The screen kept under the pointer: for each kept row the four planes' bytes, plane 0 first.
  // Grown by the constructors, at program start, so that drawing never allocates.
  static inline std::vector<uint8_t> tmpImage;
  static inline uint16_t tmpImageSize = 0;
  // Working values of one drawing pass: the kept area (first byte's offset, byte columns xStart to
  // xEnd, rows yStart to yEnd, iWidth bytes by iHeight rows; nothing kept when iHeight is 0), the
  // picture's pixels in its first and last byte, and the screen's.
  static inline uint16_t videoAddress = 0;
  static inline uint8_t videoLeftMask = 0, videoRightMask = 0;
  static inline uint8_t screenLeftMask = 0xFF, screenRightMask = 0xFF;
  static inline int16_t xStart = 0, yStart = 0, xEnd = 0, yEnd = 0;
  static inline int16_t iWidth = 0, iHeight = 0;

  ColorGraphicsCursor(uint8_t hotx, uint8_t hoty, uint8_t* image, uint8_t width, uint8_t height);

  // Unless not yet placed: keeps the screen under the picture and draws it.
  void Show();
  // Unless not yet placed: puts the kept screen back.
  void Hide();
  // Puts the kept screen back and draws at the current x, y.
  void Move();

  void VideoRead();
  // Puts back what VideoRead kept, once.
  void VideoWrite();
  void CursorWrite();

 private:
  int Left() const { return x - hotx; }
  int Top() const { return y - hoty; }
};

// Builds a colour pointer's table at compile time from rows of characters: '.' see-through, a hex
// digit a pixel of that colour index.
template <int Width, int Height>
constexpr std::array<uint8_t, 5 * ((Width + 7) / 8) * Height> ColorPicture(
    std::initializer_list<std::string_view> art) {
  constexpr int bytes = (Width + 7) / 8;
  constexpr int plane = bytes * Height;
  std::array<uint8_t, 5 * plane> table{};
  for (int i = 0; i < plane; ++i) table[i] = 0xFF;
  if (art.size() != size_t(Height)) throw std::invalid_argument("colour picture: wrong row count");
  int row = 0;
  for (std::string_view line : art) {
    if (line.size() != size_t(Width))
      throw std::invalid_argument("colour picture: wrong row width");
    for (int column = 0; column < Width; ++column) {
      const char c = line[column];
      if (c == '.') continue;
      int color = 0;
      if (c >= '0' && c <= '9') {
        color = c - '0';
      } else if (c >= 'A' && c <= 'F') {
        color = c - 'A' + 10;
      } else {
        throw std::invalid_argument("colour picture: unknown character");
      }
      const int byte = row * bytes + column / 8;
      const uint8_t bit = uint8_t(0x80 >> (column % 8));
      table[byte] &= uint8_t(~bit);
      for (int p = 0; p < 4; ++p) {
        if ((color >> p) & 1) table[(1 + p) * plane + byte] |= bit;
      }
    }
    ++row;
  }
  return table;
}
