// The piece and mark images of client mode: the tables `piece_image` (side, then Token) and
// `box_image`, filled by LoadImage from the piece file and "box.dat" at each entry into client mode
// and released when it ends. The records go unchanged to PutImage: pieces in the OR mode, the mark
// in XOR.
#pragma once

#include <cstdint>
#include <memory>

#include "images/image_record.h"

namespace images {

// One record's block, owned by client mode while it runs.
using ImageBlock = std::unique_ptr<uint8_t[]>;

// Side 0 holds records 0 to 6 of the piece file (red), side 1 records 7 to 13 (black).
extern ImageBlock piece_image[kSides][kPiecesPerSide];
extern ImageBlock box_image;

// Reads `filename` (14 records of 706 bytes), then "box.dat" (one of 686 bytes) from the same
// folder: the current directory for a bare name. Every failure ends the program with status 1: a
// file that cannot be opened or read closes graphics and reports the system's reason ("Error: ..."
// on standard error, after "<file> :" on standard output for the piece file only); a file that ends
// inside a record closes graphics and says which file and record; a block that cannot be had prints
// "not enough heap space". Bytes past the last record are never read.
void LoadImage(const char* filename);

// Frees all fifteen blocks; the tables hold null afterwards.
void ReleaseImages();

}  // namespace images
