// The record helpers agree with the graphics library's stored-image form: sizes, the bytes GetImage
// writes, and what PutImage draws from an encoded record.
#include "images/image_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"

namespace images {
namespace {

// Uses the graphics library as the reference for the record helpers, which is why the tests run
// with graphics open on a fresh headless host. Sizes are held against ImageSize; a patterned
// picture is drawn pixel by pixel, read back through GetImage, and must equal the encoder's bytes,
// decode to the same pixels and draw them again. Truncated records must be refused.
class ImageRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InstallHost(std::make_unique<platform::HeadlessHost>());
    int driver = 0, mode = 0;
    ASSERT_EQ(platform::InitGraph(driver, mode), platform::GraphError::kOk);
  }
  void TearDown() override {
    platform::CloseGraph();
    platform::InstallHost(nullptr);
  }
};

TEST_F(ImageRecordTest, SizesAreTheGraphicsLibrarysImageSizes) {
  // 35 pixels take 5 bytes for each of the 4 index bits, 20 a row, so 35 rows plus 6 further bytes
  // make 706, and 34 rows make 686.
  EXPECT_EQ(kPieceRecordBytes, 706u);
  EXPECT_EQ(kBoxRecordBytes, 686u);
  for (auto [w, h] :
       {std::pair{35, 35}, {35, 34}, {33, 34}, {40, 34}, {1, 1}, {8, 3}, {9, 3}, {640, 480}}) {
    EXPECT_EQ(RecordSize(w, h), platform::ImageSize(10, 20, 10 + w - 1, 20 + h - 1))
        << w << "x" << h;
  }
}

TEST_F(ImageRecordTest, EncodeWritesWhatGetImageWritesAndPutImageDrawsIt) {
  // Odd width and position so that rows end inside a byte and the rectangle is not byte-aligned.
  IndexPicture picture{13, 7, {}};
  for (int y = 0; y < picture.height_px; ++y) {
    for (int x = 0; x < picture.width_px; ++x)
      picture.pixels.push_back(uint8_t((x * 3 + y * 5) % 16));
  }
  for (int y = 0; y < picture.height_px; ++y) {
    for (int x = 0; x < picture.width_px; ++x)
      platform::PutPixel(101 + x, 53 + y, picture.At(x, y));
  }
  std::vector<uint8_t> captured(platform::ImageSize(101, 53, 113, 59));
  platform::GetImage(101, 53, 113, 59, captured.data());
  const std::vector<uint8_t> encoded = EncodeRecord(picture);
  EXPECT_EQ(encoded, captured);

  const auto decoded = DecodeRecord(captured);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->width_px, 13);
  EXPECT_EQ(decoded->height_px, 7);
  EXPECT_EQ(decoded->pixels, picture.pixels);

  // Column 300 starts at bit 4 of a byte and column 101 at bit 5, so this draws at a different
  // alignment from the capture.
  platform::PutImage(300, 200, encoded.data(), platform::PutMode::kCopy);
  for (int y = 0; y < picture.height_px; ++y) {
    for (int x = 0; x < picture.width_px; ++x) {
      ASSERT_EQ(platform::GetPixel(300 + x, 200 + y), picture.At(x, y)) << x << "," << y;
    }
  }
}

TEST_F(ImageRecordTest, DecodeRefusesRecordsShorterThanTheirHeader) {
  const std::vector<uint8_t> record =
      EncodeRecord(IndexPicture{35, 35, std::vector<uint8_t>(35 * 35, 9)});
  EXPECT_TRUE(DecodeRecord(record).has_value());
  // The whole record is 706 bytes: 705 lose its end, and 3 cannot even hold the four bytes of
  // width and height.
  EXPECT_FALSE(DecodeRecord(std::span(record).first(record.size() - 1)).has_value());
  EXPECT_FALSE(DecodeRecord(std::span(record).first(3)).has_value());
}

}  // namespace
}  // namespace images
