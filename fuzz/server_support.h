// What the server fuzz targets share: one engine for the whole run, and the check of everything
// qsrv sends, that each line, as the client cuts and reads it, fits the client's fields.
#pragma once

#include <cstdlib>
#include <string>
#include <thread>

#include "core/server_line.h"
#include "server/engine/engine_service.h"

namespace fuzz {

// One worker for the run: a pool started and joined for every input would cost more than the
// input. With the instant engine (instant_engine.cpp) a search is done as soon as it is taken.
inline qsrv::EngineService& SharedEngine() {
  static qsrv::EngineService engine([] {}, qsrv::EngineSettings{.threads = 1});
  return engine;
}

// Waits until every search asked for is done. Afterwards: the results and the starts are
// dropped, so that the next input's server, whose tickets count from the start again, meets
// none of them.
inline void SettleEngine(qsrv::EngineService& engine) {
  while (engine.Running() > 0) std::this_thread::yield();
}
inline void ClearEngine(qsrv::EngineService& engine) {
  SettleEngine(engine);
  engine.TakeResults();
  engine.TakeStarted();
}

// Each line ends in CR LF; the prompt of verbose mode and "login: " stand at the end without one.
inline void CheckClientReadsLines(const std::string& out) {
  size_t start = 0;
  for (size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = out.substr(start, end - start);
    if (!KeptWhole(ReadServerLine(line.c_str()), line.size())) std::abort();
  }
}

}  // namespace fuzz
