// xjclient in a browser tab: the terminal, and from it client mode, on the page's canvas, its line
// a WebSocket (the page passes --line from its address). Only the options that mean something in a
// browser are taken.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <variant>

#include "client/kept_state.h"
#include "core/user_name.h"
#include "platform/machine/host.h"
#include "platform/program/program.h"
#include "platform/serial/serial.h"
#include "platform/web/web_host.h"
#include "shell/options.h"
#include "shell/terminal_mode.h"

int main(int argc, char** argv) {
  platform::SetProgramName("xjclient");
  std::variant<Options, EarlyExit> parsed =
      ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (auto* early = std::get_if<EarlyExit>(&parsed)) {
    std::fputs(early->text.c_str(), early->status == platform::ExitStatus::kOk ? stdout : stderr);
    return platform::ExitCode(early->status);
  }
  const Options& options = std::get<Options>(parsed);
  if (options.practice || options.headless || options.record || options.pgn) {
    std::fprintf(stderr,
                 "xjclient: --practice, --headless, --record and --pgn need the program "
                 "on a machine of its own, not in a browser\n");
    return platform::ExitCode(platform::ExitStatus::kUsage);
  }
  if (options.name) user_name::Give(*options.name);
  platform::SetReconnect(ReconnectPolicy(options));
  OpenConfiguredPort(options.line);
  platform::InstallHost(std::make_unique<platform::WebHost>());
  ResetKeptState();
  // Once the program has waited, main's return goes back to the browser, not to the C library:
  // exit() is what ends it (and lets the page say so).
  std::exit(RunTerminal());
}
