#include "platform/serial/detail/name_lookup.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::serial {

namespace {

std::atomic<NameResolver> resolver{&::getaddrinfo};

addrinfo StreamHints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

}  // namespace

// What the lookup's thread hands over; shared, as the thread may outlive the lookup.
struct NameLookup::Answer {
  std::mutex mutex;
  std::condition_variable came;
  bool done = false;
  int rc = 0;
  addrinfo* found = nullptr;

  void Give(int result, addrinfo* addresses) {
    {
      const std::lock_guard lock(mutex);
      rc = result;
      found = addresses;
      done = true;
    }
    came.notify_all();
  }
  ~Answer() {
    if (found != nullptr) ::freeaddrinfo(found);
  }
};

NameResolver SetNameResolver(NameResolver replacement) {
  return resolver.exchange(replacement);
}

NameLookup::NameLookup(const std::string& host, const std::string& port)
    : answer_(std::make_shared<Answer>()) {
  addrinfo* found = nullptr;
  addrinfo hints = StreamHints(AI_NUMERICHOST);
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != EAI_NONAME) {
    answer_->Give(rc, rc == 0 ? found : nullptr);
    return;
  }
  const NameResolver resolve = resolver.load();
  auto look_up = [answer = answer_, host, port, resolve] {
    const addrinfo name_hints = StreamHints(0);
    addrinfo* addresses = nullptr;
    const int rc = resolve(host.c_str(), port.c_str(), &name_hints, &addresses);
    answer->Give(rc, rc == 0 ? addresses : nullptr);
  };
#ifdef __EMSCRIPTEN__
  // A page has no threads to spare, and its lookups are the browser's stand-ins, which take no
  // time.
  look_up();
#else
  try {
    std::thread(look_up).detach();
  } catch (const std::system_error&) {
    look_up();  // no thread to be had: the lookup waits, as it always did
  }
#endif
}

NameLookup::~NameLookup() = default;

bool NameLookup::Wait(int wait_ms) {
  std::unique_lock lock(answer_->mutex);
  return answer_->came.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                [this] { return answer_->done; });
}

AddressList NameLookup::Take(std::string& why) {
  const std::lock_guard lock(answer_->mutex);
  AddressList addresses(answer_->found, ::freeaddrinfo);
  answer_->found = nullptr;
  if (!addresses) why = ::gai_strerror(answer_->rc);
  return addresses;
}

}  // namespace platform::serial
