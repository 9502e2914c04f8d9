// Reading "xj.cfg": the settings and codes it gives, the resources of ports 3 and 4, and what it
// rejects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/xj_config.h"
#include "platform/serial/serial.h"

namespace {

// One row: the text handed to ReadSettings and the Outcome expected back. The fields base, mask
// and vector are compared only when port_change is true, so their zeros in the other rows are
// fillers.
struct Case {
  const char* text;
  int port, speed, parity, databits;
  bool port_change;
  unsigned base, mask, vector;
  // An empty string means the text is accepted. Rows with an error still have their other fields
  // checked, which shows how far the conversion got: a rejected port leaves parity as the letter
  // 'N' and databits as 8, while a rejected databits number comes after parity has become its
  // code.
  const char* error;
};

const Case kCases[] = {
    {"2 9600 N 8", 2, 9600, 0, 3, false, 0, 0, 0, ""},
    {"1 2400 E 7", 1, 2400, 24, 2, false, 0, 0, 0, ""},
    {"3 9600 N 8 1 4 0x3E8", 3, 9600, 0, 3, true, 0x3E8, 0x10, 12, ""},
    {"4 9600 O 8 1 5 0x2E8", 4, 9600, 8, 3, true, 0x2E8, 0x20, 13, ""},
    {"2\n9600\nN\n8\n", 2, 9600, 0, 3, false, 0, 0, 0, ""},
    {"2 38400 N 8", 2, -27136, 0, 3, false, 0, 0, 0, ""},  // 38400 as 16 bits: unsigned it is 38400
    {"0x2 011 N 8 trailing words are never read", 2, 9, 0, 3, false, 0, 0, 0, ""},
    {"+2 70000 N 8", 2, 70000 - 65536, 0, 3, false, 0, 0, 0, ""},     // low 16 bits of the value
    {"3 9600 N 8 1 9 0x3E8", 3, 9600, 0, 3, true, 0x3E8, 0, 17, ""},  // no mask beyond line 7
    {"5 9600 N 8", 5, 9600, 'N', 8, false, 0, 0, 0, "Error: unsupported comm port"},
    {"-1 9600 N 8", -1, 9600, 'N', 8, false, 0, 0, 0, "Error: unsupported comm port"},
    {"2 9600 n 8", 2, 9600, 'n', 8, false, 0, 0, 0, "Error: unsupported parity state"},
    {"2 9600 N 9", 2, 9600, 0, 9, false, 0, 0, 0, "Error: unsupported databits number"},
    {"9 9600 x 9", 9, 9600, 'x', 9, false, 0, 0, 0, "Error: unsupported comm port"},  // first wins
    {"2 9600 N 8 is fine but 2 9600 x 8", 2, 9600, 0, 3, false, 0, 0, 0, ""},
    // A file that ends early, or holds no number where one belongs: the rest keep their values.
    {"", 2, 9600, 0, 3, false, 0, 0, 0, "Error: unsupported parity state"},
    {"1", 1, 9600, 0, 3, false, 0, 0, 0, "Error: unsupported parity state"},
    {"1 fast N 8", 1, 9600, 0, 3, false, 0, 0, 0, "Error: unsupported parity state"},
    {"1 2400 E", 1, 2400, 24, 3, false, 0, 0, 0, "Error: unsupported databits number"},
    {"1 2400 E seven", 1, 2400, 24, 3, false, 0, 0, 0, "Error: unsupported databits number"},
    // Ports 3 and 4 need their three extra tokens; a speed of 0 has no divisor.
    {"3 9600 N 8", 3, 9600, 'N', 8, false, 0, 0, 0,
     "Error: missing stop bits, interrupt line or base address"},
    {"4 9600 N 8 1 4", 4, 9600, 'N', 8, false, 0, 0, 0,
     "Error: missing stop bits, interrupt line or base address"},
    {"2 0 N 8", 2, 0, 0, 3, false, 0, 0, 0, "Error: unsupported line speed"},
    {"2 65536 N 8", 2, 0, 0, 3, false, 0, 0, 0, "Error: unsupported line speed"},
};

TEST(ReadSettings, TableOfFiles) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const config::Outcome out = config::ReadSettings(c.text);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.port, c.port);
    // The table already holds speeds as 16-bit values, such as 70000 - 65536 = 4464, so the cast
    // changes no row's number.
    EXPECT_EQ(out.speed, static_cast<int16_t>(c.speed));
    EXPECT_EQ(out.parity, c.parity);
    EXPECT_EQ(out.databits, c.databits);
    EXPECT_EQ(out.port_change, c.port_change);
    if (c.port_change) {
      EXPECT_EQ(out.base, c.base);
      EXPECT_EQ(out.mask, c.mask);
      EXPECT_EQ(out.vector, c.vector);
    }
  }
}

// ReadConfig itself, on files in a directory of the test's own.
class ReadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("xjcfg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would be left with a working
    // directory that no longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before ReadConfig opens it. The relative name relies on SetUp having changed directory.
  void Write(const std::string& text) { std::ofstream("xj.cfg") << text; }

  std::filesystem::path dir_, old_;
};

TEST_F(ReadConfigTest, MissingFileKeepsTheDefaults) {
  port = 2;
  ReadConfig();
  EXPECT_EQ(port, 2);
  EXPECT_EQ(speed, 9600);
  EXPECT_EQ(parity, platform::kParityNone);
  EXPECT_EQ(databits, platform::kDataBits8);
}

TEST_F(ReadConfigTest, Port3HandsItsResourcesToTheKit) {
  Write("3 19200 E 7 1 4 0x3E8\n");
  ReadConfig();
  EXPECT_EQ(port, 3);
  EXPECT_EQ(speed, 19200);
  EXPECT_EQ(parity, platform::kParityEven);
  EXPECT_EQ(databits, platform::kDataBits7);
  const platform::PortResources resources = platform::GetPortResources(3);
  EXPECT_EQ(resources.base, 0x3E8u);
  EXPECT_EQ(resources.mask, 0x10);
  EXPECT_EQ(resources.vector, 12);
}

}  // namespace
