// Recordings of a line in the ttyrec format, the one terminal recorders and players (ttyrec,
// ttyplay, ipbt) share: the bytes in chunks as they arrived, each after a 12-byte header of the
// arrival time (seconds and microseconds since 1970) and the chunk's length, all three 32-bit
// little-endian. The writer puts each chunk in the file as it comes; the reader takes a file
// chunk by chunk and tells a clean end from one cut off or damaged.
#pragma once

#include <sys/uio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/serial/detail/serial_line.h"

namespace platform::serial {

constexpr size_t kTtyrecHeaderBytes = 12;
// Recorders write what one read gave; a length beyond this is a damaged header, not a chunk.
constexpr uint32_t kTtyrecMostChunkBytes = 16u << 20;

struct TtyrecHeader {
  uint32_t seconds = 0;
  uint32_t microseconds = 0;
  uint32_t length = 0;
};

void EncodeTtyrecHeader(const TtyrecHeader& header, uint8_t (&out)[kTtyrecHeaderBytes]);
TtyrecHeader DecodeTtyrecHeader(const uint8_t (&in)[kTtyrecHeaderBytes]);

// A recording being made. Each chunk goes to the OS in one write as it is appended, so a program
// that crashes or is killed loses at most the chunk it was writing.
class TtyrecWriter {
 public:
  // Creates (or empties) the regular file at `path` (OpenOutputFile: no FIFO, no symbolic link);
  // nothing, with the reason in `why`, when it cannot.
  static std::unique_ptr<TtyrecWriter> Create(const std::string& path, std::string& why);

  // Appends `bytes` bytes spread over `pieces` (one or two, as a ring gives them) as one chunk
  // that arrived at `when`. False, with the reason in `why`, when the file would not take it all
  // (a full disk, the file-size limit): what went of the chunk is taken back, so the recording
  // ends after its last whole chunk.
  bool Append(const iovec* pieces, int count, size_t bytes,
              std::chrono::system_clock::time_point when, std::string& why);

  TtyrecWriter(base::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

 private:
  base::UniqueFd fd_;
  std::string path_;
  uint64_t size_ = 0;  // bytes of the whole chunks written
};

// One chunk read back: when it was recorded, in microseconds since 1970, and its bytes.
struct TtyrecChunk {
  uint64_t time_us = 0;
  std::vector<uint8_t> bytes;
};

// A recording read from its start, one whole chunk at a time.
class TtyrecReader {
 public:
  enum class Next { kChunk, kEnd, kCut, kDamaged };

  // Reads from `fd`, which it owns.
  explicit TtyrecReader(base::UniqueFd fd) : fd_(std::move(fd)) {}

  // The next whole chunk into `chunk` (kChunk); kEnd at the end of the file after a whole chunk;
  // kCut when the file ends inside a header or a chunk's bytes; kDamaged for a header no recorder
  // writes (microseconds of a million or more, a length beyond kTtyrecMostChunkBytes) or a file
  // that cannot be read. After anything but kChunk it says the same again.
  Next Read(TtyrecChunk& chunk);

  // Where the recording stopped making sense, for telling the user (after kCut or kDamaged).
  const std::string& Problem() const { return problem_; }
  // Bytes of the file taken as whole chunks so far.
  uint64_t Offset() const { return offset_; }

 private:
  // Up to `n` bytes from the file; fewer only at its end. False for a read error.
  bool Take(uint8_t* out, size_t n, size_t& got);
  Next Stop(Next why, std::string problem);

  base::UniqueFd fd_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(64 * 1024);
  size_t begin_ = 0, end_ = 0;
  uint64_t offset_ = 0;
  Next stopped_ = Next::kChunk;
  std::string problem_;
};

}  // namespace platform::serial
