// Files the program writes what it keeps (a recording of the line, a log of games), opened so that
// opening never blocks and never writes through a link: only a regular file is taken, and a file
// too large for the file-size limit fails its writes (EFBIG) instead of ending the program.
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace platform {

enum class OutputMode {
  kEmpty,   // created, or emptied
  kAppend,  // created, or written after what it holds
};

// Opens `path` for writing, close-on-exec and blocking as a file is. Refused, with the reason in
// `why` and an invalid descriptor, when the last part of `path` is a symbolic link (not followed,
// O_NOFOLLOW), when it is not a regular file (a FIFO, which would hang the program until a reader
// came, a device, a socket, a folder), or when it cannot be opened. `why` is the reason alone, to
// follow the file's name: "a FIFO, not a regular file", "a symbolic link, which is not followed",
// "Permission denied".
base::UniqueFd OpenOutputFile(const std::string& path, OutputMode mode, std::string& why);

// Why OpenOutputFile would refuse what `path` names, without opening it, in the words of `why`
// ("a FIFO, not a regular file"); empty for a regular file or none.
std::string NotAFileReason(const std::string& path);

}  // namespace platform
