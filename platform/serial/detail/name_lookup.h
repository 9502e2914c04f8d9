// A server's name looked up without waiting for it: the system's resolver runs on a thread of its
// own, so that a line opened again while the program runs never holds up the loop (its keys, its
// clocks) on a name service that is slow or gone. A numeric address is read at once.
#pragma once

#include <netdb.h>

#include <memory>
#include <string>

namespace platform::serial {

// Addresses as getaddrinfo gives them, freed with freeaddrinfo.
using AddressList = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

// How a name that is not a numeric address is looked up: getaddrinfo's form, its results freed
// with freeaddrinfo. Replaceable, so that tests can stand for a name service that does not answer;
// it is called on the lookup's own thread. Returns the one in force before.
using NameResolver = int (*)(const char* host, const char* service, const addrinfo* hints,
                             addrinfo** found);
NameResolver SetNameResolver(NameResolver resolver);

// One lookup of HOST and PORT for a stream socket of any family.
class NameLookup {
 public:
  NameLookup(const std::string& host, const std::string& port);
  // A lookup still running is left to end on its own; its answer is then thrown away.
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  // Waits up to `wait_ms` (0: only looks) for the answer; true once it has come.
  bool Wait(int wait_ms);
  // Once Wait said so, the addresses; nothing, with the resolver's words in `why`, for a name
  // that was not found.
  AddressList Take(std::string& why);

 private:
  struct Answer;
  std::shared_ptr<Answer> answer_;
};

}  // namespace platform::serial
