// xjclient: the terminal, and from it client mode, on the host the command line asks for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>

#include "client/kept_state.h"
#include "core/pgn_log.h"
#include "core/user_name.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/script.h"
#include "platform/machine/host.h"
#include "platform/program/program.h"
#include "platform/sdl/window_loader.h"
#include "platform/serial/serial.h"
#include "shell/options.h"
#include "shell/terminal_mode.h"

namespace {

using platform::ExitStatus;

std::string SelfPath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return std::string(path, static_cast<size_t>(n));
  return argv0;
}

[[noreturn]] void Die(ExitStatus status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", platform::ProgramName().c_str(), message.c_str());
  platform::Exit(status);
}

[[noreturn]] void CannotRead(const std::string& path, int error) {
  Die(ExitStatus::kUsage, "cannot read the script " + path + ": " + std::strerror(error));
}

// The whole of a script file; a read that fails is as bad as a file that cannot be opened, or a
// run would go on without the commands that were meant for it.
std::string ReadWhole(int fd, const std::string& path) {
  std::string text;
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(path, errno);
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

// A script on a pipe (or "-", standard input) is run as it comes: another program can decide the
// next command from what the run has shown so far. A file is read whole here.
std::unique_ptr<platform::ScriptFeed> OpenScript(const std::string& path, std::string& text) {
  const int fd = path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) CannotRead(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) CannotRead(path, errno);
  if (S_ISDIR(info.st_mode)) Die(ExitStatus::kUsage, "the script " + path + " is a folder");
  if (!S_ISREG(info.st_mode)) return std::make_unique<platform::ScriptFeed>(fd);
  text = ReadWhole(fd, path);
  ::close(fd);
  return nullptr;
}

std::unique_ptr<platform::Host> MakeHeadlessHost(const Options& options) {
  std::vector<platform::ScriptCommand> commands;
  std::unique_ptr<platform::ScriptFeed> feed;
  std::string text;
  if (options.script) feed = OpenScript(*options.script, text);
  if (options.script && !feed) {
    platform::ParsedScript parsed = platform::ParseScript(text);
    if (parsed.error) {
      Die(ExitStatus::kUsage, *options.script + " line " + std::to_string(parsed.error->line) +
                                  ": " + parsed.error->message);
    }
    commands = std::move(parsed.commands);
  }
  auto host = std::make_unique<platform::HeadlessHost>(std::move(commands),
                                                       uint64_t(options.timeout_s) * 1000);
  if (feed) host->SetFeed(std::move(feed));
  return host;
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramName("xjclient");
  std::variant<Options, EarlyExit> parsed =
      ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* early = std::get_if<EarlyExit>(&parsed)) {
    std::fputs(early->text.c_str(), early->status == ExitStatus::kOk ? stdout : stderr);
    return platform::ExitCode(early->status);
  }
  Options& options = std::get<Options>(parsed);

  if (options.practice) {
    auto server = FindPracticeServer(SelfPath(argv[0]));
    if (!server)
      Die(ExitStatus::kFailure, "cannot find the practice server qsrv next to xjclient or on PATH");
    // The practice server knows its one user by the name the client gives it ("guest" unless one
    // is given), so that both know which side the user plays.
    if (!options.name) options.name = kPracticeUser;
    options.line = PracticeLine(*server, *options.name);
  }
  // A bad script is a bad command line: it is refused before anything else happens.
  std::unique_ptr<platform::Host> headless;
  if (options.headless) headless = MakeHeadlessHost(options);
  // Whatever is recorded is recorded from the first byte; a recording that cannot be made stops
  // the program before it shows anything.
  if (options.record) {
    std::string why;
    if (!platform::RecordReceived(*options.record, why)) {
      std::fprintf(stderr, "Error: %s\n", why.c_str());
      platform::Exit(ExitStatus::kFailure);
    }
  }
  if (options.pgn) {
    if (std::optional<std::string> why = core::CheckPgnFile(*options.pgn)) {
      std::fprintf(stderr, "Error: %s\n", why->c_str());
      platform::Exit(ExitStatus::kFailure);
    }
    StartPgnLog(*options.pgn);
  }
  if (options.name) user_name::Give(*options.name);
  platform::SetReconnect(ReconnectPolicy(options));
  // From here a signal ends the program through its usual way out, which closes the line.
  platform::QuitOnSignals();
  // The configuration and the port come before the host: what is wrong with them is said whether
  // or not a window could open.
  if (options.tls_ca) platform::SetTlsCaFile(*options.tls_ca);
  OpenConfiguredPort(options.line);
  if (headless) {
    platform::InstallHost(std::move(headless));
  } else {
    std::string why;
    if (!platform::WindowDisplayAvailable(why)) {
      Die(ExitStatus::kFailure,
          why.empty() ? "no display to open a window on (use --headless to run without one)" : why);
    }
    std::unique_ptr<platform::Host> window =
        platform::OpenWindowHost(options.scale, platform::ProgramName(), why);
    if (!window) Die(ExitStatus::kFailure, why);
    platform::InstallHost(std::move(window));
  }
  ResetKeptState();
  const int status = RunTerminal();
  // A game followed that could not be saved is a failure of the run, told already; a signal that
  // ended it says so first.
  const bool saved = StopPgnLog();
  return platform::ExitCodeAfterSignals(saved ? status : platform::ExitCode(ExitStatus::kFailure));
}
