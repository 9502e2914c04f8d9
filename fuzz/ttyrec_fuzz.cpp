// libFuzzer target: any bytes as a recording played back with replay:. The reader takes whole
// chunks only, each as long as its header says, and ends with one verdict: a clean end exactly at
// the end of the file, or a cut or damaged chunk after the last whole one, said with a reason.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/serial/detail/ttyrec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::serial::TtyrecReader;
  base::UniqueFd fd(::memfd_create("recording", MFD_CLOEXEC));
  if (!fd.Valid() || ::write(fd.Get(), data, size) != ssize_t(size) ||
      ::lseek(fd.Get(), 0, SEEK_SET) != 0)
    return 0;
  TtyrecReader reader(std::move(fd));
  platform::serial::TtyrecChunk chunk;
  uint64_t taken = 0;
  TtyrecReader::Next next;
  while ((next = reader.Read(chunk)) == TtyrecReader::Next::kChunk) {
    taken += platform::serial::kTtyrecHeaderBytes + chunk.bytes.size();
    if (chunk.bytes.size() > platform::serial::kTtyrecMostChunkBytes) std::abort();
    if (reader.Offset() != taken || taken > size) std::abort();
  }
  if (next == TtyrecReader::Next::kEnd && (taken != size || !reader.Problem().empty()))
    std::abort();
  if (next != TtyrecReader::Next::kEnd && (taken >= size || reader.Problem().empty())) std::abort();
  if (reader.Read(chunk) != next) std::abort();  // the verdict stands
  return 0;
}
