// The real xjclient recording a session with the practice server (--record) and playing the
// recording back as its line (replay:): the same script gives the same final picture and state
// at full speed and at the recorded pace; a recording cut inside a chunk plays its whole chunks;
// a recording that cannot be made stops the program at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/serial/detail/ttyrec.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Outcome {
  int status = -1;
  std::string err;
};

class SessionRecord : public ::testing::Test {
 protected:
  // xjclient in the programs' folder (its data files are there) with `args` and a script that
  // goes to client mode, takes `commands`, and leaves a picture and the state named `name`.
  Outcome Xjclient(const std::string& name, const std::string& commands, const std::string& args) {
    const fs::path script = dir_ / (name + ".script");
    std::ofstream(script) << "key F2\n"
                          << commands << "idle 300\npng " << (dir_ / (name + ".png")).string()
                          << "\nstate " << (dir_ / (name + ".json")).string()
                          << "\nkey ESC\nidle 200\nkey ESC\n";
    const fs::path err = dir_ / (name + ".err");
    const std::string command = "cd '" XJ_BIN_DIR "' && ./xjclient --script '" + script.string() +
                                "' " + args + " </dev/null >/dev/null 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(err)};
  }

  void ExpectSamePicture(const std::string& a, const std::string& b) {
    const std::string png = ReadFile(dir_ / (a + ".png"));
    ASSERT_FALSE(png.empty()) << a;
    EXPECT_TRUE(png == ReadFile(dir_ / (b + ".png"))) << a << " and " << b << " differ";
    EXPECT_EQ(ReadFile(dir_ / (a + ".json")), ReadFile(dir_ / (b + ".json")));
  }

  test_support::ScratchDir scratch_{"xjsession"};
  const fs::path& dir_ = scratch_.path();
};

// The bytes of a recording, chunk after chunk, as long as its chunks are whole.
std::string RecordedBytes(const fs::path& path, int* chunks = nullptr) {
  platform::serial::TtyrecReader reader(base::UniqueFd(::open(path.c_str(), O_RDONLY)));
  platform::serial::TtyrecChunk chunk;
  std::string bytes;
  int n = 0;
  while (reader.Read(chunk) == platform::serial::TtyrecReader::Next::kChunk) {
    bytes.append(chunk.bytes.begin(), chunk.bytes.end());
    ++n;
  }
  if (chunks) *chunks = n;
  return bytes;
}

TEST_F(SessionRecord, RecordedSessionPlaysBackToTheSamePicture) {
  // A stored game looked at and a list of users: the server pane, the board, the look names.
  const std::string commands =
      "idle 300\ntype look 3\nkey ENTER\nidle 300\ntype who\nkey ENTER\nidle 300\n";
  const fs::path rec = dir_ / "session.rec";
  const std::string line =
      "--line 'exec:./qsrv --stdio | tee \"" + (dir_ / "sent").string() + "\"'";
  const Outcome live = Xjclient("live", commands, "--record '" + rec.string() + "' " + line);
  ASSERT_EQ(live.status, 0) << live.err;

  // Every byte the server sent, in order, in whole chunks.
  int chunks = 0;
  const std::string sent = ReadFile(dir_ / "sent");
  ASSERT_NE(sent.find("look: Game:"), std::string::npos) << sent;
  EXPECT_TRUE(RecordedBytes(rec, &chunks) == sent);
  EXPECT_GE(chunks, 3);
  // A standard player reads it the same (ttyrec's ttyplay, at once).
  if (std::system("command -v ttyplay >/dev/null") == 0) {
    const std::string played = (dir_ / "played").string();
    ASSERT_EQ(std::system(("ttyplay -n '" + rec.string() + "' >'" + played + "'").c_str()), 0);
    EXPECT_TRUE(ReadFile(played) == sent) << "ttyplay read it otherwise";
  }

  for (const char* speed : {"@0", ""}) {
    SCOPED_TRACE(speed);
    const std::string name = std::string("replay") + (*speed ? "0" : "1");
    const Outcome replay = Xjclient(name, commands, "--line 'replay:" + rec.string() + speed + "'");
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(replay.err, "");
    ExpectSamePicture("live", name);
  }
}

TEST_F(SessionRecord, RecordingCutInsideAChunkPlaysItsWholeChunksAndSaysSoOnce) {
  auto chunk = [](uint32_t us, const std::string& bytes) {
    uint8_t header[platform::serial::kTtyrecHeaderBytes];
    platform::serial::EncodeTtyrecHeader({1766500000, us, uint32_t(bytes.size())}, header);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + bytes;
  };
  const std::string whole = chunk(0, "Game 7 alice - bob created. 0 - 900 900 10 1650 1720\r\n") +
                            chunk(10, "Game 7 alice - bob 1 H2-E2 899 900\r\n") +
                            chunk(20, "Game 7 alice - bob 2 H9-G7 899 898\r\nGame 7 alice - bob ") +
                            chunk(30, "Red wins by resignation.\r\n");
  const std::string last = chunk(40, "Game 7 alice - bob created. 0 - 900 900 10 1650 1720\r\n");
  std::ofstream(dir_ / "whole.rec", std::ios::binary) << whole;
  std::ofstream(dir_ / "cut.rec", std::ios::binary) << whole + last.substr(0, last.size() - 9);

  const Outcome full =
      Xjclient("whole", "", "--line 'replay:" + (dir_ / "whole.rec").string() + "@0'");
  ASSERT_EQ(full.status, 0) << full.err;
  EXPECT_EQ(full.err, "");
  const Outcome cut = Xjclient("cut", "", "--line 'replay:" + (dir_ / "cut.rec").string() + "@0'");
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err, "xjclient: the recording " + (dir_ / "cut.rec").string() + " ends inside a " +
                         "chunk at byte " + std::to_string(whole.size()) + " (" +
                         std::to_string(last.size() - 9 - 12) + " of its " +
                         std::to_string(last.size() - 12) +
                         " bytes); it was played up to its last whole chunk\n");
  ExpectSamePicture("whole", "cut");
}

TEST_F(SessionRecord, RecordingIntoAMissingFolderStopsBeforeAnythingRuns) {
  const std::string rec = (dir_ / "no such folder" / "session.rec").string();
  const Outcome run = Xjclient("never", "", "--record '" + rec + "' --line exec:cat");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: cannot create the recording " + rec + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ / "never.png")) << "the script ran";
}

}  // namespace
