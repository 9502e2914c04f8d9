#include "shell/terminal_mode.h"

#include <cstdio>
#include <optional>
#include <string>

#include "client/client_mode.h"
#include "core/data_files.h"
#include "core/line_send.h"
#include "core/xj_config.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/program/program.h"
#include "platform/serial/serial.h"
#include "shell/terminal_keys.h"
#include "shell/terminal_screen.h"

namespace {

constexpr int kReceiveRing = 4096;
constexpr int kTransmitRing = 2048;
constexpr int kRaiseModemLines = 1;
constexpr int kLeaveModemLines = 0;
constexpr char kWelcome[] = "You are in terminal mode. Press ESC to go back to main menu.\r\n";
constexpr char kVerbose[] = "set verbose on\r";

// Client mode needs its piece images: without them it is not entered, and terminal mode says why
// in its server area (and on standard error, for a log) and goes on.
bool FindDataFiles() {
  const data_files::Search found = data_files::Find(data_files::ThisProgram());
  if (!found.folder.empty()) {
    data_files::RememberFolder(found.folder);
    return true;
  }
  std::fprintf(stderr, "%s: %s\n", platform::ProgramName().c_str(), found.message.c_str());
  ShowNotice(found.message);
  return false;
}

}  // namespace

std::string OpenFailureText(int port_number, const std::optional<std::string>& line,
                            const std::string& error) {
  const std::string name = platform::ProgramName();
  std::string text = "Unable to access port " + std::to_string(port_number) + "\n";
  if (line && platform::IsNetworkLine(*line)) {
    // The kit says "SPEC: reason"; the user asked for a server, so the server is named.
    const std::string& spec = *line;
    const bool tls = spec.starts_with("tls:");
    const std::string server = tls || spec.starts_with("tcp:") ? spec.substr(4) : spec;
    std::string reason = error;
    if (reason.starts_with(spec + ": ")) reason.erase(0, spec.size() + 2);
    return text + name + ": cannot connect to the server at " + server + (tls ? " over TLS" : "") +
           ": " + reason + "\n";
  }
  text += name + ": " + error + "\n";
  // A first run on a machine without the configured serial port: the ways to a server instead.
  if (!line) {
    text += name + ": to try the practice server, run " + name + " --practice; to name a server, " +
            name + " --line tcp:HOST:PORT\n";
  }
  return text;
}

void OpenConfiguredPort(const std::optional<std::string>& line) {
  ReadConfigIfNeeded(!line || platform::IsDeviceLine(*line));
  if (line) platform::SetLineSpec(port, *line);
  if (platform::comm_opn(port, static_cast<uint16_t>(speed), parity, databits, platform::kStopBits1,
                         kReceiveRing, kTransmitRing, kRaiseModemLines) == -1) {
    std::fputs(OpenFailureText(port, line, platform::LastOpenError()).c_str(), stderr);
    platform::Exit(platform::ExitStatus::kFailure);
  }
}

int16_t TerminalPass() {
  int16_t outlet = 0;
  if (platform::KeyWaiting()) {
    outlet = HandleKeyboard();
    if (outlet == 1 && FindDataFiles()) {
      Client();
      InitFullScreen();
      // What was typed before F2 is still in the line; show it again, so that what Enter sends is
      // what the user sees.
      if (terminal_line::cnt > 0) ShowCommandLine();
      SendWhole(kVerbose, sizeof kVerbose - 1);
    }
  }
  if (platform::lc_icnt(port) != 0) HandleIncomingBurst();
  while (std::optional<platform::LineNotice> notice = platform::TakeLineNotice())
    ShowNotice(notice->text);
  return outlet;
}

int RunTerminal() {
  InitFullScreen();
  platform::CPuts(kWelcome);
  screen_x = static_cast<int16_t>(platform::WhereX());
  screen_y = static_cast<int16_t>(platform::WhereY());
  while (TerminalPass() != -1) {
  }

  platform::Window(1, 1, 80, 25);
  platform::TextColor(7);
  platform::TextBackground(0);
  platform::ClrScr();
  platform::comm_close(port, kLeaveModemLines);
  return 0;
}
