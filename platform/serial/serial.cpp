#include "platform/serial/serial.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/machine/clock.h"
#include "platform/machine/host.h"
#include "platform/machine/poll.h"
#include "platform/program/program.h"
#include "platform/serial/detail/serial_line.h"
#include "platform/serial/detail/serial_ring.h"
#include "platform/serial/detail/ttyrec.h"

namespace platform {

namespace {

using serial::IoResult;
using serial::Line;
using serial::Ring;

constexpr int kPorts = 4;
// A DOS kit's ring lives in one 64 KB segment; more than that is a caller's mistake.
constexpr int kMaxRingBytes = 65536;
// The loops call Pump far more often than a line moves bytes. After the OS refused to take more,
// the next send waits this long; after a read took all the OS had while the program still has bytes
// to take, the next read waits this long (or for the ring to empty), which is also how soon a line
// that failed meanwhile is noticed.
constexpr auto kSendRetry = std::chrono::milliseconds(1);
constexpr auto kReadAgain = std::chrono::milliseconds(1);
// The waits between tries at opening a failed line: 1 s, doubled after each failed try, at most
// 30 s.
constexpr int kFirstRetryS = 1, kLongestRetryS = 30;
// How often a connection being made is looked at while the program waits: its success wakes no
// wait on reading.
constexpr int kConnectCheckMs = 5;

constexpr std::array<PortResources, kPorts> kDefaultResources{
    {{0x3F8, 0x10, 12}, {0x2F8, 0x08, 11}, {0x3E8, 0x10, 12}, {0x2E8, 0x08, 11}}};

struct OpenPort {
  OpenPort(std::unique_ptr<Line> l, std::string s, const serial::DeviceSettings& d, size_t rxsize,
           size_t txsize)
      : line(std::move(l)), spec(std::move(s)), settings(d), rx(rxsize), tx(txsize) {}

  std::unique_ptr<Line> line;  // none while a failed line waits to be opened again
  std::string spec;
  serial::DeviceSettings settings;  // what it was opened with, to open it again
  Ring rx;
  Ring tx;
  bool failed = false;
  // While failed and reconnecting: when the next try starts (NowMs), the wait after it fails, and
  // the connection being made by the try under way.
  bool reconnecting = false;
  uint64_t next_try_ms = 0;
  int retry_s = kFirstRetryS;
  std::unique_ptr<serial::LineOpening> opening;
  // The last read took all the OS had and left bytes in the ring.
  bool os_drained = false;
  std::chrono::steady_clock::time_point read_again_at{};
  bool send_blocked = false;
  std::chrono::steady_clock::time_point send_retry_at{};
};

// The kit's state lives as long as the program; its destruction at exit closes whatever is still
// open with DTR and RTS dropped and the settings restored, whichever way the program ends through
// exit().
struct Kit {
  std::array<std::string, kPorts> specs;
  std::array<PortResources, kPorts> resources = kDefaultResources;
  std::array<std::unique_ptr<OpenPort>, kPorts> open;
  std::string last_open_error;
  std::string tls_ca_file;                       // empty: the system's store
  std::unique_ptr<serial::TtyrecWriter> record;  // what every port receives, when recorded
  Reconnect reconnect = Reconnect::kNetworkLines;
  std::deque<LineNotice> notices;
  ~Kit();
};

[[gnu::noinline]] Kit& MakeKit() {
  static Kit kit;
  return kit;
}

// The kit is asked for a few times for every byte taken: the way to it is a pointer once made.
Kit* made_kit = nullptr;
Kit& TheKit() {
  if (made_kit == nullptr) [[unlikely]]
    made_kit = &MakeKit();
  return *made_kit;
}

bool ValidPort(int port) {
  return port >= 1 && port <= kPorts;
}

OpenPort* Find(int port) {
  return ValidPort(port) ? TheKit().open[port - 1].get() : nullptr;
}

// The kinds of line that are not a device, by the start of their spec.
constexpr const char* kOtherKinds[] = {"tcp:", "tls:", "exec:", "replay:", "ws://", "wss://"};

bool IsWebSocketLine(const std::string& spec) {
  return spec.starts_with("ws://") || spec.starts_with("wss://");
}

std::string DefaultDevice(int port) {
  return "/dev/ttyS" + std::to_string(port - 1);
}

std::unique_ptr<Line> OpenSpec(const std::string& spec, const serial::DeviceSettings& settings,
                               std::string& why) {
  if (spec.starts_with("tcp:")) return serial::OpenTcp(spec.substr(4), why);
  if (spec.starts_with("tls:")) return serial::OpenTls(spec.substr(4), TheKit().tls_ca_file, why);
  if (spec.starts_with("exec:")) return serial::OpenExec(spec.substr(5), why);
  if (spec.starts_with("replay:")) return serial::OpenReplay(spec.substr(7), why);
  if (IsWebSocketLine(spec)) return serial::OpenWebSocket(spec, why);
  return serial::OpenDevice(spec, settings, why);
}

std::string LineName(int port, const OpenPort& p) {
  return "the line of port " + std::to_string(port) + " (" + p.spec + ")";
}

void Notify(LineNotice notice) {
  std::deque<LineNotice>& notices = TheKit().notices;
  if (notices.size() >= size_t{kMaxLineNotices}) notices.pop_front();
  notices.push_back(std::move(notice));
  NoteActivity();
}

std::string NextTryText(int seconds) {
  return "; trying again in " + std::to_string(seconds) + " s";
}

void Fail(int port, OpenPort& p, const std::string& why) {
  p.failed = true;
  p.tx.Removed(p.tx.Count());
  const std::string reason = p.line->Failed(why);
  const std::string text = LineName(port, p) + " failed: " + reason;
  ReportLineFailure(text);
  LineNotice notice{port, LineNoticeKind::kLost, text, reason, 0};
  if (ReconnectsLine(p.spec)) {
    // Let go of the dead line now: a command's pty, a socket or a device is opened afresh.
    p.line.reset();
    p.reconnecting = true;
    p.retry_s = kFirstRetryS;
    p.next_try_ms = NowMs() + uint64_t(p.retry_s) * 1000;
    notice.next_try_s = p.retry_s;
    notice.text += NextTryText(p.retry_s);
  }
  Notify(std::move(notice));
}

void SayOnStandardError(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), text.c_str());
  std::fflush(stderr);
}

void Restored(int port, OpenPort& p, std::unique_ptr<Line> line) {
  p.line = std::move(line);
  p.failed = p.reconnecting = false;
  p.os_drained = p.send_blocked = false;
  const std::string text = LineName(port, p) + " is open again";
  SayOnStandardError(text);
  TheHost().ShowLineRestored();
  Notify({port, LineNoticeKind::kRestored, text, {}, 0});
}

void TryFailed(int port, OpenPort& p, const std::string& why) {
  p.retry_s = std::min(p.retry_s * 2, kLongestRetryS);
  p.next_try_ms = NowMs() + uint64_t(p.retry_s) * 1000;
  const std::string text =
      LineName(port, p) + " could not be opened again: " + why + NextTryText(p.retry_s);
  SayOnStandardError(text);
  Notify({port, LineNoticeKind::kRetrying, text, why, p.retry_s});
}

// A network line's connection, made without waiting for it.
std::unique_ptr<serial::LineOpening> StartOpening(const std::string& spec, std::string& why) {
  if (spec.starts_with("tls:")) return serial::StartTls(spec.substr(4), TheKit().tls_ca_file, why);
  if (IsWebSocketLine(spec)) return serial::StartWebSocket(spec, why);
  return serial::TcpOpening::Start(spec.substr(4), why);
}

// Starts a try when one is due and looks at the connection a try is making.
void TryToReopen(int port, OpenPort& p) {
  std::string why;
  std::unique_ptr<Line> line;
  if (!p.opening) {
    if (NowMs() < p.next_try_ms) return;
    if (IsNetworkLine(p.spec)) {
      p.opening = StartOpening(p.spec, why);
      if (!p.opening) return TryFailed(port, p, why);
    } else {
      line = OpenSpec(p.spec, p.settings, why);
      return line ? Restored(port, p, std::move(line)) : TryFailed(port, p, why);
    }
  }
  switch (p.opening->Check(0, line, why)) {
    case serial::LineOpening::State::kPending:
      return;
    case serial::LineOpening::State::kOpen:
      p.opening.reset();
      return Restored(port, p, std::move(line));
    case serial::LineOpening::State::kFailed:
      p.opening.reset();
      return TryFailed(port, p, why);
  }
}

void Send(int port, OpenPort& p) {
  const auto now = std::chrono::steady_clock::now();
  if (p.send_blocked && now < p.send_retry_at) return;
  iovec pieces[2];
  const int n = p.tx.UsedPieces(pieces);
  const size_t queued = p.tx.Count();
  const IoResult result = p.line->Write(pieces, n);
  if (result.failed) return Fail(port, p, result.why);
  p.tx.Removed(result.bytes);
  p.send_blocked = result.bytes < queued;
  if (p.send_blocked) p.send_retry_at = now + kSendRetry;
}

// A recording that cannot be written is stopped and said so once; the line itself goes on.
void Record(const iovec* pieces, int count, size_t bytes) {
  std::unique_ptr<serial::TtyrecWriter>& record = TheKit().record;
  if (!record) return;
  std::string why;
  if (record->Append(pieces, count, bytes, std::chrono::system_clock::now(), why)) return;
  std::fprintf(stderr, "%s: %s; recording stopped\n", ProgramName().c_str(), why.c_str());
  record.reset();
}

bool Receive(int port, OpenPort& p) {
  iovec pieces[2];
  const int n = p.rx.FreePieces(pieces);
  const size_t room = p.rx.Free();
  const IoResult result = p.line->Read(pieces, n);
  if (result.failed) {
    Fail(port, p, result.why);
    return false;
  }
  p.rx.Added(result.bytes);
  if (result.bytes > 0) Record(pieces, n, result.bytes);
  p.os_drained = result.bytes < room && !p.rx.Empty();
  if (p.os_drained) p.read_again_at = std::chrono::steady_clock::now() + kReadAgain;
  return result.bytes > 0;
}

// Whether the ring has room enough to be worth a read.
bool HasRoomToRead(const OpenPort& p) {
  if (p.rx.Empty()) return true;
  const size_t quarter = std::max<size_t>(1, p.rx.Capacity() / 4);
  return p.rx.Free() >= quarter;
}

bool WantsToRead(const OpenPort& p, bool after_wait) {
  if (!HasRoomToRead(p)) return false;
  return after_wait || p.rx.Empty() || !p.os_drained ||
         std::chrono::steady_clock::now() >= p.read_again_at;
}

void Close(std::unique_ptr<OpenPort>& slot, bool drop_modem_lines) {
  // One last try at what is still queued; what the OS will not take now is lost with the ring. A
  // failure here goes unreported: at exit the host may be gone already.
  if (!slot->failed && !slot->tx.Empty()) {
    iovec pieces[2];
    const int n = slot->tx.UsedPieces(pieces);
    (void)slot->line->Write(pieces, n);
  }
  if (!drop_modem_lines && slot->line) slot->line->CloseKeepingModemLines();
  slot.reset();
}

Kit::~Kit() {
  for (std::unique_ptr<OpenPort>& slot : open) {
    if (slot) Close(slot, true);
  }
}

}  // namespace

int comm_opn(int port, unsigned speed, int parity, int databits, int stopbits, int rxsize,
             int txsize, int flag) {
  Kit& kit = TheKit();
  auto refuse = [&kit](std::string why) {
    kit.last_open_error = std::move(why);
    return -1;
  };
  if (!ValidPort(port)) return refuse("no port " + std::to_string(port));
  if (Find(port) != nullptr) return refuse("port " + std::to_string(port) + " is already open");
  std::string why;
  const std::optional<serial::DeviceSettings> settings =
      serial::SettingsFor(speed, parity, databits, stopbits, flag, why);
  if (!settings) return refuse(why);
  if (rxsize < 1 || rxsize > kMaxRingBytes || txsize < 1 || txsize > kMaxRingBytes) {
    return refuse("ring sizes must be 1 to " + std::to_string(kMaxRingBytes) + " bytes");
  }

  const std::string spec = GetLineSpec(port);
  std::unique_ptr<Line> line = OpenSpec(spec, *settings, why);
  if (!line) return refuse(why);
  try {
    kit.open[port - 1] =
        std::make_unique<OpenPort>(std::move(line), spec, *settings, rxsize, txsize);
  } catch (const std::bad_alloc&) {
    return refuse("no memory for the rings");
  }
  kit.last_open_error.clear();
  // From now on the polling point moves this port's bytes (and waits on its line).
  SetLinePump({&serial::Pump, &serial::AppendLineFdsToWaitOn});
  return port;
}

int lc_icnt(int port) {
  // With bytes already waiting the answer stands without asking the system again; a poll costs
  // as much as the pass that takes one byte.
  const OpenPort* p = Find(port);
  if (p == nullptr || p->rx.Empty()) {
    Poll();
    p = Find(port);
  }
  return p ? static_cast<int>(p->rx.Count()) : 0;
}

int lc_get(int port) {
  OpenPort* p = Find(port);
  if (!p || p->rx.Empty()) return -1;
  NoteActivity();
  return p->rx.Pop();
}

int TakeReceived(int port, char* bytes, int most) {
  OpenPort* p = Find(port);
  if (!p || p->rx.Empty() || most <= 0) return 0;
  NoteActivity();
  return int(p->rx.Take(reinterpret_cast<uint8_t*>(bytes), size_t(most)));
}

int lc_puts(int port, const char* bytes, int length) {
  OpenPort* p = Find(port);
  if (!p || length < 0 || (bytes == nullptr && length > 0)) return -1;
  if (p->failed) return 0;
  return static_cast<int>(p->tx.Push(reinterpret_cast<const uint8_t*>(bytes), length));
}

WholeSend lc_puts_whole(int port, const char* bytes, int length) {
  OpenPort* p = Find(port);
  if (!p || length < 0 || (bytes == nullptr && length > 0)) return WholeSend::kNotOpen;
  if (p->failed) return WholeSend::kLineDown;
  if (size_t(length) > p->tx.Capacity()) return WholeSend::kTooLong;
  if (size_t(length) > p->tx.Free()) return WholeSend::kNoRoom;
  p->tx.Push(reinterpret_cast<const uint8_t*>(bytes), size_t(length));
  return WholeSend::kQueued;
}

int TransmitRoom(int port) {
  const OpenPort* p = Find(port);
  return p && !p->failed ? int(p->tx.Free()) : 0;
}

void SetReconnect(Reconnect policy) {
  TheKit().reconnect = policy;
}

bool ReconnectsLine(const std::string& spec) {
  switch (TheKit().reconnect) {
    case Reconnect::kNetworkLines:
      return IsNetworkLine(spec);
    case Reconnect::kAlways:
      // A recording played back has nothing to open again: it never fails but by being gone.
      return !spec.starts_with("replay:");
    case Reconnect::kNever:
      return false;
  }
  return false;
}

bool LineDown(int port) {
  const OpenPort* p = Find(port);
  return p != nullptr && p->failed;
}

std::optional<LineNotice> TakeLineNotice() {
  std::deque<LineNotice>& notices = TheKit().notices;
  if (notices.empty()) return std::nullopt;
  LineNotice notice = std::move(notices.front());
  notices.pop_front();
  return notice;
}

bool LineNoticeWaiting() {
  return !TheKit().notices.empty();
}

int comm_close(int port, int flag) {
  if (Find(port) == nullptr) return -1;
  Close(TheKit().open[port - 1], flag != 0);
  return 0;
}

int _portchg(int port, unsigned base, unsigned char mask, unsigned char vector) {
  if (port != 3 && port != 4) return -1;
  PortResources& r = TheKit().resources[port - 1];
  if (base != 0) r.base = base;
  if (mask != 0) r.mask = mask;
  if (vector != 0) r.vector = vector;
  return 0;
}

void SetLineSpec(int port, const std::string& spec) {
  if (ValidPort(port)) TheKit().specs[port - 1] = spec;
}

std::string GetLineSpec(int port) {
  if (!ValidPort(port)) return {};
  const std::string& spec = TheKit().specs[port - 1];
  return spec.empty() ? DefaultDevice(port) : spec;
}

void SetTlsCaFile(const std::string& path) {
  TheKit().tls_ca_file = path;
}

// The lines made over the network, whose connections are made without waiting for them.
bool IsNetworkLine(const std::string& spec) {
  return spec.starts_with("tcp:") || spec.starts_with("tls:") || IsWebSocketLine(spec);
}

bool IsDeviceLine(const std::string& spec) {
  for (const char* kind : kOtherKinds) {
    if (spec.starts_with(kind)) return false;
  }
  return true;
}

std::string LastOpenError() {
  return TheKit().last_open_error;
}

bool RecordReceived(const std::string& path, std::string& why) {
  std::unique_ptr<serial::TtyrecWriter> record = serial::TtyrecWriter::Create(path, why);
  if (!record) return false;
  TheKit().record = std::move(record);
  return true;
}

void StopRecording() {
  TheKit().record.reset();
}

PortResources GetPortResources(int port) {
  return ValidPort(port) ? TheKit().resources[port - 1] : PortResources{};
}

namespace serial {

bool Pump(bool after_wait) {
  bool arrived = false;
  Kit& kit = TheKit();
  for (int i = 0; i < kPorts; ++i) {
    OpenPort* p = kit.open[i].get();
    if (p != nullptr && p->reconnecting) TryToReopen(i + 1, *p);
    if (p == nullptr || p->failed) continue;
    if (!p->tx.Empty()) Send(i + 1, *p);
    if (!p->failed && WantsToRead(*p, after_wait)) arrived |= Receive(i + 1, *p);
  }
  return arrived;
}

bool AnyReceived() {
  for (const auto& p : TheKit().open) {
    if (p && !p->rx.Empty()) return true;
  }
  return false;
}

int AppendLineFdsToWaitOn(std::vector<int>& read_fds) {
  int timeout_ms = INT_MAX;
  const auto now = std::chrono::steady_clock::now();
  for (const auto& p : TheKit().open) {
    if (p && p->reconnecting) {
      const int until_try = p->next_try_ms > NowMs() ? int(p->next_try_ms - NowMs()) : 0;
      timeout_ms = std::min(timeout_ms, p->opening ? kConnectCheckMs : until_try);
    }
    if (!p || p->failed) continue;
    // A line whose ring is too full to read from would wake the wait at once, again and again,
    // while its bytes wait for the program; the program taking them is what is new then.
    if (HasRoomToRead(*p)) {
      read_fds.push_back(p->line->Fd());
      if (p->line->HasBufferedInput()) timeout_ms = 0;
    }
    if (!p->tx.Empty()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(p->send_retry_at - now).count();
      timeout_ms = std::min<int>(timeout_ms, left > 0 ? int(left) : 0);
    }
  }
  return timeout_ms;
}

void CloseAll() {
  for (std::unique_ptr<OpenPort>& slot : TheKit().open) {
    if (slot) Close(slot, true);
  }
}

}  // namespace serial

}  // namespace platform
