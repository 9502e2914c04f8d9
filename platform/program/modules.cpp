#include "platform/program/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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
  for (const std::string& path : {folder + "/" + file, folder + "/" XJ_MODULE_DIR "/" + file}) {
    module.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module.handle != nullptr) return module;
    // The program's own folder says most, unless the installed tree's folder has the file: then
    // what is wrong with that file does.
    const char* error = ::dlerror();
    if (module.error.empty() || ::access(path.c_str(), F_OK) == 0)
      module.error = error != nullptr ? error : "unknown reason";
  }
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
