// Where the picture sits in a window and which picture pixel lies under a window position: the
// largest whole-number scale that fits, centred, the rest of the window black; and where a window
// goes on the screen when its size changes. Pure arithmetic, shared by drawing and by the pointer
// so that the two always agree.
#pragma once

namespace platform {

// The size of a window, an output or a picture.
struct SizePx {
  int width_px = 0;
  int height_px = 0;
  bool operator==(const SizePx&) const = default;
};

// A rectangle of an output: its top-left corner and its size.
struct RectPx {
  int x = 0;
  int y = 0;
  int width_px = 0;
  int height_px = 0;
  bool operator==(const RectPx&) const = default;
};

// A position in a window or a picture.
struct PointPx {
  int x = 0;
  int y = 0;
  bool operator==(const PointPx&) const = default;
};

// The place of `picture` in an output of `output` pixels: scaled by the largest whole number that
// fits and centred; a picture larger than the output is shrunk to fit, its aspect kept.
RectPx PlacePicture(SizePx output, SizePx picture);

// The picture pixel under the window position (x, y). Window positions are in the window's own
// units, which differ from output pixels on a high-density screen; positions on the black border
// go to the nearest edge of the picture.
PointPx WindowToPicture(int x, int y, SizePx window, SizePx output, SizePx picture);

// The window position over the middle of picture pixel (x, y): WindowToPicture gives (x, y) back.
PointPx PictureToWindow(int x, int y, SizePx window, SizePx output, SizePx picture);

// Where the top-left corner of `window` (its frame included, on the screen) goes so that it lies
// whole within `usable`, the screen's usable part: where it is when it fits; else moved just far
// enough, a side that does not fit at all put at usable's top or left edge.
PointPx KeepOnScreen(RectPx window, RectPx usable);

}  // namespace platform
