// qsrv under many users, as the real program over loopback TCP: eight games between people, each
// side answering the other's move as soon as it sees it, while 0, 5,000 and 50,000 idle users
// are logged in. For each count it reports the round trip of a move (sent until its line comes
// back to the mover; the median and the 99th percentile) and the moves a second of the eight
// games together. The games replay one long game without a repetition or a check, made here
// with the rules, and start again once it is played out.
//
//   server_load [--qsrv PATH] [--idle 0,5000,50000] [--seconds S]
//
// qsrv (the release build beside this program by default) is started on a free port with a
// database in memory; this program raises its own open-file limit, which qsrv inherits, as far as
// it may (to the system's ceiling when run as root).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"
#include "server/rules/position.h"

namespace {

using Clock = std::chrono::steady_clock;
using base::UniqueFd;

constexpr int kGames = 8;
// Of the game replayed, at most: under the move limit of 60 a side.
constexpr int kPlies = 100;
constexpr std::string_view kPrompt = "QSRV% ";

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The open-file limit raised to `wanted` (the hard one too, where this process may), or as far
// as it goes; what it is then.
rlim_t RaiseFileLimit(rlim_t wanted) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < wanted) {
    rlim_t ceiling = wanted;
    std::ifstream nr_open("/proc/sys/fs/nr_open");
    if (rlim_t most = 0; nr_open >> most) ceiling = std::min(ceiling, most);
    const rlimit raised{ceiling, ceiling};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return ceiling;
  }
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

// A game as long as kPlies, or as long as it goes, in which no position comes twice, no move
// captures or checks: whatever the server's rules, it is never over before its end.
std::vector<std::string> QuietGame() {
  qsrv::Position pos = qsrv::Position::Initial();
  std::set<uint64_t> seen{pos.Hash()};
  std::vector<std::string> moves;
  uint32_t random = 12345;
  while (moves.size() < kPlies) {
    qsrv::MoveList legal;
    pos.LegalMoves(legal);
    std::vector<qsrv::Move> quiet;
    for (const qsrv::Move& m : legal) {
      if (qsrv::IsPiece(pos.At(qsrv::FileOf(m.to), qsrv::RowOf(m.to)))) continue;
      qsrv::UndoInfo undo;
      pos.Make(m, undo);
      const bool fine = !pos.InCheck() && !seen.contains(pos.Hash());
      pos.Unmake(m, undo);
      if (fine) quiet.push_back(m);
    }
    if (quiet.empty()) break;
    random = random * 1103515245 + 12345;
    const qsrv::Move m = quiet[(random >> 8) % quiet.size()];
    moves.push_back(base::Lower(qsrv::SquareText(m.from) + qsrv::SquareText(m.to)));
    qsrv::UndoInfo undo;
    pos.Make(m, undo);
    seen.insert(pos.Hash());
  }
  return moves;
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A connection from the loopback address that the number picks: 127.1.X.Y, so that no address
// runs out of ports.
UniqueFd ConnectFrom(int port, int number) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) return fd;
  const int one = 1;
  setsockopt(fd.Get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr =
      htonl((127u << 24) | (1u << 16) | (static_cast<uint32_t>(number / 200) << 8) |
            static_cast<uint32_t>(number % 200 + 1));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return UniqueFd();
  return fd;
}

// Reads until the text ends with the prompt; false when the connection ends or time runs out.
bool ReadPrompt(int fd, int timeout_ms) {
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!seen.ends_with(kPrompt)) {
    const int left = static_cast<int>(MsBetween(Clock::now(), deadline));
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.size() > 8192) seen.erase(0, seen.size() - 16);
  }
  return true;
}

// Users logged in `batch` at a time: each sends its name at once and is in when its prompt comes.
bool LogInMany(int port, int first, int count, std::vector<UniqueFd>& into) {
  constexpr int kBatch = 500;
  for (int start = first; start < first + count; start += kBatch) {
    const int end = std::min(first + count, start + kBatch);
    std::vector<UniqueFd> batch;
    for (int i = start; i < end; ++i) {
      UniqueFd fd = ConnectFrom(port, i);
      if (!fd.Valid() || !SendAll(fd.Get(), "u" + std::to_string(i) + "\r")) {
        std::fprintf(stderr, "server_load: idle user %d could not connect: %s\n", i,
                     std::strerror(errno));
        return false;
      }
      batch.push_back(std::move(fd));
    }
    for (UniqueFd& fd : batch) {
      if (!ReadPrompt(fd.Get(), 30'000)) {
        std::fprintf(stderr, "server_load: idle user %d was not let in\n", start);
        return false;
      }
      into.push_back(std::move(fd));
    }
  }
  return true;
}

// One side of a game: its connection and what it has read of a line not yet ended.
struct Player {
  UniqueFd fd;
  std::string name;
  std::string partial;
};

// Two players who play the quiet game over and over; red challenges, black accepts.
struct Pair {
  Player red;
  Player black;
  std::array<Clock::time_point, kPlies + 2> sent{};
};

struct Figures {
  std::vector<double> round_trips;
  long moves = 0;
};

class Games {
 public:
  Games(int port, std::vector<std::string> moves) : moves_(std::move(moves)) {
    epoll_.Reset(epoll_create1(EPOLL_CLOEXEC));
    for (int g = 0; g < kGames; ++g) {
      Pair& pair = pairs_[g];
      pair.red.name = "red" + std::to_string(g);
      pair.black.name = "black" + std::to_string(g);
      for (Player* p : {&pair.red, &pair.black}) {
        p->fd = ConnectFrom(port, 60'000 + g * 2 + (p == &pair.black));
        if (!p->fd.Valid() || !SendAll(p->fd.Get(), p->name + "\r") ||
            !ReadPrompt(p->fd.Get(), 10'000)) {
          ok_ = false;
          return;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u32 = static_cast<uint32_t>(g * 2 + (p == &pair.black));
        epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, p->fd.Get(), &event);
      }
      SendAll(pair.red.fd.Get(), "match " + pair.black.name + "\r");
    }
  }
  bool Ok() const { return ok_; }

  // Plays for the time given, then keeps the figures of the time after the first part.
  Figures Play(double seconds, double warm_up) {
    Figures figures;
    const auto start = Clock::now();
    const auto counted_from =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(warm_up));
    const auto end = counted_from + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      epoll_event events[2 * kGames];
      const int n = epoll_wait(epoll_.Get(), events, 2 * kGames, 100);
      for (int i = 0; i < n; ++i) {
        const uint32_t who = events[i].data.u32;
        Pair& pair = pairs_[who / 2];
        Read(pair, who % 2 == 1, Clock::now() >= counted_from ? &figures : nullptr);
      }
    }
    return figures;
  }

 private:
  void Read(Pair& pair, bool black, Figures* figures) {
    Player& me = black ? pair.black : pair.red;
    char buffer[8192];
    const ssize_t n = recv(me.fd.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return;
    me.partial.append(buffer, static_cast<size_t>(n));
    size_t line_end;
    while ((line_end = me.partial.find("\r\n")) != std::string::npos) {
      const std::string line = me.partial.substr(0, line_end);
      me.partial.erase(0, line_end + 2);
      const std::string_view text = std::string_view(line).starts_with(kPrompt)
                                        ? std::string_view(line).substr(kPrompt.size())
                                        : std::string_view(line);
      Line(pair, black, text, figures);
    }
  }

  void Line(Pair& pair, bool black, std::string_view line, Figures* figures) {
    const auto now = Clock::now();
    if (!black && line.find("Challenge sent") != std::string::npos) return;
    if (black && line.find(" challenges you") != std::string::npos) {
      SendAll(pair.black.fd.Get(), "accept " + pair.red.name + "\r");
      return;
    }
    // However the game ended, another starts.
    if (!black &&
        (line.find(" resigns.") != std::string::npos ||
         line.find("Both draw") != std::string::npos || line.starts_with("You are not playing"))) {
      SendAll(pair.red.fd.Get(), "match " + pair.black.name + "\r");
      return;
    }
    if (!line.starts_with("Game ")) return;
    if (line.ends_with(" created.") || line.find(" created. ") != std::string::npos) {
      if (!black) Move(pair, 1, now);
      return;
    }
    // "Game N red - black PLY MOVE red_clock black_clock"
    const std::vector<std::string> words = base::Words(line);
    if (words.size() < 7 || words[6].size() != 5 || words[6][2] != '-') return;
    int ply = 0;
    if (std::from_chars(words[5].data(), words[5].data() + words[5].size(), ply).ec !=
            std::errc() ||
        ply < 1 || ply > static_cast<int>(moves_.size()))
      return;
    const bool my_move = (ply % 2 == 0) == black;
    if (my_move) {
      if (figures) {
        figures->round_trips.push_back(MsBetween(pair.sent[ply], now));
        ++figures->moves;
      }
    } else if (ply < static_cast<int>(moves_.size())) {
      Move(pair, ply + 1, now);
    }
    if (!black && ply == static_cast<int>(moves_.size())) SendAll(pair.red.fd.Get(), "resign\r");
  }

  void Move(Pair& pair, int ply, Clock::time_point now) {
    Player& mover = ply % 2 == 1 ? pair.red : pair.black;
    pair.sent[ply] = now;
    SendAll(mover.fd.Get(), moves_[ply - 1] + "\r");
  }

  std::vector<std::string> moves_;
  std::array<Pair, kGames> pairs_;
  UniqueFd epoll_;
  bool ok_ = true;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// qsrv on a free port; its pid and port, 0 when it did not start.
std::pair<pid_t, int> StartQsrv(const std::string& path, int max_users) {
  int out[2];
  if (pipe(out) != 0) return {0, 0};
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out[1], 1);
    close_range(3, ~0u, 0);
    const std::string users = std::to_string(max_users);
    execl(path.c_str(), path.c_str(), "--listen", "0", "--db", ":memory:", "--exhibitions", "0",
          "--max-per-address", "0", "--max-users", users.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  UniqueFd from(out[0]);
  // How many users it has room for, then "qsrv: listening on port N".
  std::string banner;
  char c;
  for (std::string line; read(from.Get(), &c, 1) == 1;) {
    line += c;
    if (!line.ends_with('\n')) continue;
    std::printf("%s", line.c_str());
    if (line.starts_with("qsrv: listening")) {
      banner = line;
      break;
    }
    line.clear();
  }
  const size_t space = banner.rfind(' ');
  const int port = space == std::string::npos ? 0 : std::atoi(banner.c_str() + space + 1);
  return {pid, port};
}

long PeakKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return -1;
}

int OpenDescriptors(pid_t pid) {
  std::error_code error;
  const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir, error),
                                        std::filesystem::directory_iterator()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string qsrv =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qsrv").string();
  std::vector<int> idle_counts = {0, 5'000, 50'000};
  double seconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (arg == "--qsrv") {
      qsrv = argv[i + 1];
    } else if (arg == "--idle") {
      idle_counts.clear();
      std::string list = argv[i + 1];
      std::replace(list.begin(), list.end(), ',', ' ');
      for (const std::string& word : base::Words(list))
        idle_counts.push_back(std::atoi(word.c_str()));
    } else if (arg == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: server_load [--qsrv PATH] [--idle N,N,...] [--seconds S]\n");
      return 2;
    }
  }
  std::sort(idle_counts.begin(), idle_counts.end());
  int most = idle_counts.empty() ? 0 : idle_counts.back();
  // qsrv holds a descriptor a user, and so does this program: both live under the same limit.
  constexpr int kBesidesIdle = 2 * kGames + 64;
  const auto files =
      static_cast<int>(std::min<rlim_t>(RaiseFileLimit(static_cast<rlim_t>(most) + 4096), 1 << 30));
  if (most > files - kBesidesIdle) {
    std::printf(
        "the hard open-file limit (%d) holds %d idle users, not %d: counts over it are cut to "
        "it\n",
        files, files - kBesidesIdle, most);
    for (int& count : idle_counts) count = std::min(count, files - kBesidesIdle);
    most = files - kBesidesIdle;
  }
  signal(SIGPIPE, SIG_IGN);
  const auto [pid, port] = StartQsrv(qsrv, most + 2 * kGames + 16);
  if (port <= 0) {
    std::fprintf(stderr, "server_load: %s did not start\n", qsrv.c_str());
    return 1;
  }
  const std::vector<std::string> moves = QuietGame();
  Games games(port, moves);
  int status = 0;
  if (!games.Ok()) {
    std::fprintf(stderr, "server_load: the players could not log in\n");
    status = 1;
  }
  std::vector<UniqueFd> idle;
  double base_moves = 0, base_median = 0;
  for (int count : idle_counts) {
    if (status != 0) break;
    const auto login_start = Clock::now();
    const int before = static_cast<int>(idle.size());
    if (!LogInMany(port, before, count - before, idle)) {
      status = 1;
      break;
    }
    const double login_s = MsBetween(login_start, Clock::now()) / 1000;
    const Figures figures = games.Play(seconds, 1.0);
    const double per_second = static_cast<double>(figures.moves) / seconds;
    const double median = Percentile(figures.round_trips, 0.5);
    if (count == idle_counts.front()) base_moves = per_second, base_median = median;
    std::printf(
        "%6d idle users: %8.0f moves/s (%.2f times), round trip median %.3f ms (%.2f times), "
        "p99 %.3f ms; qsrv %d descriptors, %ld MiB resident%s\n",
        count, per_second, base_moves > 0 ? per_second / base_moves : 0, median,
        base_median > 0 ? median / base_median : 0, Percentile(figures.round_trips, 0.99),
        OpenDescriptors(pid), PeakKib(pid) / 1024,
        count > before ? (" (" + std::to_string(count - before) + " logged in in " +
                          std::to_string(login_s).substr(0, 4) + " s)")
                             .c_str()
                       : "");
    std::fflush(stdout);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return status;
}
