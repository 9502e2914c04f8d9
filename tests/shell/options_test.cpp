// xjclient's command line, and finding and starting the practice server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/options.h"

namespace {

// Checks how xjclient's arguments become either Options or an EarlyExit, which carries a status
// and a text, then how the practice server is located and turned into an exec: line. The parsing
// tests feed argument lists to ParseOptions and look at which alternative of the result comes
// back; ReconnectPolicy is asked about the accepted Options. The practice server tests work on
// real surroundings: files in a temporary folder, the process's own PATH, and a shell that splits
// the finished line into words.
TEST(ParseOptions, TableOfCommandLines) {
  const struct {
    std::vector<std::string> args;
    int status;  // -1: the options are taken
    // Looked for anywhere in the early exit's text; rows with status -1 never reach that check.
    const char* says;
  } cases[] = {
      {{}, -1, ""},
      {{"--headless", "--line", "tcp:localhost:5000"}, -1, ""},
      {{"--script", "s.txt", "--timeout", "5", "--no-mouse", "--scale", "3"}, -1, ""},
      {{"--practice", "--headless"}, -1, ""},
      {{"--help"}, 0, "Usage: xjclient"},
      {{"--version"}, 0, "xjclient "},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"-h"}, 2, "unknown option -h"},
      {{"--line"}, 2, "--line needs a value"},
      {{"--line", ""}, 2, "--line needs a device"},
      {{"--scale", "0"}, 2, "--scale takes"},
      {{"--scale", "9"}, 2, "--scale takes"},
      {{"--scale", "2x"}, 2, "--scale takes"},
      {{"--headless", "--timeout", "0"}, 2, "--timeout takes"},
      {{"--timeout", "5"}, 2, "--timeout is for headless runs"},
      {{"--practice", "--line", "/dev/ttyS0"}, 2, "both name the line"},
      {{"--record"}, 2, "--record needs a value"},
      {{"--pgn", ""}, 2, "--pgn needs a file name"},
      {{"--line", "tls:localhost:5000", "--tls-ca", "ca.pem"}, -1, ""},
      {{"--tls-ca", "ca.pem", "--line", "tcp:localhost:5000"}, 2, "--tls-ca is for a tls: line"},
      {{"--tls-ca", "ca.pem"}, 2, "--tls-ca is for a tls: line"},
      {{"--line", "tls:localhost:5000", "--tls-ca", ""}, 2, "--tls-ca needs a file name"},
      {{"--name", ""}, 2, "--name needs a name"},
      {{"--reconnect", "--no-reconnect"}, 2, "contradict each other"},
  };
  for (const auto& c : cases) {
    // The trace shows just the first argument, and an empty list has none to index.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const auto parsed = ParseOptions(c.args);
    if (c.status < 0) {
      EXPECT_TRUE(std::holds_alternative<Options>(parsed));
      continue;
    }
    // An ASSERT, because std::get would throw on the other alternative; a failure here also leaves
    // the later rows unchecked.
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    const EarlyExit& early = std::get<EarlyExit>(parsed);
    EXPECT_EQ(platform::ExitCode(early.status), c.status);
    EXPECT_NE(early.text.find(c.says), std::string::npos) << early.text;
  }
}

TEST(ParseOptions, ValuesLandWhereTheyBelong) {
  // No --headless here, yet --timeout is accepted because --script implies it; alone, "--timeout
  // 5" is refused in the table above.
  const auto parsed =
      ParseOptions({"--script", "run.txt", "--timeout", "7", "--scale", "4", "--line", "exec:cat",
                    "--no-mouse", "--record", "s.rec", "--pgn", "games.pgn", "--name", "bob"});
  ASSERT_TRUE(std::holds_alternative<Options>(parsed));
  const Options& options = std::get<Options>(parsed);
  EXPECT_TRUE(options.headless);  // a script runs headless
  EXPECT_EQ(options.script, "run.txt");
  EXPECT_EQ(options.timeout_s, 7);
  EXPECT_EQ(options.scale, 4);
  EXPECT_EQ(options.line, "exec:cat");
  EXPECT_TRUE(options.no_mouse);
  EXPECT_EQ(options.record, "s.rec");
  EXPECT_EQ(options.pgn, "games.pgn");
  EXPECT_EQ(options.name, "bob");
}

// An explicit flag outranks what --practice implies, and repeating the same flag is no
// contradiction.
TEST(ParseOptions, ReconnectIsOnForPracticeAndNetworkLinesUnlessTheCommandLineSays) {
  using platform::Reconnect;
  const struct {
    std::vector<std::string> args;
    Reconnect policy;
  } cases[] = {
      {{}, Reconnect::kNetworkLines},
      {{"--line", "exec:qsrv"}, Reconnect::kNetworkLines},
      {{"--practice"}, Reconnect::kAlways},
      {{"--practice", "--no-reconnect"}, Reconnect::kNever},
      {{"--line", "/dev/ttyUSB0", "--reconnect"}, Reconnect::kAlways},
      {{"--line", "tcp:host:5000", "--no-reconnect", "--no-reconnect"}, Reconnect::kNever},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOptions(c.args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(ReconnectPolicy(std::get<Options>(parsed)), c.policy)
        << (c.args.empty() ? "(none)" : c.args.back());
  }
}

TEST(PracticeServer, FoundBesideTheClientThenOnPath) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("xjopt-" + std::to_string(::getpid()));
  fs::create_directories(dir / "beside");
  // The space in the name checks that a PATH entry is split at colons only.
  fs::create_directories(dir / "on path");
  for (const fs::path& server : {dir / "beside" / "qsrv", dir / "on path" / "qsrv"}) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // permissions change.
    std::ofstream(server) << "#!/bin/sh\n";
    fs::permissions(server, fs::perms::owner_all);
  }
  // Copied into a string, since setenv may invalidate the pointer getenv returned.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", ("/nonexistent:" + (dir / "on path").string()).c_str(), 1);
  // Both folders hold a qsrv at this point, so this proves that the one beside the client wins.
  EXPECT_EQ(FindPracticeServer((dir / "beside" / "xjclient").string()),
            (dir / "beside" / "qsrv").string());
  // Nothing was created in "elsewhere", so the search goes on to PATH and has to get past its
  // missing first entry.
  EXPECT_EQ(FindPracticeServer((dir / "elsewhere" / "xjclient").string()),
            (dir / "on path" / "qsrv").string());
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(FindPracticeServer((dir / "elsewhere" / "xjclient").string()).has_value());
  ::setenv("PATH", old_path.c_str(), 1);
  fs::remove_all(dir);
}

TEST(PracticeServer, PathAndNameReachTheShellAsOneWordEach) {
  // Unquoted, the spaces would split the path, $HOME would expand and the apostrophe would open a
  // quotation.
  const std::string path = "/tmp/it's a $HOME/qsrv";
  const std::string user = "o'neil $USER";
  const std::string line = PracticeLine(path, user);
  const std::string prefix = "exec:exec ";
  // rfind with position 0 can match only at the start, which makes the substr below valid.
  ASSERT_EQ(line.rfind(prefix, 0), 0u);
  // What the shell makes of the words after "exec": the path whole, then the options.
  FILE* shell = ::popen(("printf '%s\\n' " + line.substr(prefix.size())).c_str(), "r");
  ASSERT_NE(shell, nullptr);
  char buffer[256] = {};
  // fread gathers output until end of file, however the pipe delivers it; the 51 bytes expected
  // fit well within the 255 allowed.
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, shell);
  ::pclose(shell);
  // printf repeats its format for each argument, so every word gets a line: four in all, and a
  // badly quoted space would add another.
  EXPECT_EQ(std::string(buffer, n), path + "\n--stdio\n--name\n" + user + "\n");
}

}  // namespace
