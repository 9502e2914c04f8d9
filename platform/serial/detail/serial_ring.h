// The serial kit's byte ring: a fixed-size FIFO that the line fills and drains through at most two
// contiguous pieces, so one readv or writev moves everything that fits.
#pragma once

#include <sys/uio.h>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::serial {

class Ring {
 public:
  explicit Ring(size_t capacity)
      : data_(std::make_unique<uint8_t[]>(capacity)), capacity_(capacity) {}

  size_t Capacity() const { return capacity_; }
  size_t Count() const { return count_; }
  size_t Free() const { return capacity_ - count_; }
  bool Empty() const { return count_ == 0; }

  // Oldest byte first; the caller checks Empty before.
  uint8_t Pop() {
    assert(!Empty());
    const uint8_t byte = data_[head_];
    head_ = head_ + 1 == capacity_ ? 0 : head_ + 1;
    --count_;
    return byte;
  }

  // Moves up to `most` of the oldest bytes to `bytes` and returns how many that was.
  size_t Take(uint8_t* bytes, size_t most) {
    iovec pieces[2];
    const int n = UsedPieces(pieces);
    size_t taken = 0;
    for (int i = 0; i < n && taken < most; ++i) {
      const size_t part = std::min(pieces[i].iov_len, most - taken);
      const uint8_t* from = static_cast<const uint8_t*>(pieces[i].iov_base);
      std::copy(from, from + part, bytes + taken);
      taken += part;
    }
    Removed(taken);
    return taken;
  }

  // Appends as many of `bytes` as fit and returns how many that was.
  size_t Push(const uint8_t* bytes, size_t length) {
    iovec pieces[2];
    const int n = FreePieces(pieces);
    size_t stored = 0;
    for (int i = 0; i < n && stored < length; ++i) {
      const size_t part = std::min(pieces[i].iov_len, length - stored);
      std::copy(bytes + stored, bytes + stored + part, static_cast<uint8_t*>(pieces[i].iov_base));
      stored += part;
    }
    count_ += stored;
    return stored;
  }

  // The free space as up to two pieces, in the order they are filled; returns how many pieces.
  int FreePieces(iovec (&pieces)[2]) {
    const size_t tail = (head_ + count_) % capacity_;
    return Pieces(tail, Free(), pieces);
  }
  // The stored bytes as up to two pieces, oldest first; returns how many pieces.
  int UsedPieces(iovec (&pieces)[2]) { return Pieces(head_, count_, pieces); }

  // After a read into FreePieces: `n` more bytes are stored.
  void Added(size_t n) {
    assert(n <= Free());
    count_ += n;
  }
  // After a write from UsedPieces: the oldest `n` bytes are gone.
  void Removed(size_t n) {
    assert(n <= count_);
    head_ = (head_ + n) % capacity_;
    count_ -= n;
  }

 private:
  int Pieces(size_t start, size_t length, iovec (&pieces)[2]) {
    if (length == 0) return 0;
    const size_t first = std::min(length, capacity_ - start);
    pieces[0] = {data_.get() + start, first};
    if (first == length) return 1;
    pieces[1] = {data_.get(), length - first};
    return 2;
  }

  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace platform::serial
