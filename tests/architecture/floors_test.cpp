// The layout holds: each floor of the program includes only its own folder and the floors below
// it, and no two modules anywhere in the programs' code include each other, directly or round a
// circle. Read from the source tree itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// From the top down: a folder may use the folders after it, never one before it.
const std::vector<std::string> kFloors = {"shell", "client", "input",  "game",    "screen",
                                          "core",  "mouse",  "images", "platform"};
// The other programs' code, which must hold no circle either.
const std::vector<std::string> kOtherCode = {"tools", "server"};

// A module is a header and its source: "input/pick" for input/pick.h and input/pick.cpp.
using Graph = std::map<std::string, std::set<std::string>>;

std::string ModuleOf(const std::string& path) {
  return path.substr(0, path.rfind('.'));
}

// Every module under `folder` and the project headers it includes ("folder/file.h").
void Read(const fs::path& root, const std::string& folder, Graph& graph) {
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string path = fs::relative(entry.path(), root).generic_string();
    const std::string module = ModuleOf(path);
    std::set<std::string>& used = graph[module];
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = ModuleOf(m[1].str());
      if (target != module) used.insert(target);
    }
  }
}

Graph ReadAll(const std::vector<std::string>& folders) {
  Graph graph;
  for (const std::string& folder : folders) Read(XJ_SOURCE_DIR, folder, graph);
  return graph;
}

std::string FolderOf(const std::string& module) {
  return module.substr(0, module.find('/'));
}

// The first circle found, as the modules round it; empty when there is none.
std::vector<std::string> FindCircle(const Graph& graph) {
  enum class Mark { kNone, kOnPath, kDone };
  std::map<std::string, Mark> marks;
  std::vector<std::string> path, circle;
  auto visit = [&](auto&& self, const std::string& module) -> bool {
    marks[module] = Mark::kOnPath;
    path.push_back(module);
    const auto it = graph.find(module);
    if (it != graph.end()) {
      for (const std::string& next : it->second) {
        if (!graph.contains(next)) continue;  // a header of a library outside the code read
        if (marks[next] == Mark::kOnPath) {
          circle.assign(std::find(path.begin(), path.end(), next), path.end());
          circle.push_back(next);
          return true;
        }
        if (marks[next] == Mark::kNone && self(self, next)) return true;
      }
    }
    path.pop_back();
    marks[module] = Mark::kDone;
    return false;
  };
  for (const auto& [module, used] : graph) {
    if (marks[module] == Mark::kNone && visit(visit, module)) return circle;
  }
  return {};
}

TEST(FloorsTest, EachFloorUsesOnlyItselfAndTheFloorsBelow) {
  const Graph graph = ReadAll(kFloors);
  ASSERT_FALSE(graph.empty());
  std::vector<std::string> wrong;
  for (const auto& [module, used] : graph) {
    const auto floor = std::find(kFloors.begin(), kFloors.end(), FolderOf(module));
    for (const std::string& target : used) {
      // Standard and system headers have no folder of the project.
      const std::string folder = FolderOf(target);
      const auto target_floor = std::find(kFloors.begin(), kFloors.end(), folder);
      const bool project =
          target_floor != kFloors.end() || fs::is_directory(fs::path(XJ_SOURCE_DIR) / folder);
      if (project && target_floor < floor) wrong.push_back(module + " -> " + target);
      if (project && target_floor == kFloors.end() && target.find('/') != std::string::npos)
        wrong.push_back(module + " -> " + target + " (not a floor)");
    }
  }
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(FloorsTest, NoModulesIncludeEachOtherRoundACircle) {
  std::vector<std::string> all = kFloors;
  all.insert(all.end(), kOtherCode.begin(), kOtherCode.end());
  const std::vector<std::string> circle = FindCircle(ReadAll(all));
  EXPECT_TRUE(circle.empty()) << ::testing::PrintToString(circle);
}

// The check itself finds what it is for, on a small made-up graph.
TEST(FloorsTest, TheCircleSearchFindsOne) {
  const Graph circle = {{"a/x", {"a/y"}}, {"a/y", {"b/z"}}, {"b/z", {"a/x"}}, {"b/w", {}}};
  EXPECT_EQ(FindCircle(circle), (std::vector<std::string>{"a/x", "a/y", "b/z", "a/x"}));
  const Graph none = {{"a/x", {"a/y", "b/z"}}, {"a/y", {"b/z"}}, {"b/z", {}}};
  EXPECT_TRUE(FindCircle(none).empty());
}

}  // namespace
