// picpack: turns the ASCII-art glyph source into the piece file, showing the pieces as it goes, and
// on request writes a normalised copy of the source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/png_writer.h"
#include "platform/machine/display.h"
#include "platform/machine/host.h"
#include "platform/program/program.h"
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

// A folder, or any source whose bytes cannot be read, opens as a file but has nothing to give: it
// is refused as a source that cannot be opened, before any output is made.
bool Readable(std::FILE* file) {
  const int first = std::getc(file);
  if (first == EOF) return !std::ferror(file);
  std::ungetc(first, file);
  return true;
}

// Closes an output: 0 when every byte written to it reached the file, else the error number. A full
// disk or a lost device often shows only here, long after the writes themselves returned.
int Close(File& file) {
  errno = 0;
  const bool written = std::ferror(file.get()) == 0;
  const bool closed = std::fclose(file.release()) == 0;
  if (written && closed) return 0;
  return errno != 0 ? errno : EIO;
}

int CannotWrite(const char* what, const std::string& name, int error) {
  std::printf("cannot write %s:%s (%s)\n", what, name.c_str(), std::strerror(error));
  return ExitCode(ExitStatus::kFailure);
}

int CannotRead(const std::string& source) {
  std::printf("cannot open the ascii file to read:%s \n", source.c_str());
  return ExitCode(ExitStatus::kFailure);
}

// An output that would destroy a file the run reads or writes before it: opening an output empties
// it, and the preview is written last, over whatever has its name.
struct Guard {
  const std::string* output;
  const std::string* kept;
  const char* what;
};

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
  const auto parsed = picpack::ParseOptions(argc, argv);
  if (const auto* early = std::get_if<picpack::EarlyExit>(&parsed)) {
    std::fputs(early->text.c_str(), early->status == ExitStatus::kOk ? stdout : stderr);
    return ExitCode(early->status);
  }
  const picpack::Options& options = std::get<picpack::Options>(parsed);
  if (options.args.size() < 2) {
    std::fputs(picpack::kUsage, stdout);
    // Its usage has always ended with the plain failure status, unlike xjclient's.
    return ExitCode(ExitStatus::kFailure);
  }
  const std::string& source = options.args[0];
  const std::string& data = options.args[1];
  const std::string* copy = options.args.size() > 2 ? &options.args[2] : nullptr;
  const std::string* png = options.png ? &*options.png : nullptr;

  File infile(std::fopen(source.c_str(), "r"));
  if (!infile || !Readable(infile.get())) return CannotRead(source);
  const Guard guards[] = {
      {&data, &source, "the ascii file"}, {copy, &source, "the ascii file"},
      {copy, &data, "the data file"},     {png, &source, "the ascii file"},
      {png, &data, "the data file"},      {png, copy, "the copy"},
  };
  for (const Guard& guard : guards) {
    if (guard.output != nullptr && guard.kept != nullptr &&
        picpack::NamesSameFile(*guard.output, *guard.kept)) {
      std::printf("refusing to write over %s:%s\n", guard.what, guard.output->c_str());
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
      if (const int error = Close(outfile)) return CannotWrite("the copy", *copy, error);
      if (std::ferror(infile.get())) return CannotRead(source);
      infile.reset(std::fopen(source.c_str(), "r"));
      if (!infile) return CannotRead(source);
    }
  }

  const bool interactive = picpack::InstallPreviewHost(options.headless, options.scale);
  const bool wait_for_key = interactive && !options.no_wait;
  InitGraph(wait_for_key);
  picpack::DrawPieces(infile.get());
  if (std::ferror(infile.get())) {
    platform::CloseGraph();
    return CannotRead(source);
  }
  infile.reset();
  picpack::WriteRecords(datfile.get());
  if (const int error = Close(datfile)) {
    platform::CloseGraph();
    return CannotWrite("data file", data, error);
  }
  picpack::DrawQuitPrompt();
  bool complete = true;
  if (png != nullptr) {
    std::string error;
    if (!platform::WritePng(*png, platform::ComposeFrame(false), &error)) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", platform::ProgramName().c_str(),
                   png->c_str(), error.c_str());
      complete = false;
    }
  }
  if (wait_for_key) platform::ReadKey();
  platform::CloseGraph();
  return ExitCode(complete ? ExitStatus::kOk : ExitStatus::kFailure);
}
