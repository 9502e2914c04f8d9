// How fast the real xjclient works off server traffic in client mode, all drawing included: a
// stream of about 1 MB that the practice server's own code sends one user on a stepped clock is
// sent over TCP as fast as the client takes it, from the moment client mode says "set client on"
// to the moment the client answers the last line. The figure is compared with a 115200 bit/s line
// (11520 bytes a second). Two kinds of traffic:
//   chat   exhibitions created, observed and followed move by move with their clocks, results,
//          chat of every length, long listings, stored games replayed;
//   moves  several fast exhibitions followed move by move, one after another, with their clocks
//          and results, and the listings that find the next: what a user watching games sees.
//
//   client_stream [--window] [--traffic chat|moves] [--bytes N] [--runs N] [--save FILE]
//                 [--client PROGRAM]
//
// Headless by default; --window runs the client in its SDL window on $DISPLAY (F2 typed with
// xdotool). --save writes the stream to FILE as well. --client runs PROGRAM (a wrapper that runs
// xjclient under a profiler, say) in place of the xjclient next to this program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/engine/engine_service.h"
#include "server/rules/pgn.h"
#include "server/server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kLineBytesPerSecond = 115200 / 10.0;  // eight data bits, a start and a stop bit

// Two games the client has never seen; the second replaces the first, and the client asks the
// server to stop sending the first one: that answer marks the end of the stream.
constexpr char kEndMarker[] =
    "Game 100000 end - marker created. 0 - 1800 1800 10 1500 1500\r\n"
    "Game 100001 end - marker created. 0 - 1800 1800 10 1500 1500\r\n";
constexpr char kEndAnswer[] = "ob 100000\r";

// A chat line of `length` characters, words of varied length so that wrapping is exercised.
std::string Chat(int length, int seed) {
  std::string text;
  for (int i = 0; int(text.size()) < length; ++i) {
    text.append(size_t(1 + (seed + i * 7) % 11), char('a' + (seed + i) % 26));
    text += ' ';
  }
  text.resize(size_t(length));
  return text;
}

// The exhibitions a "games" listing shows; an entry takes two lines, its number on the first.
std::vector<int> ExhibitionNumbers(const std::string& listing) {
  std::vector<int> numbers;
  std::istringstream in(listing);
  int entry = 0;
  for (std::string line; std::getline(in, line);) {
    int number = 0, end = 0;
    if (std::sscanf(line.c_str(), " %d:%n", &number, &end) == 1 && end > 0) entry = number;
    if (entry != 0 && line.find("(exhibition)") != std::string::npos) {
      numbers.push_back(entry);
      entry = 0;
    }
  }
  return numbers;
}

// Whether `out` has the result of game `number`: a line of the game that is not a move.
bool HasResult(const std::string& out, int number) {
  const std::string game = "Game " + std::to_string(number) + " ";
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(game)) continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line.back() == '.') return true;
  }
  return false;
}

enum class Traffic { kChat, kMoves };

// What the server sends "guest", in client mode, while it watches the exhibitions one after
// another, is told things by "bob", and asks for listings and stored games now and then.
std::string MakeChatTraffic(size_t bytes) {
  qsrv::ServerOptions options;
  options.exhibitions = 8;
  options.exhibition_move_ms = 200;
  int64_t now = 1'000'000;
  qsrv::EngineService engine;
  qsrv::Server server(
      options, qsrv::ReadPgn(qsrv::BuiltInGames()).games, [&] { return now; }, engine);
  const qsrv::UserId guest = server.Connect("guest");
  const qsrv::UserId bob = server.Connect("bob");
  server.Receive(guest, "set client on\r");
  std::string traffic;
  std::vector<int> playing = {1};
  int watched = 0;
  for (int step = 0; traffic.size() < bytes; ++step) {
    now += 100;
    server.Tick();
    // Another game every half minute, one that the last listing showed in progress (asking for
    // the one watched would stop watching it).
    if (step % 300 == 0 && !playing.empty()) {
      watched = playing[size_t(step / 300) % playing.size()] == watched
                    ? playing[size_t(step / 300 + 1) % playing.size()]
                    : playing[size_t(step / 300) % playing.size()];
      server.Receive(guest, "observe " + std::to_string(watched) + "\r");
    }
    if (step % 9 == 0) {
      server.Receive(bob, "tell guest " + Chat(10 + step * 37 % 420, step) + "\r");
    }
    if (step % 200 == 0) server.Receive(guest, "games\r");
    if (step % 3000 == 0) server.Receive(guest, "stored\r");
    if (step % 600 == 300) {
      server.Receive(guest, "look " + std::to_string(1 + step / 600 % 41) + "\r");
    }
    if (step % 600 == 301) server.Receive(guest, "who\r");
    const std::string out = server.TakeOutput(guest);
    if (out.find("Games in progress:") != std::string::npos) playing = ExhibitionNumbers(out);
    traffic += out;
    server.TakeOutput(bob);
  }
  return traffic + kEndMarker;
}

// What the server sends "guest", in client mode, while it follows fast exhibitions move by move,
// each to its result (or for a minute at most) and then the next one that a listing shows.
std::string MakeMoveTraffic(size_t bytes) {
  qsrv::ServerOptions options;
  options.exhibitions = 8;
  options.exhibition_move_ms = 100;
  int64_t now = 1'000'000;
  qsrv::EngineService engine;
  qsrv::Server server(
      options, qsrv::ReadPgn(qsrv::BuiltInGames()).games, [&] { return now; }, engine);
  const qsrv::UserId guest = server.Connect("guest");
  server.Receive(guest, "set client on\r");
  std::string traffic;
  int watched = 0, since = 0;
  bool listing_asked = false;
  for (; traffic.size() < bytes; ++since) {
    now += 100;
    server.Tick();
    if (!listing_asked && (watched == 0 || since >= 600)) {
      server.Receive(guest, "games\r");
      listing_asked = true;
    }
    const std::string out = server.TakeOutput(guest);
    traffic += out;
    if (watched != 0 && HasResult(out, watched)) watched = 0;
    if (listing_asked && out.find("Games in progress:") != std::string::npos) {
      listing_asked = false;
      const std::vector<int> playing = ExhibitionNumbers(out);
      const auto next = std::find_if(playing.begin(), playing.end(),
                                     [&](int number) { return number != watched; });
      if (next == playing.end()) continue;
      watched = *next;
      since = 0;
      server.Receive(guest, "observe " + std::to_string(watched) + "\r");
    }
  }
  return traffic + kEndMarker;
}

struct Options {
  bool window = false;
  Traffic traffic = Traffic::kChat;
  size_t bytes = 1 << 20;
  std::string save;
  std::string client;
  int runs = 1;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window") {
      options.window = true;
    } else if (arg == "--traffic" && i + 1 < argc) {
      const std::string kind = argv[++i];
      if (kind != "chat" && kind != "moves") return std::nullopt;
      options.traffic = kind == "chat" ? Traffic::kChat : Traffic::kMoves;
    } else if (arg == "--bytes" && i + 1 < argc) {
      options.bytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--save" && i + 1 < argc) {
      options.save = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--client" && i + 1 < argc) {
      options.client = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// A listening socket on the loopback interface, on a port of the system's choosing.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("listen");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int fd() const { return fd_; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The client program, stopped (as closing its window would) when this goes.
class ClientProcess {
 public:
  ClientProcess(const std::vector<std::string>& argv, const fs::path& dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(127);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);  // its line closes at the end of each run, and it says so
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~ClientProcess() {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

 private:
  pid_t pid_ = -1;
};

// Waits for the connection and for client mode, then sends the stream; returns the seconds from
// "set client on" to the client's answer to the last line, or nothing if that never came.
std::optional<double> Serve(const Listener& listener, const std::string& traffic,
                            const std::string& display) {
  pollfd waiting{listener.fd(), POLLIN, 0};
  if (::poll(&waiting, 1, 20'000) != 1) return std::nullopt;
  const int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return std::nullopt;
  if (!display.empty()) {
    // The window shows terminal mode; F2 switches it to client mode.
    const std::string f2 = "DISPLAY=" + display +
                           " xdotool search --sync --onlyvisible --name '^xjclient$' "
                           "windowfocus --sync key F2 >/dev/null 2>&1";
    if (std::system(f2.c_str()) != 0) std::fprintf(stderr, "xdotool failed\n");
  }
  std::string received;
  size_t sent = 0;
  std::optional<Clock::time_point> start;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  while (Clock::now() < deadline) {
    pollfd p{fd, short(POLLIN | (start && sent < traffic.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 100) < 0) break;
    if (p.revents & POLLIN) {
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, size_t(n));
      if (!start && received.find("set client on\r") != std::string::npos) start = Clock::now();
      if (start && received.find(kEndAnswer) != std::string::npos) {
        const double seconds = std::chrono::duration<double>(Clock::now() - *start).count();
        ::close(fd);
        return seconds;
      }
    }
    if (p.revents & POLLOUT) {
      const ssize_t n = ::write(fd, traffic.data() + sent, traffic.size() - sent);
      if (n > 0) sent += size_t(n);
    }
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: client_stream [--window] [--traffic chat|moves] [--bytes N] [--runs N] "
                 "[--save FILE] [--client PROGRAM]\n");
    return 2;
  }
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string traffic = options->traffic == Traffic::kChat ? MakeChatTraffic(options->bytes)
                                                                 : MakeMoveTraffic(options->bytes);
  if (!options->save.empty()) std::ofstream(options->save, std::ios::binary) << traffic;

  const char* display = std::getenv("DISPLAY");
  if (options->window && (display == nullptr || *display == '\0')) {
    std::fprintf(stderr, "client_stream: --window needs DISPLAY\n");
    return 2;
  }
  const std::string program = options->client.empty() ? (bin / "xjclient").string()
                                                      : fs::absolute(options->client).string();
  const fs::path script =
      fs::temp_directory_path() / ("client_stream." + std::to_string(::getpid()));
  std::ofstream(script) << "key F2\nwait 600000\n";
  std::vector<double> runs;
  for (int run = 0; run < options->runs; ++run) {
    Listener listener;
    std::vector<std::string> argv_client = {program, "--line",
                                            "tcp:127.0.0.1:" + std::to_string(listener.port())};
    if (options->window) {
      argv_client.insert(argv_client.end(), {"--scale", "1"});
    } else {
      argv_client.insert(argv_client.end(),
                         {"--headless", "--timeout", "600", "--script", script.string()});
    }
    ClientProcess client(argv_client, bin);
    const std::optional<double> seconds = Serve(listener, traffic, options->window ? display : "");
    if (!seconds) {
      std::fprintf(stderr, "client_stream: the client did not work the stream off\n");
      fs::remove(script);
      return 1;
    }
    runs.push_back(*seconds);
  }
  fs::remove(script);
  // The best run is the one least disturbed by the rest of the machine; the median says how
  // typical it is.
  std::sort(runs.begin(), runs.end());
  const double best = runs.front(), median = runs[runs.size() / 2];
  const double size = double(traffic.size());
  std::printf(
      "%s, %s: %zu bytes; best of %zu runs %.3f s (%.0f times a 115200 bit/s line), median %.3f s "
      "(%.0f times)\n",
      options->window ? "window" : "headless",
      options->traffic == Traffic::kChat ? "chat" : "moves", traffic.size(), runs.size(), best,
      size / best / kLineBytesPerSecond, median, size / median / kLineBytesPerSecond);
  return 0;
}
