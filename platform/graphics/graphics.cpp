#include "platform/graphics/graphics.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/graphics/detail/box_fill.h"
#include "platform/graphics/detail/graphics_text.h"
#include "platform/graphics/detail/held_scroll.h"
#include "platform/graphics/graphics_image.h"
#include "platform/graphics/graphics_raster.h"
#include "platform/machine/display.h"
#include "platform/program/lasting.h"

namespace platform {

namespace {

// What the library remembers between calls; InitGraph starts it afresh.
struct GraphicsState {
  bool open = false;
  ViewPort viewport;
  int color = 15;
  int fill_color = 15;
  uint16_t line_pattern = kSolidLine;
  int x = 0, y = 0;  // the current position, viewport-relative
  text::Style text;
};

// Not a function's static: the calls of every pass would check that it was made.
constinit GraphicsState state;
GraphicsState& State() {
  return state;
}

constexpr raster::Rect kScreen = {0, 0, kGraphicsWidthPx - 1, kGraphicsHeightPx - 1};

uint8_t Slot(int color) {
  return uint8_t(color & 0x0F);
}

uint8_t* Screen() {
  return DisplayAsDrawn().pixels.data();
}

raster::Canvas ScreenCanvas() {
  return raster::WholeCanvas(Screen(), kGraphicsWidthPx, kGraphicsHeightPx, kGraphicsWidthPx);
}

HeldScroll& Held() {
  static Lasting<HeldScroll> held;
  return held.value;
}

void ReleaseHeld() {
  Held().Release(Screen());
}

bool Meet(const raster::Rect& a, const raster::Rect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Whether `rect` meets the held area; if so, the screen gets its picture first.
void SettleUnder(const raster::Rect& rect) {
  if (Held().Holds() && Meet(rect, Held().Area())) Held().Settle(Screen());
}
void ReleaseUnder(const raster::Rect& rect) {
  if (Held().Holds() && Meet(rect, Held().Area())) ReleaseHeld();
}

// Draws with `paint` on `canvas`: what falls in the held area on the held picture, the rest on the
// screen, each part with its own clip rectangle. Every primitive handed here sets the same pixels
// whatever the clip rectangle, which only decides which of them are written.
// `on_held` paints on the held picture; text waits there.
template <typename Paint, typename PaintOnHeld>
void Draw(const raster::Canvas& canvas, Paint paint, PaintOnHeld on_held) {
  HeldScroll& held = Held();
  const raster::Rect& clip = canvas.clip;
  if (!held.Holds() || !Meet(clip, held.Area())) return paint(canvas);
  const raster::Rect& area = held.Area();
  on_held(held);
  SettleBeforeUse(ReleaseHeld);
  // The parts of the clip rectangle outside the area: above it, below it, then beside it.
  const int top = std::max(clip.top, area.top), bottom = std::min(clip.bottom, area.bottom);
  const raster::Rect outside[] = {{clip.left, clip.top, clip.right, area.top - 1},
                                  {clip.left, area.bottom + 1, clip.right, clip.bottom},
                                  {clip.left, top, area.left - 1, bottom},
                                  {area.right + 1, top, clip.right, bottom}};
  for (const raster::Rect& part : outside) {
    if (part.left <= part.right && part.top <= part.bottom) paint(raster::Clipped(canvas, part));
  }
}
template <typename Paint>
void Draw(const raster::Canvas& canvas, Paint paint) {
  Draw(canvas, paint, [&](HeldScroll& held) { paint(held.CanvasWithin(canvas.clip)); });
}

// The screen clipped to the viewport, or to itself when the viewport does not clip.
raster::Canvas MakeCanvas() {
  const ViewPort& view = State().viewport;
  const raster::Canvas screen = ScreenCanvas();
  if (!view.clip) return screen;
  return raster::Clipped(screen, {view.left, view.top, view.right, view.bottom});
}

// Draw for a primitive whose pixels all lie in `bounds`: one that misses the clip rectangle
// draws nothing, and one that misses the held area goes to the screen at once, whatever the clip
// rectangle, and the text waiting there waits on.
template <typename Paint, typename PaintOnHeld>
void DrawWithin(const raster::Canvas& canvas, const raster::Rect& bounds, Paint paint,
                PaintOnHeld on_held) {
  if (!Meet(bounds, canvas.clip)) return;
  if (Held().Holds() && !Meet(bounds, Held().Area())) return paint(canvas);
  Draw(canvas, paint, on_held);
}
// The same with the corners of `bounds` (absolute, in any order), on the viewport's canvas.
template <typename Paint>
void DrawWithin(int x1, int y1, int x2, int y2, Paint paint) {
  const raster::Canvas canvas = MakeCanvas();
  const raster::Rect bounds = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                               std::max(y1, y2)};
  DrawWithin(canvas, bounds, paint,
             [&](HeldScroll& held) { paint(held.CanvasWithin(canvas.clip)); });
}

// Viewport-relative to absolute, clamped so that later arithmetic cannot overflow.
int AbsX(int x) {
  return raster::ClampCoord(int64_t(x) + State().viewport.left);
}
int AbsY(int y) {
  return raster::ClampCoord(int64_t(y) + State().viewport.top);
}

// Every drawing call ends here, so hosts present what changed.
void Changed() {
  DisplayAsDrawn().Touch();
}

}  // namespace

GraphError InitGraph(int& driver, int& mode) {
  if (State().open) return GraphError::kAlreadyOpen;
  if (driver == kVgaDriver && mode != kVgaHiMode) return GraphError::kInvalidMode;
  if (driver != kDetectDriver && driver != kVgaDriver) return GraphError::kNoDisplay;
  driver = kVgaDriver;
  mode = kVgaHiMode;
  ReleaseHeld();
  State() = GraphicsState{};
  State().open = true;
  Display& display = DisplayAsDrawn();
  display.palette = kDefaultPalette;
  std::fill(display.pixels.begin(), display.pixels.end(), 0);
  display.mode = DisplayMode::Graphics;
  Changed();
  return GraphError::kOk;
}

void CloseGraph() {
  const bool was_open = State().open;
  ReleaseHeld();
  State() = GraphicsState{};
  if (!was_open) return;
  DisplayAsDrawn().mode = DisplayMode::Text;
  Changed();
}

bool GraphicsOpen() {
  return State().open;
}

const char* GraphErrorMsg(GraphError code) {
  switch (code) {
    case GraphError::kOk:
      return "No error";
    case GraphError::kNoDisplay:
      return "No such graphics adapter: only the VGA is here";
    case GraphError::kAlreadyOpen:
      return "Graphics is already open";
    case GraphError::kInvalidMode:
      return "Invalid graphics mode: the VGA offers only 640x480 in 16 colours";
  }
  return "Unknown graphics error";
}

void SetPalette(int slot, int ega_code) {
  if (slot < 0 || slot > 15 || ega_code < 0 || ega_code > 63) return;
  DisplayAsDrawn().palette[slot] = uint8_t(ega_code);
  Changed();
}

void SetViewPort(int left, int top, int right, int bottom, bool clip) {
  if (left < 0 || top < 0 || right >= kGraphicsWidthPx || bottom >= kGraphicsHeightPx ||
      left > right || top > bottom) {
    return;
  }
  State().viewport = {left, top, right, bottom, clip};
  State().x = State().y = 0;
}

ViewPort GetViewPort() {
  return State().viewport;
}

void ClearViewPort() {
  const ViewPort& view = State().viewport;
  Draw(ScreenCanvas(), [&](const raster::Canvas& canvas) {
    raster::FillRect(canvas, view.left, view.top, view.right, view.bottom, 0);
  });
  State().x = State().y = 0;
  Changed();
}

void SetColor(int color) {
  State().color = color & 0x0F;
}
int GetColor() {
  return State().color;
}
void SetFillColor(int color) {
  State().fill_color = color & 0x0F;
}
int GetFillColor() {
  return State().fill_color;
}
void SetLineStyle(uint16_t pattern) {
  State().line_pattern = pattern;
}

void PutPixel(int x, int y, int color) {
  const int ax = AbsX(x), ay = AbsY(y);
  DrawWithin(ax, ay, ax, ay,
             [&](const raster::Canvas& canvas) { raster::PlotPixel(canvas, ax, ay, Slot(color)); });
  Changed();
}

int GetPixel(int x, int y) {
  const int ax = AbsX(x), ay = AbsY(y);
  if (!kScreen.Contains(ax, ay)) return 0;
  if (Held().Holds() && Held().Area().Contains(ax, ay)) return Held().PixelAt(ax, ay);
  return Screen()[size_t(ay) * kGraphicsWidthPx + ax];
}

void Bar(int left, int top, int right, int bottom) {
  const int x1 = AbsX(left), y1 = AbsY(top), x2 = AbsX(right), y2 = AbsY(bottom);
  DrawWithin(x1, y1, x2, y2, [&](const raster::Canvas& canvas) {
    raster::FillRect(canvas, x1, y1, x2, y2, Slot(State().fill_color));
  });
  Changed();
}

void Rectangle(int left, int top, int right, int bottom) {
  Line(left, top, right, top);
  Line(right, top, right, bottom);
  Line(right, bottom, left, bottom);
  Line(left, bottom, left, top);
}

void Line(int x1, int y1, int x2, int y2) {
  const int ax1 = AbsX(x1), ay1 = AbsY(y1), ax2 = AbsX(x2), ay2 = AbsY(y2);
  DrawWithin(ax1, ay1, ax2, ay2, [&](const raster::Canvas& canvas) {
    raster::DrawLine(canvas, ax1, ay1, ax2, ay2, Slot(State().color), State().line_pattern);
  });
  Changed();
}

void Circle(int x, int y, int radius) {
  Draw(MakeCanvas(), [&](const raster::Canvas& canvas) {
    raster::DrawCircle(canvas, AbsX(x), AbsY(y), std::min(radius, raster::kCoordLimit),
                       Slot(State().color));
  });
  Changed();
}

void FloodFill(int x, int y, int border) {
  // What the fill reaches depends on its clip rectangle, so it is done on the screen alone.
  const raster::Canvas canvas = MakeCanvas();
  ReleaseUnder(canvas.clip);
  raster::FloodFill(canvas, AbsX(x), AbsY(y), Slot(border), Slot(State().fill_color));
  Changed();
}

void FloodFillInBox(int left, int top, int right, int bottom, int x, int y, int border) {
  static BoxFill boxes;
  const int x1 = AbsX(left), y1 = AbsY(top), x2 = AbsX(right), y2 = AbsY(bottom);
  const raster::Rect box = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  // Inside a closed box the fill reads and writes the box alone.
  ReleaseUnder(box);
  if (!boxes.Fill(MakeCanvas(), box, AbsX(x), AbsY(y), Slot(border), Slot(State().fill_color)))
    return FloodFill(x, y, border);
  Changed();
}

void MoveTo(int x, int y) {
  State().x = x;
  State().y = y;
}
int GetX() {
  return State().x;
}
int GetY() {
  return State().y;
}

void OutTextXY(int x, int y, const char* text) {
  if (text == nullptr) return Changed();
  const raster::Canvas canvas = MakeCanvas();
  const int ax = AbsX(x), ay = AbsY(y);
  const uint8_t color = Slot(State().color);
  auto paint = [&](const raster::Canvas& part) {
    text::Draw(part, State().text, ax, ay, text, color);
  };
  auto on_held = [&](HeldScroll& held) {
    held.DrawTextLater(canvas.clip, State().text, ax, ay, text, color);
  };
  if (const std::optional<raster::Rect> ink = text::InkBox(State().text, ax, ay, text)) {
    DrawWithin(canvas, *ink, paint, on_held);
  } else {
    Draw(canvas, paint, on_held);
  }
  Changed();
}

void OutText(const char* text) {
  OutTextXY(State().x, State().y, text);
  State().x = raster::ClampCoord(State().x + text::WidthPx(State().text, text));
}

void SetTextStyle(TextFont font, int size) {
  if ((font != TextFont::kBitmap8x8 && font != TextFont::kStroked) || size < 0 || size > 10) return;
  State().text.font = font;
  State().text.size = size;
}

void SetUserCharSize(int mult_x, int div_x, int mult_y, int div_y) {
  for (int value : {mult_x, div_x, mult_y, div_y}) {
    if (value < 1 || value > 1000) return;
  }
  text::Style& style = State().text;
  style.mult_x = mult_x;
  style.div_x = div_x;
  style.mult_y = mult_y;
  style.div_y = div_y;
  style.size = 0;
}

int TextWidth(const char* text) {
  return raster::ClampCoord(text::WidthPx(State().text, text));
}

int TextHeight(const char* text) {
  (void)text;  // one line: every string is as high as the font
  return text::HeightPx(State().text);
}

unsigned ImageSize(int left, int top, int right, int bottom) {
  const int64_t width = std::abs(int64_t(right) - left) + 1;
  const int64_t height = std::abs(int64_t(bottom) - top) + 1;
  return unsigned(image::RecordBytes(width, height));
}

void GetImage(int left, int top, int right, int bottom, uint8_t* image) {
  if (image == nullptr) return;
  const int x1 = AbsX(left), y1 = AbsY(top), x2 = AbsX(right), y2 = AbsY(bottom);
  SettleUnder({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  image::Get(ScreenCanvas(), x1, y1, x2, y2, image);
}

void PutImage(int x, int y, const uint8_t* image, PutMode mode) {
  if (image == nullptr) return;
  // The caller vouches for the header: the record is as long as it says.
  PutImage(x, y, std::span(image, image::RecordBytes(image)), mode);
}

bool PutImage(int x, int y, std::span<const uint8_t> image, PutMode mode) {
  if (!image::Fits(image)) return false;
  const int ax = AbsX(x), ay = AbsY(y);
  DrawWithin(ax, ay, int(ax + image::HeaderWidthPx(image.data()) - 1),
             int(ay + image::HeaderHeightPx(image.data()) - 1),
             [&](const raster::Canvas& canvas) { image::Put(canvas, ax, ay, image, mode); });
  Changed();
  return true;
}

void BiosScroll(int left, int top, int right, int bottom, int fill_color, int lines) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, kGraphicsWidthPx / kCellWidthPx - 1);
  bottom = std::min(bottom, kGraphicsHeightPx / kCellHeightPx - 1);
  if (left > right || top > bottom) return;
  const int64_t rows = bottom - top + 1;
  int64_t shift = lines;  // rows up; negative is down
  if (shift == 0 || std::abs(shift) >= rows) shift = rows;
  const int x = left * kCellWidthPx;
  const size_t width = size_t(right - left + 1) * kCellWidthPx;
  const int first_y = top * kCellHeightPx, last_y = (bottom + 1) * kCellHeightPx - 1;
  const int shift_px = int(shift) * kCellHeightPx;
  const raster::Rect area = {x, first_y, x + int(width) - 1, last_y};
  HeldScroll& held = Held();
  if (held.Holds() && (shift < 0 || area.left != held.Area().left || area.top != held.Area().top ||
                       area.right != held.Area().right || area.bottom != held.Area().bottom)) {
    ReleaseHeld();
  }
  if (shift > 0) {
    held.ScrollUp(Screen(), area, shift_px, Slot(fill_color));
    SettleBeforeUse(ReleaseHeld);
    Changed();
    return;
  }
  uint8_t* pixels = Screen();
  auto row_at = [&](int y) { return pixels + size_t(y) * kGraphicsWidthPx + x; };
  for (int y = last_y; y + shift_px >= first_y; --y)
    std::memcpy(row_at(y), row_at(y + shift_px), width);
  for (int y = first_y; y < first_y - shift_px; ++y)
    std::memset(row_at(y), Slot(fill_color), width);
  Changed();
}

}  // namespace platform
