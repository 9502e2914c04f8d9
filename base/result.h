// A value or the reason there is none: what a layer that cannot speak to anyone (the store)
// hands up to one that can, in place of printing the reason itself or filling an out-parameter.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

// Why something failed, in words for a log or a user; `disk_full` when no room was left, which
// a user is told in words of its own.
struct Error {
  std::string message;
  bool disk_full = false;
};

// Either a T or an Error. Result<> (of nothing) is a plain success or failure.
template <typename T = std::monostate>
class [[nodiscard]] Result {
 public:
  Result() requires std::is_same_v<T, std::monostate>
  = default;
  Result(T value) : held_(std::move(value)) {}      // NOLINT: a value is a success
  Result(Error error) : held_(std::move(error)) {}  // NOLINT: an error is a failure

  bool Ok() const { return held_.index() == 0; }
  explicit operator bool() const { return Ok(); }
  T& operator*() {
    assert(Ok());
    return std::get<0>(held_);
  }
  T* operator->() { return &**this; }
  const Error& Failure() const {
    assert(!Ok());
    return std::get<1>(held_);
  }

 private:
  std::variant<T, Error> held_;
};

using Status = Result<>;

}  // namespace base
