// The 640x480 16-colour graphics library: open and close, palette, viewport with clipping, colours
// and styles, bars, rectangles, lines, circles, flood fill, pixels, bitmap and stroked text, image
// size, get and put in the stored-image form, and the video BIOS scroll of 8x16 cells. Everything
// draws on the display's framebuffer of palette indices (platform/display.h).
//
// Stored-image form, written by GetImage and read by PutImage: bytes 0-1 W-1, bytes 2-3 H-1 (little
// endian), then for each row, top to bottom, the four planes 0 to 3 (plane p holds bit p of each
// pixel's index), each S = (W+7)/8 bytes with bit 7 the leftmost pixel; then two reserved bytes of
// zero.
#pragma once

#include <cstdint>

namespace platform {

// Results of opening graphics; GraphErrorMsg gives the text of each.
enum class GraphError : int {
  kOk = 0,
  kNoDisplay = -2,  // no graphics hardware: the host cannot show graphics
  kAlreadyOpen = -3,
  kInvalidMode = -10,
};

enum class PutMode : int { kCopy = 0, kXor = 1, kOr = 2, kAnd = 3, kNot = 4 };

enum class TextFont : int { kBitmap8x8 = 0, kStroked = 2 };

struct ViewPort {
  int left = 0, top = 0, right = 639, bottom = 479;
  bool clip = true;
};

// Opens the graphics screen: the host shows the framebuffer, the palette takes the default slots,
// the viewport is the whole screen, colour 15, solid fill in 15, solid lines, font 0 at size 1,
// position (0, 0). `driver` 0 asks for detection; on return `driver` and `mode` hold what was
// chosen. Returns kOk or the failure.
GraphError InitGraph(int& driver, int& mode);
// Returns the host to the text console; graphics state is forgotten.
void CloseGraph();
bool GraphicsOpen();
const char* GraphErrorMsg(GraphError code);

// Palette slot 0-15 takes EGA code 0-63; out-of-range arguments are ignored.
void SetPalette(int slot, int ega_code);

void SetViewPort(int left, int top, int right, int bottom, bool clip);
ViewPort GetViewPort();
// Fills the viewport with colour 0 and moves the position to its corner.
void ClearViewPort();

void SetColor(int color);
int GetColor();
// Only the solid pattern exists; `color` is the fill colour used by Bar and FloodFill.
void SetFillColor(int color);
int GetFillColor();

void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);
// Filled in the fill colour, no outline, both corners included.
void Bar(int left, int top, int right, int bottom);
void Rectangle(int left, int top, int right, int bottom);
// Solid, one pixel wide, both end points included.
void Line(int x1, int y1, int x2, int y2);
// Outline of radius `radius` about (x, y), in the drawing colour.
void Circle(int x, int y, int radius);
// 4-connected fill with the fill colour, bounded by `border`; a seed on the border colour does
// nothing.
void FloodFill(int x, int y, int border);

void MoveTo(int x, int y);
int GetX();
int GetY();
// Text in the drawing colour with its top-left corner at the point; only foreground pixels are set.
void OutTextXY(int x, int y, const char* text);
// Draws at the current position and advances it by the text's width.
void OutText(const char* text);
void SetTextStyle(TextFont font, int size);
// Scale of the stroked font: multiply across by mult_x/div_x and down by mult_y/div_y.
void SetUserCharSize(int mult_x, int div_x, int mult_y, int div_y);
int TextWidth(const char* text);
int TextHeight(const char* text);

// Bytes of the stored image of the rectangle: 4 * S * H + 6 with S = (W + 7) / 8.
unsigned ImageSize(int left, int top, int right, int bottom);
// Writes the rectangle (viewport-relative) into `image`, which holds ImageSize bytes.
void GetImage(int left, int top, int right, int bottom, uint8_t* image);
// Puts the stored image with its top-left corner at (x, y), clipped to the viewport.
void PutImage(int x, int y, const uint8_t* image, PutMode mode);

// The video BIOS scroll: cells (left, top)-(right, bottom) of 8x16 pixels (columns 0-79, rows 0-29,
// both included) move up by `lines` rows (down for negative), freed rows filled with `fill_color`;
// `lines` 0 clears the block.
void BiosScroll(int left, int top, int right, int bottom, int fill_color, int lines);

}  // namespace platform
