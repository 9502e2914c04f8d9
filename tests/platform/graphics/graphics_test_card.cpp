// A test card that uses every primitive of the graphics library, compared exactly with its golden
// PNG. After a deliberate change of the drawing, XJ_UPDATE_GOLDEN=1 writes the PNG anew (and the
// test then says so and fails, so an update is never silent).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "tests/platform/graphics/graphics_test_support.h"

namespace platform {
namespace {

const std::string kGoldenPath = std::string(XJ_FIXTURE_DIR) + "/testcard.png";

void DrawBoardCorner() {
  SetFillColor(1);
  Bar(0, 20, 180, 220);
  SetColor(0);
  for (int i = 0; i < 5; ++i) Line(30, 50 + 40 * i, 170, 50 + 40 * i);
  for (int i = 0; i < 4; ++i) Line(30 + 40 * i, 50, 30 + 40 * i, 210);
  Line(70, 50, 150, 130);
  Line(150, 50, 70, 130);
  // A piece made the way the image tool makes one, then put on two points in OR mode.
  Disc(300, 300, 17, 13);
  SetColor(9);
  SetTextStyle(TextFont::kBitmap8x8, 1);
  OutTextXY(292, 296, "\x04");
  std::vector<uint8_t> piece(ImageSize(283, 283, 317, 317));
  GetImage(283, 283, 317, 317, piece.data());
  PutImage(70 - 17, 90 - 16, piece.data(), PutMode::kOr);
  PutImage(150 - 17, 210 - 16, piece.data(), PutMode::kOr);
  // The piece taken back off a point: the point's rectangle, filled up to the board colour.
  SetColor(1);
  Rectangle(70 - 17, 90 - 17, 70 + 17, 90 + 18);
  SetFillColor(1);
  FloodFill(70, 90, 1);
  SetColor(0);
  Line(70, 90, 87, 90);
  Line(70, 90, 70, 73);
  PutImage(110 - 17, 130 - 16, piece.data(), PutMode::kOr);
  // The selection mark: XOR twice removes it, once shows it.
  PutImage(110 - 17, 130 - 16, piece.data(), PutMode::kXor);
  PutImage(110 - 17, 130 - 16, piece.data(), PutMode::kXor);
  PutImage(30 - 17, 210 - 16, piece.data(), PutMode::kXor);
  SetFillColor(7);
  Bar(190, 240, 224, 274);
  PutImage(190, 240, piece.data(), PutMode::kAnd);
  PutImage(230, 240, piece.data(), PutMode::kNot);
  PutImage(270, 240, piece.data(), PutMode::kCopy);
}

void DrawPanes() {
  // The server pane: stroked text at 1/1 across, 3/2 down, 16-pixel lines, then scrolled.
  SetFillColor(2);
  Bar(381, 0, 639, 419);
  SetViewPort(385, 16, 639, 418, true);
  SetColor(4);
  SetTextStyle(TextFont::kStroked, 0);
  SetUserCharSize(1, 1, 3, 2);
  const char* lines[] = {"#GAME 12 created: red (1800) vs black (1750)",
                         "The quick brown fox jumps over the lazy dog.",
                         "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"};
  for (int i = 0; i < 4; ++i) OutTextXY(0, 16 * i, lines[i]);
  BiosScroll(48, 1, 79, 25, 2, 1);
  SetColor(5);
  SetTextStyle(TextFont::kStroked, 2);
  OutTextXY(0, 80, "Big");
  SetTextStyle(TextFont::kStroked, 0);
  SetUserCharSize(2, 1, 1, 1);
  OutTextXY(0, 120, "Wide");
  // Clipping off: text runs out of the pane into the menu area below.
  SetViewPort(385, 400, 639, 418, false);
  SetTextStyle(TextFont::kBitmap8x8, 2);
  OutTextXY(0, 10, "clip off");
  SetViewPort(0, 0, 639, 479, true);
  BiosScroll(50, 20, 60, 22, 6, -1);
}

void DrawShapes() {
  SetViewPort(0, 240, 180, 479, true);
  ClearViewPort();
  SetColor(14);
  Rectangle(0, 0, 180, 239);
  SetLineStyle(0xF0F0);
  Rectangle(5, 5, 60, 40);
  SetLineStyle(0xAAAA);
  Line(5, 50, 175, 70);
  SetLineStyle(kSolidLine);
  for (int r = 0; r < 40; r += 7) Circle(90, 150, r);
  Circle(175, 230, 30);  // clipped at the corner
  SetFillColor(10);
  FloodFill(90, 120, 14);
  SetColor(11);
  SetTextStyle(TextFont::kBitmap8x8, 1);
  MoveTo(10, 200);
  OutText("8x8 ");
  OutText("\xDB\xB0\xB1\xB2");
  for (int i = 0; i < 16; ++i) PutPixel(10 + 2 * i, 220, i);
  SetViewPort(0, 0, 639, 479, true);
}

TEST_F(GraphicsTest, TestCardMatchesItsGoldenPicture) {
  SetPalette(6, 38);
  SetPalette(14, 45);
  DrawBoardCorner();
  DrawPanes();
  DrawShapes();
  const Frame frame = ComposeFrame(false);

  if (std::getenv("XJ_UPDATE_GOLDEN") != nullptr) {
    std::string error;
    ASSERT_TRUE(WritePng(kGoldenPath, frame, &error)) << error;
    FAIL() << "wrote " << kGoldenPath << "; run again without XJ_UPDATE_GOLDEN";
  }
  const std::optional<Frame> golden = ReadPng(kGoldenPath);
  ASSERT_TRUE(golden.has_value()) << kGoldenPath << " missing: make it with XJ_UPDATE_GOLDEN=1";
  ASSERT_EQ(golden->width_px, frame.width_px);
  ASSERT_EQ(golden->height_px, frame.height_px);
  int differing = 0, first = -1;
  for (size_t i = 0; i < frame.rgb.size(); ++i) {
    if (frame.rgb[i] == golden->rgb[i]) continue;
    if (first < 0) first = int(i);
    ++differing;
  }
  EXPECT_EQ(differing, 0) << "first at (" << first % frame.width_px << ", "
                          << first / frame.width_px << ")";
}

}  // namespace
}  // namespace platform
