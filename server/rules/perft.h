// Counting the legal move paths of a given length from a position, the standard check that
// move generation agrees with published figures.
#pragma once

#include <cstdint>

#include "server/rules/position.h"

namespace qsrv {

uint64_t Perft(Position& pos, int depth);

}  // namespace qsrv
