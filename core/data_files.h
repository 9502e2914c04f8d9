// Where client mode's data files (the piece images and the mark) are found: the current folder
// first, as the client has always read them, then the program's own folder, then the installed data
// folder beside it (../share/xjclient), so that a client started from anywhere finds them.
#pragma once

#include <string>
#include <vector>

namespace data_files {

constexpr const char* kPieceFile = "tradchar.dat";
constexpr const char* kMarkFile = "box.dat";

// The folders looked in, in order, for a program at `program_path`.
std::vector<std::string> SearchFolders(const std::string& program_path);

// The first folder that holds both files; or, when none does, an empty folder and the message that
// names the file missing and where it was looked for.
struct Search {
  std::string folder;
  std::string message;
};
Search Find(const std::string& program_path);

// The path of this program, as the system knows it.
std::string ThisProgram();

// The folder found for this run, which client mode's entry reads its files from; until one is
// remembered, the current folder.
void RememberFolder(std::string folder);
// `file` in that folder: its bare name for the current folder.
std::string PathOf(const char* file);

}  // namespace data_files
