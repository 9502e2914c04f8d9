#include "platform/headless/headless_host.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/headless/png_writer.h"
#include "platform/machine/activity.h"
#include "platform/machine/clock.h"
#include "platform/machine/poll.h"
#include "platform/mousedrv/mousedrv.h"
#include "platform/mousedrv/pointer_input.h"
#include "platform/program/program.h"
#include "platform/serial/serial.h"

namespace platform {

std::string StateJson(int bells) {
  const Display& display = TheDisplay();
  std::ostringstream json;
  json << "{\"mode\": \"" << (display.mode == DisplayMode::Graphics ? "graphics" : "text")
       << "\", \"palette\": [";
  for (size_t slot = 0; slot < display.palette.size(); ++slot) {
    json << (slot ? ", " : "") << int(display.palette[slot]);
  }
  const mousedrv::PositionState pointer = mousedrv::GetPosition();
  json << "], \"pointer\": {\"x\": " << pointer.x << ", \"y\": " << pointer.y
       << ", \"shown\": " << (mousedrv::PointerShown() ? "true" : "false")
       << "}, \"bells\": " << bells << "}\n";
  return json.str();
}

HeadlessHost::HeadlessHost(std::vector<ScriptCommand> script, uint64_t timeout_ms)
    : script_(std::move(script)), timeout_ms_(timeout_ms) {}

void HeadlessHost::TakeEvents() {
  const uint64_t now = NowMs();
  if (timeout_ms_ != 0 && now >= timeout_ms_) {
    std::fprintf(stderr, "%s: no end after %llu s, stopped\n", ProgramName().c_str(),
                 static_cast<unsigned long long>(timeout_ms_ / 1000));
    Exit(ExitStatus::kTimeout);
  }
  if (feed_ && (feed_due_ || now != feed_read_ms_)) {
    feed_due_ = false;
    feed_read_ms_ = now;
    if (const auto error = feed_->Read(script_)) {
      std::fprintf(stderr, "%s: script line %d: %s\n", ProgramName().c_str(), error->line,
                   error->message.c_str());
      Exit(ExitStatus::kUsage);
    }
  }
  while (next_ < script_.size()) {
    const ScriptCommand& command = script_[next_];
    if (!started_) {
      started_ = true;
      started_ms_ = now;
      keys_queued_ = false;
      pointer_reported_ = false;
      click_pressed_ = false;
    }
    if (!Step(command, now)) return;
    ++next_;
    started_ = false;
    // The script's end is something new: what waits for it is not put to sleep.
    if (next_ == script_.size()) NoteActivity();
  }
}

bool HeadlessHost::Report(const ScriptCommand& command, unsigned buttons) {
  // A hand is no faster than the program: the program takes one event a pass (and a pass polls
  // more than once), and reports coming faster would overrun its small event ring. So a report
  // goes only once the program has taken the one before, and the command ends once it has taken
  // this one, as a key command ends once its keys are read.
  if (!pointer_reported_) {
    if (mousedrv::EventsUntaken() != 0) return false;
    DeliverPointer({command.x, command.y, buttons});
    pointer_reported_ = true;
  }
  return mousedrv::EventsUntaken() == 0;
}

int HeadlessHost::MsToNextStep(uint64_t now) const {
  int ms = INT_MAX;
  if (timeout_ms_ != 0) ms = timeout_ms_ > now ? int(std::min<uint64_t>(timeout_ms_ - now, ms)) : 0;
  if (next_ >= script_.size() || !started_) return ms;
  const ScriptCommand& command = script_[next_];
  auto until = [&](uint64_t at_ms) {
    return at_ms > now ? int(std::min<uint64_t>(at_ms - now, ms)) : 0;
  };
  switch (command.op) {
    case ScriptOp::kKeys:
      return KeysQueued() == 0 ? 0 : ms;
    case ScriptOp::kMove:
    case ScriptOp::kPress:
    case ScriptOp::kRelease:
    case ScriptOp::kClick:
      // Waiting for the program to take an event; its taking one ends the wait.
      return mousedrv::EventsUntaken() == 0 ? 0 : ms;
    case ScriptOp::kWait:
      return until(started_ms_ + uint64_t(command.ms));
    case ScriptOp::kIdle: {
      const int limit = until(started_ms_ + kIdleLimitMs);
      // Bytes still unread keep it waiting for the program, not for the clock.
      if (serial::AnyReceived()) return limit;
      return std::min(limit, until(std::max(LastArrivalMs(), started_ms_) + uint64_t(command.ms)));
    }
    default:
      return 0;
  }
}

void HeadlessHost::Wait(const std::vector<int>& fds, int timeout_ms) {
  feed_due_ = true;
  timeout_ms = std::min(timeout_ms, MsToNextStep(NowMs()));
  if (timeout_ms <= 0) return;
  if (!feed_ || feed_->ended()) return WaitForFds(fds, timeout_ms);
  std::vector<int> with_feed = fds;
  with_feed.push_back(feed_->fd());
  WaitForFds(with_feed, timeout_ms);
}

void HeadlessHost::Fail(const ScriptCommand& command, const std::string& message) {
  std::fprintf(stderr, "%s: script line %d: %s\n", ProgramName().c_str(), command.line,
               message.c_str());
  Exit(ExitStatus::kUsage);
}

bool HeadlessHost::Step(const ScriptCommand& command, uint64_t now) {
  switch (command.op) {
    case ScriptOp::kKeys:
      // Queued at once; the next command waits until the program has read them all, one per pass.
      if (!keys_queued_) {
        for (uint8_t code : command.keys) PushKey(code);
        keys_queued_ = true;
      }
      return KeysQueued() == 0;
    case ScriptOp::kWait:
      return now - started_ms_ >= uint64_t(command.ms);
    case ScriptOp::kIdle: {
      const uint64_t quiet_since = std::max(LastArrivalMs(), started_ms_);
      if (!serial::AnyReceived() && now - quiet_since >= uint64_t(command.ms)) return true;
      if (now - started_ms_ >= kIdleLimitMs) Fail(command, "the line did not go quiet within 10 s");
      return false;
    }
    case ScriptOp::kScreen: {
      std::ofstream out(command.file, std::ios::binary | std::ios::trunc);
      out << ConsoleText();
      out.flush();
      if (!out) Fail(command, "cannot write " + command.file);
      return true;
    }
    case ScriptOp::kPng: {
      std::string error;
      if (!WritePng(command.file, ComposeFrame(false), &error)) {
        Fail(command, "cannot write " + command.file + ": " + error);
      }
      return true;
    }
    case ScriptOp::kState: {
      std::ofstream out(command.file, std::ios::binary | std::ios::trunc);
      out << StateJson(bells_);
      out.flush();
      if (!out) Fail(command, "cannot write " + command.file);
      return true;
    }
    case ScriptOp::kMove:
      return Report(command, buttons_);
    case ScriptOp::kPress:
      if (!Report(command, buttons_ | command.button)) return false;
      buttons_ |= command.button;
      return true;
    case ScriptOp::kRelease:
      if (!Report(command, buttons_ & ~command.button)) return false;
      buttons_ &= ~command.button;
      return true;
    case ScriptOp::kClick:
      // The press, then the release: each a report of its own.
      if (!click_pressed_) {
        if (!Report(command, buttons_ | command.button)) return false;
        click_pressed_ = true;
        pointer_reported_ = false;
      }
      return Report(command, buttons_ & ~command.button);
  }
  return true;
}

}  // namespace platform
