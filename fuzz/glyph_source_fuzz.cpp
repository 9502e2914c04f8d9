// libFuzzer target: any bytes as picpack's glyph source, through the normalised copy and the
// drawing and capture of the fourteen pieces; every record must come out 706 bytes whatever the
// source held.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/headless_graphics.h"
#include "images/image_record.h"
#include "platform/graphics/graphics.h"
#include "tools/picpack/glyph_source.h"
#include "tools/picpack/preview.h"

namespace {

struct Memory {
  char* data = nullptr;
  size_t size = 0;
  ~Memory() { std::free(data); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnsureHeadlessGraphics();
  std::string source(reinterpret_cast<const char*>(data), size);
  for (bool draw : {false, true}) {
    std::FILE* in = fmemopen(source.data(), source.size(), "r");
    if (in == nullptr) return 0;  // fmemopen refuses an empty buffer
    Memory out;
    std::FILE* sink = open_memstream(&out.data, &out.size);
    if (draw) {
      picpack::DrawPieces(in);
      picpack::WriteRecords(sink);
    } else {
      picpack::convert(in, sink);
    }
    std::fclose(sink);
    std::fclose(in);
    const size_t expected = draw ? images::kPieceRecords * images::kPieceRecordBytes
                                 : picpack::kBlocks * (picpack::kRowsPerBlock * 25 + 1);
    if (out.size != expected) std::abort();
  }
  return 0;
}
