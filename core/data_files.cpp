/*
 * Finds the folder holding both data files and builds paths into it. Find walks the list from
 * SearchFolders and returns the first match or a message; the folder given to RememberFolder is
 * what PathOf then prefixes to file names.
 */
#include "core/data_files.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <system_error>

namespace data_files {

namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::string& Remembered() {
  static std::string folder;
  return folder;
}

}  // namespace

// For "/opt/x/bin/prog" the list is ".", "/opt/x/bin" and "/opt/x/share/xjclient"; a path without
// a directory part leaves only ".".
std::vector<std::string> SearchFolders(const std::string& program_path) {
  std::vector<std::string> folders = {"."};
  const fs::path beside = fs::path(program_path).parent_path();
  if (!beside.empty()) {
    folders.push_back(beside.string());
    folders.push_back((beside.parent_path() / "share" / "xjclient").string());
  }
  return folders;
}

Search Find(const std::string& program_path) {
  const std::vector<std::string> folders = SearchFolders(program_path);
  const char* missing = kPieceFile;
  for (const std::string& folder : folders) {
    const bool pieces = IsFile(fs::path(folder) / kPieceFile);
    if (pieces && IsFile(fs::path(folder) / kMarkFile)) return {folder, ""};
    // One folder with the pieces but no mark makes the message name the mark file, even if later
    // folders hold neither.
    if (pieces) missing = kMarkFile;
  }
  std::string looked;
  for (const std::string& folder : folders) looked += (looked.empty() ? "" : ", ") + folder;
  return {"", std::string("cannot find ") + missing + " (looked in " + looked + ")"};
}

std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating zero, so its count sets the length; a failure gives an empty
  // path.
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

void RememberFolder(std::string folder) {
  Remembered() = std::move(folder);
}

std::string PathOf(const char* file) {
  const std::string& folder = Remembered();
  return folder.empty() || folder == "." ? std::string(file) : (fs::path(folder) / file).string();
}

}  // namespace data_files
