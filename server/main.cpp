#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server/perft.h"

int main(int argc, char** argv) {
  int depth = std::atoi(argv[2]);
  auto pos = qsrv::Position::Initial();
  if (argc > 4) pos = *qsrv::Position::FromFen(argv[4]);
  auto t0 = std::chrono::steady_clock::now();
  std::printf("%llu\n", (unsigned long long)qsrv::Perft(pos, depth));
  auto t1 = std::chrono::steady_clock::now();
  std::fprintf(stderr, "%.2f s\n", std::chrono::duration<double>(t1 - t0).count());
  (void)argc;
}
