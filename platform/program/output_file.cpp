/*
 * Opens output files in two stages, so that nothing is emptied before its kind is known. The open
 * itself turns away links and readerless FIFOs; what gets through is checked on the descriptor.
 * Both paths word their refusals through KindOf and Refusal.
 */
#include "platform/program/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// An empty result means a regular file, the one kind accepted.
std::string KindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string Refusal(const std::string& kind) {
  if (kind == "a symbolic link") return "a symbolic link, which is not followed";
  return kind + ", not a regular file";
}

}  // namespace

std::string NotAFileReason(const std::string& path) {
  // lstat looks at a link itself; stat would report its target.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  const std::string kind = KindOf(info.st_mode);
  return kind.empty() ? kind : Refusal(kind);
}

base::UniqueFd OpenOutputFile(const std::string& path, OutputMode mode, std::string& why) {
  // O_NONBLOCK so that a FIFO without a reader fails at once (ENXIO) instead of waiting for one;
  // not emptied yet (O_TRUNC) until the file is known to be a regular one.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (mode == OutputMode::kAppend) flags |= O_APPEND;
  base::UniqueFd fd(::open(path.c_str(), flags, 0644));
  if (!fd.Valid()) {
    // Saved first, because the lstat in NotAFileReason may overwrite errno.
    const int error = errno;
    const std::string refusal = NotAFileReason(path);
    why = refusal.empty() ? std::strerror(error) : refusal;
    return {};
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) {
    why = std::strerror(errno);
    return {};
  }
  // Catches what opens without error, such as a FIFO that has a reader. Asking the descriptor, not
  // the path, describes the very file opened.
  if (const std::string kind = KindOf(info.st_mode); !kind.empty()) {
    why = Refusal(kind);
    return {};
  }
  if (mode == OutputMode::kEmpty && ::ftruncate(fd.Get(), 0) != 0) {
    why = std::strerror(errno);
    return {};
  }
  (void)::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace platform
