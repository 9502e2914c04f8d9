// What the server fuzz targets check of everything qsrv sends: each line, as the client cuts and
// reads it, fits the client's fields.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/server/client_reading.h"

namespace fuzz {

// Each line ends in CR LF; the prompt of verbose mode and "login: " stand at the end without one.
inline void CheckClientReadsLines(const std::string& out) {
  size_t start = 0;
  for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    if (!qsrv::ReadAsClient(out.substr(start, end - start)).fits) std::abort();
  }
}

}  // namespace fuzz
