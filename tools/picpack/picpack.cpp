// picpack: turns the ASCII-art glyph source into the piece file, showing the pieces as it goes, and
// on request writes a normalised copy of the source.
#include <cstdio>
#include <memory>

#include "platform/console/keyboard.h"
#include "platform/display.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/png_writer.h"
#include "platform/host.h"
#include "platform/program.h"
#include "tools/picpack/glyph_source.h"
#include "tools/picpack/host_choice.h"
#include "tools/picpack/options.h"
#include "tools/picpack/preview.h"

namespace {

using platform::ExitCode;
using platform::ExitStatus;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void PrintUsage() {
  std::printf("Usage: picpack src.asc dest.dat [out.asc]\n");
  std::printf("-- The first two arguments are required. \n");
  std::printf("-- The third one is optional. \n");
}

// Opens graphics mode or ends the program with the library's reason.
void InitGraph(bool wait_for_key) {
  int driver = 0;
  int mode = 0;
  const platform::GraphError result = platform::InitGraph(driver, mode);
  if (result == platform::GraphError::kOk) return;
  std::printf("Graphics error: %s\n", platform::GraphErrorMsg(result));
  std::printf("press any key to halt:");
  std::fflush(stdout);
  if (wait_for_key) platform::ReadKey();
  platform::Exit(ExitStatus::kFailure);
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetProgramName("picpack");
  const picpack::Options options = picpack::ParseOptions(argc, argv);
  if (options.args.size() < 2) {
    PrintUsage();
    // Its usage has always ended with the plain failure status, unlike xjclient's.
    return ExitCode(ExitStatus::kFailure);
  }
  const std::string& source = options.args[0];
  const std::string& data = options.args[1];
  const std::string* copy = options.args.size() > 2 ? &options.args[2] : nullptr;

  File infile(std::fopen(source.c_str(), "r"));
  if (!infile) {
    std::printf("cannot open the ascii file to read:%s \n", source.c_str());
    return ExitCode(ExitStatus::kFailure);
  }
  // Opening either output would empty the source before it is read.
  for (const std::string* output : {&data, copy}) {
    if (output != nullptr && picpack::NamesSameFile(*output, source)) {
      std::printf("refusing to write over the ascii file:%s\n", output->c_str());
      return ExitCode(ExitStatus::kFailure);
    }
  }
  File datfile(std::fopen(data.c_str(), "wb"));
  if (!datfile) {
    std::printf("cannot open data file to write:%s\n", data.c_str());
    return ExitCode(ExitStatus::kFailure);
  }
  if (copy != nullptr) {
    if (File outfile{std::fopen(copy->c_str(), "w")}) {
      picpack::convert(infile.get(), outfile.get());
      outfile.reset();
      infile.reset(std::fopen(source.c_str(), "r"));
    }
  }

  const bool interactive = picpack::InstallPreviewHost(options.headless, options.scale);
  const bool wait_for_key = interactive && !options.no_wait;
  InitGraph(wait_for_key);
  picpack::DrawPieces(infile.get());
  infile.reset();
  picpack::WriteRecords(datfile.get());
  datfile.reset();
  picpack::DrawQuitPrompt();
  if (options.png) {
    std::string error;
    if (!platform::WritePng(*options.png, platform::ComposeFrame(false), &error)) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", platform::ProgramName().c_str(),
                   options.png->c_str(), error.c_str());
    }
  }
  if (wait_for_key) platform::ReadKey();
  platform::CloseGraph();
  return ExitCode(ExitStatus::kOk);
}
