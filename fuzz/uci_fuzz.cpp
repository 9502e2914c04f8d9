// qsrv --uci's reading of UCI commands: any bytes never crash it, each "go" is answered with one
// bestmove, a move or "(none)", and it ends at "quit" or the end of its input. The search is the
// instant stand-in, so that a run is quick and the same every time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "server/engine/uci_engine.h"
#include "server/engine/uci_serve.h"

namespace {

std::string ReadAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  base::UniqueFd in(::memfd_create("uci-in", MFD_CLOEXEC));
  base::UniqueFd out(::memfd_create("uci-out", MFD_CLOEXEC));
  if (!in.Valid() || !out.Valid()) return 0;
  if (::write(in.Get(), data, size) != static_cast<ssize_t>(size)) return 0;
  ::lseek(in.Get(), 0, SEEK_SET);
  if (!qsrv::ServeUci(in.Get(), out.Get(), qsrv::RepetitionRule::kAsian, "qsrv")) std::abort();
  const std::string answers = ReadAll(out.Get());
  for (size_t at = 0; (at = answers.find("bestmove ", at)) != std::string::npos;) {
    at += 9;
    const std::string_view move = std::string_view(answers).substr(at, answers.find('\n', at) - at);
    if (move != "(none)" && !qsrv::ParseUciMove(move)) std::abort();
  }
  return 0;
}
