// The drawing modes that the graphics library and its parts (the stored images, the text) share:
// how an image is put over the screen and which font text is drawn in.
#pragma once

namespace platform {

// How PutImage combines each image pixel's index with the one on the screen.
enum class PutMode : int { kCopy = 0, kXor = 1, kOr = 2, kAnd = 3, kNot = 4 };

// The fonts text is drawn in: the 8x8 PC font and the stroked font.
enum class TextFont : int { kBitmap8x8 = 0, kStroked = 2 };

}  // namespace platform
