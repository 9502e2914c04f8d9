/*
 * Turns chunks of line traffic into ttyrec bytes and back. The writer puts a 12-byte header in
 * front of the caller's pieces and repeats a gathered write until the chunk is complete, or cuts
 * the file back to the previous chunk's end. The reader draws headers and bodies through one
 * shared buffer, checks each header before trusting its length, and remembers the first result
 * that is not a chunk. Both sides count whole chunks only, in `size_` and `offset_`.
 */
#include "platform/serial/detail/ttyrec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/program/output_file.h"

namespace platform::serial {

namespace {

// Shifting rather than copying memory fixes the order whatever the host's: 0x01020304 goes out as
// 04 03 02 01.
void Put32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const uint8_t* in) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

}  // namespace

void EncodeTtyrecHeader(const TtyrecHeader& header, uint8_t (&out)[kTtyrecHeaderBytes]) {
  Put32(out, header.seconds);
  Put32(out + 4, header.microseconds);
  Put32(out + 8, header.length);
}

TtyrecHeader DecodeTtyrecHeader(const uint8_t (&in)[kTtyrecHeaderBytes]) {
  return {Get32(in), Get32(in + 4), Get32(in + 8)};
}

std::unique_ptr<TtyrecWriter> TtyrecWriter::Create(const std::string& path, std::string& why) {
  std::string problem;
  base::UniqueFd fd = OpenOutputFile(path, OutputMode::kEmpty, problem);
  if (!fd.Valid()) {
    why = "cannot create the recording " + path + ": " + problem;
    return nullptr;
  }
  return std::make_unique<TtyrecWriter>(std::move(fd), path);
}

bool TtyrecWriter::Append(const iovec* pieces, int count, size_t bytes,
                          std::chrono::system_clock::time_point when, std::string& why) {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  uint8_t header[kTtyrecHeaderBytes];
  EncodeTtyrecHeader({uint32_t(us / 1000000), uint32_t(us % 1000000), uint32_t(bytes)}, header);
  iovec all[3] = {{header, sizeof header}, {}, {}};
  int n = 1;
  size_t left = bytes;
  // The pieces must hold at least `bytes` between them, as the header already promises that many.
  // Surplus is clipped: pieces of 100 and 50 with `bytes` 120 go out as 100 and 20.
  for (int i = 0; i < count && i < 2 && left > 0; ++i) {
    all[n] = pieces[i];
    all[n].iov_len = std::min(all[n].iov_len, left);
    left -= all[n].iov_len;
    ++n;
  }
  iovec* at = all;
  while (n > 0) {
    const ssize_t written = ::writev(fd_.Get(), at, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      why = "the recording " + path_ +
            " could not be written: " + (written < 0 ? std::strerror(errno) : "nothing taken");
      // What went of this chunk is taken back, so that the recording ends after a whole chunk.
      (void)::ftruncate(fd_.Get(), off_t(size_));
      return false;
    }
    // A short write (a full disk, a signal) goes on from where it stopped.
    size_t done = size_t(written);
    // Skips the entries written in full, then trims the one cut short. With a 12-byte header and a
    // piece of 100, a write of 40 passes the header and leaves the piece 28 bytes further on with
    // 72 to go.
    while (n > 0 && done >= at->iov_len) {
      done -= at->iov_len;
      ++at;
      --n;
    }
    if (n > 0) {
      at->iov_base = static_cast<uint8_t*>(at->iov_base) + done;
      at->iov_len -= done;
    }
  }
  // Moved only once the whole chunk is out, since the failure path above truncates to it.
  size_ += kTtyrecHeaderBytes + bytes;
  return true;
}

// True with `got` below `n` means the file ended, so callers must compare the two. Bytes left in
// the buffer serve the next call.
bool TtyrecReader::Take(uint8_t* out, size_t n, size_t& got) {
  got = 0;
  while (got < n) {
    if (begin_ == end_) {
      ssize_t r;
      do r = ::read(fd_.Get(), buffer_.data(), buffer_.size());
      while (r < 0 && errno == EINTR);
      if (r < 0) return false;
      if (r == 0) return true;
      begin_ = 0;
      end_ = size_t(r);
    }
    const size_t step = std::min(n - got, end_ - begin_);
    std::memcpy(out + got, buffer_.data() + begin_, step);
    begin_ += step;
    got += step;
  }
  return true;
}

TtyrecReader::Next TtyrecReader::Stop(Next why, std::string problem) {
  stopped_ = why;
  problem_ = std::move(problem);
  return why;
}

TtyrecReader::Next TtyrecReader::Read(TtyrecChunk& chunk) {
  // kChunk doubles as "not stopped yet"; any other value is final and the file is not touched
  // again.
  if (stopped_ != Next::kChunk) return stopped_;
  const std::string at_byte = " at byte " + std::to_string(offset_);
  uint8_t raw[kTtyrecHeaderBytes];
  size_t got = 0;
  if (!Take(raw, sizeof raw, got))
    return Stop(Next::kDamaged, "cannot be read" + at_byte + ": " + std::strerror(errno));
  // Ending exactly between chunks is the clean end; 1 to 11 bytes of a header are a cut.
  if (got == 0) return Stop(Next::kEnd, {});
  if (got < sizeof raw) return Stop(Next::kCut, "ends inside a chunk's header" + at_byte);
  const TtyrecHeader header = DecodeTtyrecHeader(raw);
  if (header.microseconds >= 1000000 || header.length > kTtyrecMostChunkBytes)
    return Stop(Next::kDamaged, "has a damaged chunk header" + at_byte);
  chunk.time_us = uint64_t(header.seconds) * 1000000 + header.microseconds;
  // Grown as the bytes come, so that a header claiming more than the file holds costs no more
  // than the file.
  chunk.bytes.clear();
  while (chunk.bytes.size() < header.length) {
    const size_t at = chunk.bytes.size();
    const size_t step = std::min<size_t>(header.length - at, buffer_.size());
    chunk.bytes.resize(at + step);
    if (!Take(chunk.bytes.data() + at, step, got))
      return Stop(Next::kDamaged, "cannot be read" + at_byte + ": " + std::strerror(errno));
    // Drops the part of this step that the file could not fill, so the size below counts real
    // bytes only.
    chunk.bytes.resize(at + got);
    if (got < step) break;
  }
  if (chunk.bytes.size() < header.length) {
    return Stop(Next::kCut, "ends inside a chunk" + at_byte + " (" +
                                std::to_string(chunk.bytes.size()) + " of its " +
                                std::to_string(header.length) + " bytes)");
  }
  // Still the start of the current chunk until here, which is why the messages name where the bad
  // chunk begins.
  offset_ += sizeof raw + header.length;
  return Next::kChunk;
}

}  // namespace platform::serial
