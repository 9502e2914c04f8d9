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

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graphics/detail/graphics_modes.h"

namespace platform {

// The one adapter and mode there are: the VGA's 640x480 in 16 colours.
constexpr int kDetectDriver = 0;
constexpr int kVgaDriver = 9;
constexpr int kVgaHiMode = 2;

// Results of opening graphics; GraphErrorMsg gives the text of each.
enum class GraphError : int {
  kOk = 0,
  kNoDisplay = -2,  // no graphics hardware: the host cannot show graphics
  kAlreadyOpen = -3,
  kInvalidMode = -10,
};

// The drawing window: its absolute corners (both included) and whether drawing is clipped to it.
struct ViewPort {
  int left = 0, top = 0, right = 639, bottom = 479;
  bool clip = true;
};

// Opens the graphics screen: the host shows the framebuffer, the palette takes the default slots,
// the viewport is the whole screen, colour 15, solid fill in 15, solid lines, font 0 at size 1,
// position (0, 0), the screen cleared to 0. `driver` 0 asks for detection; on return `driver` and
// `mode` hold what was chosen (kVgaDriver, kVgaHiMode). Asking for kVgaDriver with another mode
// gives kInvalidMode, another driver kNoDisplay. Returns kOk or the failure; on failure nothing
// changes.
GraphError InitGraph(int& driver, int& mode);
// Returns the host to the text console; graphics state is forgotten. Harmless when not open.
void CloseGraph();
bool GraphicsOpen();
const char* GraphErrorMsg(GraphError code);

// Palette slot 0-15 takes EGA code 0-63; out-of-range arguments are ignored.
void SetPalette(int slot, int ega_code);

// Absolute corners; with `clip` off, drawing is clipped to the screen only. Moves the position to
// the new corner. A viewport not on the screen (or with its corners crossed) is ignored.
void SetViewPort(int left, int top, int right, int bottom, bool clip);
ViewPort GetViewPort();
// Fills the viewport with colour 0 and moves the position to its corner.
void ClearViewPort();

// Colours are palette slots; only their low four bits count.
void SetColor(int color);
int GetColor();
// Only the solid pattern exists; `color` is the fill colour used by Bar and FloodFill.
void SetFillColor(int color);
int GetFillColor();

// Lines and rectangles set the pixels whose bit of the repeating pattern is 1, bit 15 first. They
// are always one pixel wide.
constexpr uint16_t kSolidLine = 0xFFFF;
void SetLineStyle(uint16_t pattern);

// All coordinates from here on are relative to the viewport's corner, and drawing is clipped.
void PutPixel(int x, int y, int color);
// Reads the screen whether or not the pixel is inside the viewport; 0 off the screen.
int GetPixel(int x, int y);
// Filled in the fill colour, no outline, both corners (in either order) included.
void Bar(int left, int top, int right, int bottom);
void Rectangle(int left, int top, int right, int bottom);
// Solid, one pixel wide, both end points included.
void Line(int x1, int y1, int x2, int y2);
// Midpoint outline of radius `radius` about (x, y), in the drawing colour, always solid; it
// reaches (x +- radius, y) and (x, y +- radius).
void Circle(int x, int y, int radius);
// 4-connected fill with the fill colour: every pixel of the viewport that is joined to the seed
// through pixels not of the `border` colour takes the fill colour. A seed on the border colour,
// or outside the viewport, does nothing.
void FloodFill(int x, int y, int border);
// The same fill for a seed inside the rectangle (left, top)-(right, bottom) that has just been
// outlined in the border colour: the same pixels change, but while the outline is whole and in
// the viewport the fill cannot leave it, and an inside of one colour, or a small one seen before,
// is filled without going pixel by pixel.
void FloodFillInBox(int left, int top, int right, int bottom, int x, int y, int border);

void MoveTo(int x, int y);
int GetX();
int GetY();
// Text in the drawing colour with its top-left corner at the point; only foreground pixels are set.
// Font 0 is the 8x8 PC font (PC character set), magnified `size` times. Font 2 is the stroked font,
// fixed-pitch: at 1/1 a character advances 6 pixels, "T" is 5 pixels of ink wide, capitals are 8
// rows high with the baseline at row 7, and a line is 10 pixels high; at 1/1 across and 3/2 down,
// 6 across and 15 high. Codes it has no glyph for (below 32, above 126) are blank.
void OutTextXY(int x, int y, const char* text);
// Draws at the current position and advances it by the text's width.
void OutText(const char* text);
// `size` 1 to 10 multiplies the font; 0 asks for the user scale (the 8x8 font takes 0 as 1). An
// unknown font or size is ignored.
void SetTextStyle(TextFont font, int size);
// The user scale of the stroked font: multiply across by mult_x/div_x and down by mult_y/div_y.
// Selects it (as size 0) in the stroked font's style. Values outside 1 to 1000 are ignored.
void SetUserCharSize(int mult_x, int div_x, int mult_y, int div_y);
// The number of characters times the width of one; at least one pixel a character.
int TextWidth(const char* text);
int TextHeight(const char* text);

// Bytes of the stored image of the rectangle: 4 * S * H + 6 with S = (W + 7) / 8; corners in either
// order. 0 for a rectangle wider or higher than 65536 pixels, which has no stored image.
unsigned ImageSize(int left, int top, int right, int bottom);
// Writes the rectangle (viewport-relative, not clipped: pixels off the screen read as 0) into
// `image`, which holds ImageSize bytes.
void GetImage(int left, int top, int right, int bottom, uint8_t* image);
// Puts the stored image with its top-left corner at (x, y), clipped to the viewport: copy, or the
// old index XOR, OR, AND the image's, or NOT the image's. `image` must hold as many bytes as its
// header says (ImageSize of its W x H); another mode draws nothing.
void PutImage(int x, int y, const uint8_t* image, PutMode mode);
// The same for a record of unknown origin: returns false, drawing nothing, when `image` is shorter
// than its header says.
bool PutImage(int x, int y, std::span<const uint8_t> image, PutMode mode);

// The video BIOS scroll: cells (left, top)-(right, bottom) of 8x16 pixels (columns 0-79, rows 0-29,
// both included) move up by `lines` rows (down for negative), freed rows filled with `fill_color`;
// `lines` 0, or as many as the block has, clears it. Absolute cells, whatever the viewport; the
// part of the block off the screen is dropped.
void BiosScroll(int left, int top, int right, int bottom, int fill_color, int lines);

}  // namespace platform
