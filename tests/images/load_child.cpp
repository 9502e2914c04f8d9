/*
 * Sets up output and graphics, then lets LoadImage end the process or exits with 0 itself; a setup
 * step that fails aborts instead, so it cannot pass for an exit status the parent expects.
 */
#include "tests/images/load_child.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "images/load_image.h"
#include "platform/graphics/graphics.h"
#include "platform/headless/headless_host.h"
#include "platform/machine/host.h"

namespace images::testing {

namespace {

void NoteGraphicsAtExit() {
  if (std::FILE* note = std::fopen("graphics.txt", "w")) {
    std::fputs(platform::GraphicsOpen() ? "open" : "closed", note);
    std::fclose(note);
  }
}

}  // namespace

void LoadInGraphics(const char* filename, OutputStreams streams) {
  if (std::freopen("stdout.txt", "w", stdout) == nullptr) std::abort();
  // One open file description for both, so neither overwrites what the other wrote.
  if (streams == OutputStreams::kShared && dup2(fileno(stdout), STDERR_FILENO) < 0) std::abort();
  platform::InstallHost(std::make_unique<platform::HeadlessHost>());
  int driver = 0;
  int mode = 0;
  if (platform::InitGraph(driver, mode) != platform::GraphError::kOk) std::abort();
  // Registered before the load because LoadImage may end the program itself; an exit from there
  // runs the handler just as the one below does.
  std::atexit(NoteGraphicsAtExit);
  LoadImage(filename);
  std::exit(0);
}

}  // namespace images::testing
