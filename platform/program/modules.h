// The program's modules: the parts of a program that only some runs use, each a shared object of
// its own loaded on first use, so that a run that never uses one maps neither it nor the libraries
// it brings (the window and SDL2, TLS lines and OpenSSL). A module takes what it uses of the
// platform from the program that loads it, which exports the platform for it
// (xj_module_exports in platform/CMakeLists.txt), so that there is one of each thing.
#pragma once

#include <string>

namespace platform {

// The entry point `name` of the module in the file `file`, which is loaded on first use from the
// program's own folder, or else from the installed tree's folder for modules (XJ_MODULE_DIR,
// relative to the programs' folder), and stays loaded until exit. Nothing when the module cannot
// be loaded or has no such entry; then `why` says so, in words that end with the loader's reason.
void* ModuleEntry(const char* file, const char* name, std::string& why);
// The same, as the function of type `Entry` that the module's entry point is.
template <typename Entry>
Entry* ModuleFunction(const char* file, const char* name, std::string& why) {
  return reinterpret_cast<Entry*>(ModuleEntry(file, name, why));
}

}  // namespace platform
