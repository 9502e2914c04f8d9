// How many logins a second qsrv takes when many registered users log in at once: a release qsrv
// started here on a free loopback port, with a database of its own, each client a registered
// name that logs in with its password, is welcomed, quits and comes again, for a few seconds.
// Each run is one qsrv with the password workers asked for ("default": as qsrv chooses for this
// machine), the clients the same.
//
//   server_logins [--workers N|default]... [--clients N] [--seconds S] [--qsrv PROGRAM]
//
// By default one worker and then the default, with 32 clients for 5 seconds each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/engine/engine_service.h"
#include "server/store/password_worker.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "bench-password";

// Reads until the text has come; false on a timeout or the end of the connection.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int timeout_ms = 30'000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (seen.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

bool SendAll(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The name given after "login: ", then the line after `between`, then "quit" once `until` has
// come, the connection read to its end: by then the server has let the name go. Whether it came.
bool Session(int port, const std::string& name, const std::string& between, const std::string& line,
             const std::string& until) {
  const int fd = Connect(port);
  if (fd < 0) return false;
  std::string seen;
  bool ok = ReadUntil(fd, seen, "login: ") && SendAll(fd, name + "\r") &&
            ReadUntil(fd, seen, between) && SendAll(fd, line + "\r") &&
            ReadUntil(fd, seen, until) && SendAll(fd, "quit\r");
  std::string rest;
  while (ok && ReadUntil(fd, rest, "\x01", 10'000)) {
  }
  ::close(fd);
  return ok;
}

struct Qsrv {
  pid_t pid = -1;
  int port = 0;
};

Qsrv Start(const std::string& program, const fs::path& db, const std::string& workers) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> args = {program, "--listen",          "127.0.0.1:0",
                                     "--db",  db.string(),         "--exhibitions",
                                     "0",     "--max-per-address", "0"};
    if (workers != "default") args.insert(args.end(), {"--login-workers", workers});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string banner;
  ReadUntil(out[0], banner, "\n", 10'000);
  ::close(out[0]);
  const size_t space = banner.rfind(' ');
  return {pid, space == std::string::npos ? 0 : std::atoi(banner.c_str() + space + 1)};
}

void Stop(const Qsrv& qsrv) {
  ::kill(qsrv.pid, SIGTERM);
  ::waitpid(qsrv.pid, nullptr, 0);
}

// Logins a second over the span, the clients registered first.
double LoginsASecond(const Qsrv& qsrv, int clients, double seconds) {
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      Session(qsrv.port, "bench" + std::to_string(i), "QSRV% ",
              std::string("password ") + kPassword, " is registered");
    });
  for (std::thread& t : threads) t.join();
  threads.clear();
  std::atomic<int> logins = 0;
  std::atomic<bool> stop = false;
  const auto start = Clock::now();
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      while (!stop)
        if (Session(qsrv.port, "bench" + std::to_string(i), "password: ", kPassword,
                    "Welcome to qsrv, "))
          ++logins;
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& t : threads) t.join();
  return logins / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> runs;
  int clients = 32;
  double seconds = 5;
  std::string program = (fs::path(argv[0]).parent_path() / "qsrv").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--workers")
      runs.push_back(argv[i + 1]);
    else if (arg == "--clients")
      clients = std::atoi(argv[i + 1]);
    else if (arg == "--seconds")
      seconds = std::atof(argv[i + 1]);
    else if (arg == "--qsrv")
      program = argv[i + 1];
    else
      return std::fprintf(stderr, "server_logins: unknown option %s\n", arg.c_str()), 2;
  }
  if (runs.empty()) runs = {"1", "default"};
  const unsigned cores = std::thread::hardware_concurrency();
  const int chosen = qsrv::PasswordWorkersFor(cores, qsrv::PoolSizeFor(0, cores));
  const fs::path dir = fs::temp_directory_path() / ("server_logins-" + std::to_string(::getpid()));
  for (const std::string& workers : runs) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Qsrv qsrv = Start(program, dir / "bench.db", workers);
    if (qsrv.port <= 0) {
      std::fprintf(stderr, "server_logins: %s did not start\n", program.c_str());
      return 1;
    }
    const double rate = LoginsASecond(qsrv, clients, seconds);
    Stop(qsrv);
    const std::string named =
        workers == "default" ? "default (" + std::to_string(chosen) + ")" : workers;
    std::printf("qsrv logins, %s password workers, %d clients, %u cores: %.1f a second\n",
                named.c_str(), clients, cores, rate);
  }
  fs::remove_all(dir);
  return 0;
}
