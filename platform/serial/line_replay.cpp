// A recording as the line: the bytes of a ttyrec file arrive at the pace they were recorded at,
// sped up or slowed down by a factor (0: as fast as the program takes them); what the program
// sends goes nowhere. At the end of the recording the line stays quiet and open, as a server that
// has nothing more to say. The descriptor that waits stand on is a timer set for the next chunk.
#include <sys/stat.h>
#include <sys/timerfd.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/program/program.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/detail/ttyrec.h"

namespace platform::serial {

namespace {

using Clock = std::chrono::steady_clock;

// A speed as slow as this still plays a chunk a second apart within a few weeks.
constexpr double kSlowestSpeed = 1e-6;
constexpr double kFastestSpeed = 1e6;
// Nothing is put further off than about thirty years, which keeps the time in range.
constexpr double kLatestDueUs = 1e15;

class ReplayLine : public Line {
 public:
  ReplayLine(base::UniqueFd timer, base::UniqueFd file, std::string name, double speed)
      : Line(std::move(timer), Transport::kFile),
        reader_(std::move(file)),
        name_(std::move(name)),
        speed_(speed),
        start_(Clock::now()) {}

  IoResult Read(const iovec* pieces, int count) override {
    const Clock::time_point now = Clock::now();
    if (armed_ && now >= armed_for_) Disarm();
    size_t moved = 0;
    for (int i = 0; i < count; ++i) {
      auto* out = static_cast<uint8_t*>(pieces[i].iov_base);
      size_t room = pieces[i].iov_len;
      while (room > 0 && NextChunk()) {
        if (due_ > now) {
          if (!armed_ || armed_for_ != due_) Arm(due_);
          return {moved, false, {}};
        }
        const size_t n = std::min(room, chunk_.bytes.size() - taken_);
        std::memcpy(out, chunk_.bytes.data() + taken_, n);
        out += n;
        room -= n;
        taken_ += n;
        moved += n;
      }
    }
    return {moved, false, {}};
  }

  // The far end of a recording hears nothing.
  IoResult Write(const iovec* pieces, int count) override {
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += pieces[i].iov_len;
    return {bytes, false, {}};
  }

 private:
  // Whether a chunk with bytes still to give is at hand, reading the next one when the last is
  // used up. The end of the recording, clean or not, is met once.
  bool NextChunk() {
    while (!ended_ && taken_ == chunk_.bytes.size()) {
      const TtyrecReader::Next next = reader_.Read(chunk_);
      if (next != TtyrecReader::Next::kChunk) {
        ended_ = true;
        if (armed_) Disarm();
        chunk_.bytes.clear();
        if (next != TtyrecReader::Next::kEnd) {
          std::fprintf(stderr,
                       "%s: the recording %s %s; it was played up to its last whole chunk\n",
                       ProgramName().c_str(), name_.c_str(), reader_.Problem().c_str());
          std::fflush(stderr);
        }
        break;
      }
      taken_ = 0;
      due_ = DueAt(chunk_.time_us);
    }
    return !ended_;
  }

  // When a chunk recorded at `time_us` is due: as far after the start of the playback as it was
  // after the first chunk, divided by the speed. A clock set back while recording plays the
  // chunks after it at once, never before the one that came before them.
  Clock::time_point DueAt(uint64_t time_us) {
    if (speed_ == 0) return start_;
    if (!first_us_) first_us_ = time_us;
    const uint64_t since_us = time_us > *first_us_ ? time_us - *first_us_ : 0;
    const double scaled_us = std::min(double(since_us) / speed_, kLatestDueUs);
    const Clock::time_point due =
        start_ + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double, std::micro>(scaled_us));
    last_due_ = std::max(last_due_, due);
    return last_due_;
  }

  void Arm(Clock::time_point when) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    itimerspec spec{};
    spec.it_value.tv_sec = ns / 1000000000;
    spec.it_value.tv_nsec = ns % 1000000000;
    armed_ = ::timerfd_settime(fd_.Get(), TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    armed_for_ = when;
  }

  // Takes the timer's expiry, so that the descriptor is readable again only once it is set anew.
  void Disarm() {
    uint64_t expiries = 0;
    (void)!::read(fd_.Get(), &expiries, sizeof expiries);
    const itimerspec none{};
    (void)::timerfd_settime(fd_.Get(), 0, &none, nullptr);
    armed_ = false;
  }

  TtyrecReader reader_;
  std::string name_;
  double speed_;
  Clock::time_point start_;
  std::optional<uint64_t> first_us_;
  Clock::time_point last_due_{};
  TtyrecChunk chunk_;
  size_t taken_ = 0;
  Clock::time_point due_{};
  bool ended_ = false;
  bool armed_ = false;
  Clock::time_point armed_for_{};
};

// "FILE@SPEED" into its parts; SPEED is 1 when there is no "@".
bool SplitSpeed(const std::string& what, std::string& path, double& speed, std::string& why) {
  const size_t at = what.rfind('@');
  path = what.substr(0, at);
  speed = 1;
  if (at == std::string::npos) return true;
  const std::string text = what.substr(at + 1);
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, speed);
  const bool number = !text.empty() && ec == std::errc() && stop == end && std::isfinite(speed);
  if (!number || speed < 0 || (speed > 0 && speed < kSlowestSpeed) || speed > kFastestSpeed) {
    why = "replay:" + what + ": the speed after @ is a factor, 0 (as fast as it is taken) or " +
          "from 0.000001 to 1000000";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Line> OpenReplay(const std::string& what, std::string& why) {
  std::string path;
  double speed = 1;
  if (!SplitSpeed(what, path, speed, why)) return nullptr;
  if (path.empty()) {
    why = "replay: no recording named";
    return nullptr;
  }
  base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!file.Valid() || ::fstat(file.Get(), &info) != 0) {
    why = "replay:" + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    why = "replay:" + path + ": is a folder";
    return nullptr;
  }
  base::UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!timer.Valid()) {
    why = "replay:" + path + ": no timer: " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<ReplayLine>(std::move(timer), std::move(file), path, speed);
}

}  // namespace platform::serial
