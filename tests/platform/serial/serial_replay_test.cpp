// Recordings of the line: the ttyrec file that recording writes, and a recording played back as
// the line (replay:), at its pace, at once, and when it is cut off or damaged.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/program/program.h"
#include "platform/serial/detail/ttyrec.h"
#include "tests/platform/serial/serial_test_support.h"
#include "tests/support/scratch_dir.h"

namespace platform::serial_test {
namespace {

namespace fs = std::filesystem;

// One chunk as a recorder writes it.
std::string Chunk(uint32_t seconds, uint32_t microseconds, const std::string& bytes) {
  uint8_t header[serial::kTtyrecHeaderBytes];
  serial::EncodeTtyrecHeader({seconds, microseconds, uint32_t(bytes.size())}, header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + bytes;
}

class ReplayTest : public SerialTest {
 protected:
  void TearDown() override {
    StopRecording();
    SerialTest::TearDown();
  }

  std::string Recording(const std::string& bytes) {
    const fs::path path = dir_ / "session.rec";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // Whether the line's descriptor would end an idle wait now.
  static bool WaitWouldWake() {
    std::vector<int> fds;
    serial::AppendLineFdsToWaitOn(fds);
    for (int fd : fds) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1) return true;
    }
    return false;
  }

  test_support::ScratchDir scratch_{"xjreplay"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(ReplayTest, ChunkHeaderIsLittleEndianSecondsMicrosecondsLength) {
  const std::string chunk = Chunk(0x01020304, 0x000A0B0C, "xy");
  EXPECT_EQ(chunk, std::string("\x04\x03\x02\x01\x0C\x0B\x0A\x00\x02\x00\x00\x00xy", 14));
}

TEST_F(ReplayTest, RecordingHoldsEveryByteReceivedWithItsArrivalTime) {
  std::string why;
  const fs::path path = dir_ / "live.rec";
  ASSERT_TRUE(RecordReceived(path.string(), why)) << why;
  const auto before = std::chrono::system_clock::now();
  // More than a ring holds, so that it comes in several reads.
  ASSERT_EQ(Open("exec:seq 1 3000; sleep 0.3; echo end; exec sleep 5"), kPort) << LastOpenError();
  std::string received;
  PollUntil([&] {
    while (lc_icnt(kPort) > 0) received += char(lc_get(kPort));
    return received.ends_with("end\n");
  });
  const auto after = std::chrono::system_clock::now();
  StopRecording();
  ASSERT_TRUE(received.ends_with("end\n"));

  // Read back through the reader: the chunks, joined, are what arrived, in order and whole.
  serial::TtyrecReader reader(serial::UniqueFd(::open(path.c_str(), O_RDONLY)));
  serial::TtyrecChunk chunk;
  std::string replayed;
  int chunks = 0;
  uint64_t last_us = 0;
  auto us = [](std::chrono::system_clock::time_point t) {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
  };
  while (reader.Read(chunk) == serial::TtyrecReader::Next::kChunk) {
    replayed.append(chunk.bytes.begin(), chunk.bytes.end());
    EXPECT_GE(chunk.time_us, std::max(last_us, us(before)));
    EXPECT_LE(chunk.time_us, us(after));
    last_us = chunk.time_us;
    ++chunks;
  }
  EXPECT_EQ(reader.Read(chunk), serial::TtyrecReader::Next::kEnd);
  EXPECT_TRUE(replayed == received) << replayed.size() << " of " << received.size() << " bytes";
  EXPECT_GE(chunks, 2);
}

TEST_F(ReplayTest, RecordingThatCannotBeCreatedSaysWhy) {
  std::string why;
  const std::string path = (dir_ / "no such folder" / "x.rec").string();
  EXPECT_FALSE(RecordReceived(path, why));
  EXPECT_EQ(why, "cannot create the recording " + path + ": No such file or directory");
  // A FIFO would hold the program up before it shows anything, until a reader came.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(RecordReceived(fifo, why));
  EXPECT_EQ(why, "cannot create the recording " + fifo + ": a FIFO, not a regular file");
  const std::string link = (dir_ / "link").string();
  std::ofstream(dir_ / "target") << "kept";
  fs::create_symlink(dir_ / "target", link);
  EXPECT_FALSE(RecordReceived(link, why));
  EXPECT_EQ(why,
            "cannot create the recording " + link + ": a symbolic link, which is not followed");
  EXPECT_EQ(fs::file_size(dir_ / "target"), 4u);
  EXPECT_FALSE(RecordReceived("/dev/full", why));
  EXPECT_EQ(why, "cannot create the recording /dev/full: a device, not a regular file");
}

// At `ulimit -f` the recording stops after its last whole chunk, said once like a full disk, and
// the program and the line go on. Run in a child of its own, for the limit and the signal.
TEST_F(ReplayTest, RecordingAtTheFileSizeLimitEndsAfterAWholeChunkAndTheLineGoesOn) {
  const std::string path = (dir_ / "limited.rec").string();
  const auto record_up_to_the_limit = [&] {
    QuitOnSignals();
    const rlimit limit{2000, 2000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    if (!RecordReceived(path, why)) ::_exit(2);
    // What the kit says goes to a file of its own, to be counted (the death test has the pipe).
    const int saved_stderr = ::dup(STDERR_FILENO);
    const int err_file = ::open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err_file, STDERR_FILENO);
    // Ten chunks of 300 bytes, a moment apart so that each is a read of its own.
    if (Open("exec:for i in 0 1 2 3 4 5 6 7 8 9; do head -c 300 /dev/zero | "
             "tr '\\0' x; sleep 0.05; done; exec sleep 5") != kPort)
      ::_exit(3);
    const bool all_came = Receive(3000, std::chrono::seconds(10)) == std::string(3000, 'x');
    std::fflush(stderr);
    ::dup2(saved_stderr, STDERR_FILENO);
    std::ifstream in(dir_ / "err");
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fputs(err.c_str(), stderr);
    ::_exit(!all_came ? 4 : std::count(err.begin(), err.end(), '\n') != 1 ? 5 : 0);
  };
  EXPECT_EXIT(record_up_to_the_limit(), ::testing::ExitedWithCode(0),
              "the recording " + path + " could not be written: File too large; recording stopped");
  serial::TtyrecReader reader(base::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
  serial::TtyrecChunk chunk;
  size_t bytes = 0;
  while (reader.Read(chunk) == serial::TtyrecReader::Next::kChunk) bytes += chunk.bytes.size();
  EXPECT_EQ(reader.Read(chunk), serial::TtyrecReader::Next::kEnd) << reader.Problem();
  EXPECT_EQ(reader.Offset(), fs::file_size(path));
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(fs::file_size(path), 2000u);
}

TEST_F(ReplayTest, AtSpeedZeroEverythingArrivesAtOnceThenTheLineStaysQuiet) {
  // Far more than the ring, over chunks recorded seconds apart.
  std::string expected, file;
  for (uint32_t i = 0; i < 40; ++i) {
    std::string bytes(1000 + i, char('a' + i % 26));
    expected += bytes;
    file += Chunk(1766000000 + 5 * i, 0, bytes);
  }
  ASSERT_EQ(Open("replay:" + Recording(file) + "@0"), kPort) << LastOpenError();
  EXPECT_EQ(lc_puts(kPort, "play\r", 5), 5);  // taken, and heard by nobody
  const auto start = Clock::now();
  const std::string got = Receive(expected.size());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(got == expected) << got.size() << " of " << expected.size() << " bytes";
  EXPECT_EQ(Receive(1, std::chrono::milliseconds(100)), "");
  EXPECT_TRUE(failures_.empty());
  EXPECT_FALSE(WaitWouldWake());
  EXPECT_EQ(comm_close(kPort, 0), 0);
}

TEST_F(ReplayTest, ChunksArriveAtTheirRecordedPaceTimesTheSpeed) {
  // Chunks recorded 0, 0.4 and 0.8 s after the first (across a second's boundary).
  const std::string file = Chunk(1766000000, 900000, "one ") + Chunk(1766000001, 300000, "two ") +
                           Chunk(1766000001, 700000, "three");
  const struct {
    const char* suffix;
    double speed;
  } cases[] = {{"", 1}, {"@2", 2}, {"@0.5", 0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    const auto start = Clock::now();
    ASSERT_EQ(Open("replay:" + Recording(file) + c.suffix), kPort) << LastOpenError();
    std::vector<double> arrived_s;
    std::string got;
    PollUntil([&] {
      while (lc_icnt(kPort) > 0) {
        got += char(lc_get(kPort));
        if (got.back() == ' ' || got.size() == 13)
          arrived_s.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      }
      return got.size() == 13;
    });
    EXPECT_EQ(got, "one two three");
    ASSERT_EQ(arrived_s.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      const double due_s = 0.4 * i / c.speed;
      EXPECT_GE(arrived_s[i], due_s - 0.002) << "chunk " << i;
      EXPECT_LT(arrived_s[i], due_s + 0.25) << "chunk " << i;
    }
    EXPECT_EQ(comm_close(kPort, 0), 0);
  }
}

TEST_F(ReplayTest, CutOrDamagedRecordingPlaysItsWholeChunksAndSaysSoOnce) {
  const std::string whole = Chunk(1766000000, 0, "Game 1 a - b created.\r\n") +
                            Chunk(1766000000, 10, "Game 1 a - b 1 H2-E2 1795 1800\r\n");
  const std::string last = Chunk(1766000000, 20, "Game 1 a - b Red wins\r\n");
  const struct {
    const char* what;
    std::string file;
    const char* says;
  } cases[] = {
      {"cut in the bytes", whole + last.substr(0, last.size() - 5), "ends inside a chunk at byte"},
      {"cut in the header", whole + last.substr(0, 7), "ends inside a chunk's header"},
      {"microseconds too many", whole + Chunk(1766000000, 1000000, "x"),
       "has a damaged chunk header"},
      {"length too long", whole + Chunk(1766000000, 0, "").replace(8, 4, "\xff\xff\xff\x7f", 4),
       "has a damaged chunk header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Recording(c.file);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(Open("replay:" + path + "@0"), kPort) << LastOpenError();
    const std::string got = Receive(1000, std::chrono::milliseconds(150));
    for (int i = 0; i < 5; ++i) Poll();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, "Game 1 a - b created.\r\nGame 1 a - b 1 H2-E2 1795 1800\r\n");
    EXPECT_NE(err.find(path + " " + c.says), std::string::npos) << err;
    EXPECT_NE(err.find("played up to its last whole chunk"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(failures_.empty());
    EXPECT_FALSE(WaitWouldWake());
    EXPECT_EQ(comm_close(kPort, 0), 0);
  }
}

TEST_F(ReplayTest, RecordingThatCannotBePlayedIsRefusedAtOpen) {
  const std::string path = Recording(Chunk(1766000000, 0, "x"));
  const struct {
    std::string spec;
    const char* says;
  } cases[] = {
      {"replay:" + (dir_ / "missing.rec").string(), "No such file or directory"},
      {"replay:" + dir_.string(), "is a folder"},
      {"replay:", "no recording named"},
      {"replay:" + path + "@", "the speed after @"},
      {"replay:" + path + "@-1", "the speed after @"},
      {"replay:" + path + "@fast", "the speed after @"},
      {"replay:" + path + "@nan", "the speed after @"},
      {"replay:" + path + "@2x", "the speed after @"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(Open(c.spec), -1);
    EXPECT_NE(LastOpenError().find(c.says), std::string::npos) << LastOpenError();
  }
  // A name with "@" in it is played whole once a speed follows it.
  const fs::path odd = dir_ / "a@b.rec";
  fs::copy_file(path, odd);
  EXPECT_EQ(Open("replay:" + odd.string() + "@1"), kPort) << LastOpenError();
  EXPECT_EQ(Receive(1), "x");
}

}  // namespace
}  // namespace platform::serial_test
