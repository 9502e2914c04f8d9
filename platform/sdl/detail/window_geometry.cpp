#include "platform/sdl/detail/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace platform {

RectPx PlacePicture(SizePx output, SizePx picture) {
  if (picture.width_px <= 0 || picture.height_px <= 0) return {};
  const int scale =
      std::min(output.width_px / picture.width_px, output.height_px / picture.height_px);
  int width = picture.width_px * scale;
  int height = picture.height_px * scale;
  if (scale == 0) {
    // Compared as cross products so that the narrower side decides without rounding.
    if (int64_t{output.width_px} * picture.height_px <=
        int64_t{output.height_px} * picture.width_px) {
      width = output.width_px;
      height = static_cast<int>(int64_t{picture.height_px} * output.width_px / picture.width_px);
    } else {
      height = output.height_px;
      width = static_cast<int>(int64_t{picture.width_px} * output.height_px / picture.height_px);
    }
  }
  return {(output.width_px - width) / 2, (output.height_px - height) / 2, width, height};
}

PointPx WindowToPicture(int x, int y, SizePx window, SizePx output, SizePx picture) {
  const RectPx placed = PlacePicture(output, picture);
  if (placed.width_px <= 0 || placed.height_px <= 0 || window.width_px <= 0 ||
      window.height_px <= 0) {
    return {};
  }
  // Everything in 64-bit integers: window unit -> output pixel -> picture pixel, each step floored
  // the way the window's nearest-pixel scaling (SDL_BlitScaled) picks its source pixel.
  const int64_t out_x = int64_t{x} * output.width_px / window.width_px;
  const int64_t out_y = int64_t{y} * output.height_px / window.height_px;
  const int64_t pic_x = (out_x - placed.x) * picture.width_px / placed.width_px;
  const int64_t pic_y = (out_y - placed.y) * picture.height_px / placed.height_px;
  auto clamp = [](int64_t v, int size) {
    return static_cast<int>(std::clamp<int64_t>(v, 0, size - 1));
  };
  return {clamp(pic_x, picture.width_px), clamp(pic_y, picture.height_px)};
}

PointPx PictureToWindow(int x, int y, SizePx window, SizePx output, SizePx picture) {
  const RectPx placed = PlacePicture(output, picture);
  if (placed.width_px <= 0 || placed.height_px <= 0 || output.width_px <= 0 ||
      output.height_px <= 0 || picture.width_px <= 0 || picture.height_px <= 0) {
    return {};
  }
  x = std::clamp(x, 0, picture.width_px - 1);
  y = std::clamp(y, 0, picture.height_px - 1);
  // The middle of the pixel's block in output pixels, then the middle of that output pixel in
  // window units; both steps are the inverse of WindowToPicture's floors.
  const int64_t out_x = placed.x + (int64_t{2 * x + 1} * placed.width_px) / (2 * picture.width_px);
  const int64_t out_y =
      placed.y + (int64_t{2 * y + 1} * placed.height_px) / (2 * picture.height_px);
  const int64_t win_x = (2 * out_x + 1) * window.width_px / (2 * output.width_px);
  const int64_t win_y = (2 * out_y + 1) * window.height_px / (2 * output.height_px);
  return {static_cast<int>(win_x), static_cast<int>(win_y)};
}

PointPx KeepOnScreen(RectPx window, RectPx usable) {
  // One axis: moved back past the far edge first, then past the near one, which wins.
  auto fit = [](int at, int size, int start, int room) {
    return std::max(std::min(at, start + room - size), start);
  };
  return {fit(window.x, window.width_px, usable.x, usable.width_px),
          fit(window.y, window.height_px, usable.y, usable.height_px)};
}

}  // namespace platform
