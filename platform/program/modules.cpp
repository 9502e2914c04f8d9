#include "platform/program/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace platform {

namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string self(path, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/'));
}

struct Module {
  void* handle = nullptr;
  std::string error;
};

Module Load(const std::string& file) {
  Module module;
  const std::string folder = ProgramFolder();
  const std::string tree_folder =
      std::filesystem::path(folder + "/" XJ_MODULE_DIR).lexically_normal().string();
  bool seen = false;
  for (const std::string& place : {folder, tree_folder}) {
    const std::string path = place + "/" + file;
    module.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle != nullptr) return module;
    const char* error = ::dlerror();
    // The first file there is says what is wrong with it; with none, the first place does.
    const bool there = ::access(path.c_str(), F_OK) == 0;
    if (module.error.empty() || (there && !seen)) module.error = error ? error : "unknown reason";
    seen = seen || there;
  }
  if (!seen) module.error += " (nor is it in " + tree_folder + ")";
  return module;
}

}  // namespace

void* ModuleEntry(const char* file, const char* name, std::string& why) {
  // A module is tried once: a run that could not load it is not slowed by trying again.
  static std::map<std::string, Module> loaded;
  auto found = loaded.find(file);
  if (found == loaded.end()) found = loaded.emplace(file, Load(file)).first;
  const Module& module = found->second;
  if (module.handle == nullptr) {
    why = std::string(file) + ", which could not be loaded: " + module.error;
    return nullptr;
  }
  void* entry = ::dlsym(module.handle, name);
  if (entry == nullptr) why = std::string(file) + ", which has no " + name;
  return entry;
}

}  // namespace platform
