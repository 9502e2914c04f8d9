// The layout holds: each floor of either program includes only its own folder and the floors
// below it, no floor above screen/ includes the graphics library (screen/ is the only painter of
// client mode), no two modules anywhere in the programs' code include each other, directly or
// round a circle, and only the programs' modules include the libraries that they bring. Read from
// the source tree itself.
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

// From the top down: a folder may use the folders after it, never one before it. `base` is below
// both programs.
const std::vector<std::string> kFloors = {"shell", "client", "input",  "game",     "screen",
                                          "core",  "mouse",  "images", "platform", "base"};
// qsrv's floors: the sessions, then what lasts, the connections, the engines and the rules.
const std::vector<std::string> kServerFloors = {"server",        "server/store", "server/net",
                                                "server/engine", "server/rules", "base"};
// What qsrv takes of the client: the line capacities, which both sides must agree on.
const std::set<std::string> kServerTakes = {"core/server_line"};
// The painter: the floors above it draw through it, never with the graphics library's own calls.
const std::string kPainter = "screen";
const std::string kGraphics = "platform/graphics/";
// The other programs' code, which must hold no circle either.
const std::vector<std::string> kOtherCode = {"tools"};

// A module is a header and its source: "input/pick" for input/pick.h and input/pick.cpp.
using Graph = std::map<std::string, std::set<std::string>>;

std::string ModuleOf(const std::string& path) {
  return path.substr(0, path.rfind('.'));
}

// Every module under `folder` and the project headers it includes ("folder/file.h"); with
// `system`, the system's and libraries' headers it includes (<file.h>) too, as they are written.
void Read(const fs::path& root, const std::string& folder, Graph& graph, Graph* system = nullptr) {
  static const std::regex include(R"(^\s*#\s*include\s+([<"])([^">]+)[">])");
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
      if (m[1] == "<") {
        if (system != nullptr) (*system)[module].insert(m[2].str());
        continue;
      }
      const std::string target = ModuleOf(m[2].str());
      if (target != module) used.insert(target);
    }
  }
}

Graph ReadAll(const std::vector<std::string>& folders, Graph* system = nullptr) {
  Graph graph;
  for (const std::string& folder : folders) Read(XJ_SOURCE_DIR, folder, graph, system);
  return graph;
}

// The floor a module stands on: the deepest of `floors` that holds its file, or "" for none.
std::string FloorOf(const std::string& module, const std::vector<std::string>& floors) {
  std::string best;
  for (const std::string& floor : floors) {
    if (module.starts_with(floor + "/") && floor.size() > best.size()) best = floor;
  }
  return best;
}

// The includes that break the floors: of a floor above, or of a project folder that is not a
// floor (other than those in `allowed`).
std::vector<std::string> WrongIncludes(const Graph& graph, const std::vector<std::string>& floors,
                                       const std::set<std::string>& allowed = {}) {
  std::vector<std::string> wrong;
  for (const auto& [module, used] : graph) {
    const auto floor = std::find(floors.begin(), floors.end(), FloorOf(module, floors));
    for (const std::string& target : used) {
      if (allowed.contains(target)) continue;
      // Standard and system headers have no folder of the project.
      const std::string top = target.substr(0, target.find('/'));
      const bool project =
          target.find('/') != std::string::npos && fs::is_directory(fs::path(XJ_SOURCE_DIR) / top);
      if (!project) continue;
      const auto target_floor = std::find(floors.begin(), floors.end(), FloorOf(target, floors));
      if (target_floor == floors.end())
        wrong.push_back(module + " -> " + target + " (not a floor)");
      else if (target_floor < floor)
        wrong.push_back(module + " -> " + target);
    }
  }
  return wrong;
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

// Every include of a graphics header by a module of a floor above the painter, as "module ->
// header".
std::vector<std::string> GraphicsAboveThePainter(const Graph& graph) {
  const auto painter = std::find(kFloors.begin(), kFloors.end(), kPainter);
  std::vector<std::string> wrong;
  for (const auto& [module, used] : graph) {
    // The painter itself, the floors below it and folders that are no floor may include it.
    if (std::find(kFloors.begin(), painter, FloorOf(module, kFloors)) == painter) continue;
    for (const std::string& target : used) {
      if (target.starts_with(kGraphics)) wrong.push_back(module + " -> " + target);
    }
  }
  return wrong;
}

// The programs' modules (platform/program/modules.h): code that only the runs that use it load,
// with the library it brings. A module's files are its code, given as modules or as folders
// ("folder/"); its entry is the header that both it and the loader in the program include.
struct LoadedModule {
  std::vector<std::string> code;
  std::string entry;
  std::vector<std::string> libraries;  // the library's headers, as the starts of their names
};
const std::vector<LoadedModule> kModules = {
    // The bell's tone (platform/sdl/bell_tone) is built into the window's module, but it is
    // plain code that the browser's host takes its figures from too.
    {{"platform/sdl/sdl_host", "platform/sdl/detail/", "platform/sdl/window_module"},
     "platform/sdl/window_module",
     {"SDL", "X11/"}},
    {{"platform/serial/line_tls", "base/tls"}, "platform/serial/detail/tls_module", {"openssl/"}},
    {{"platform/headless/detail/png_codec"}, "platform/headless/detail/png_module", {"png"}},
};

bool InCode(const std::string& module, const LoadedModule& loaded) {
  return std::any_of(loaded.code.begin(), loaded.code.end(), [&](const std::string& part) {
    return part.ends_with('/') ? module.starts_with(part) : module == part;
  });
}

// What breaks the modules' bounds, as "module -> header": outside a module's code, an include of
// a library that only the module may bring, or of the module's code other than its entry. Either
// would have the program link what only some of its runs need.
std::vector<std::string> ModuleBoundsBroken(const Graph& graph, const Graph& system,
                                            const std::vector<LoadedModule>& modules) {
  std::vector<std::string> wrong;
  for (const LoadedModule& loaded : modules) {
    for (const auto& [module, used] : graph) {
      if (InCode(module, loaded)) continue;
      for (const std::string& target : used) {
        if (target != loaded.entry && InCode(target, loaded))
          wrong.push_back(module + " -> " + target);
      }
      const auto headers = system.find(module);
      if (headers == system.end()) continue;
      for (const std::string& header : headers->second) {
        for (const std::string& library : loaded.libraries) {
          if (header.starts_with(library)) wrong.push_back(module + " -> <" + header + ">");
        }
      }
    }
  }
  return wrong;
}

TEST(FloorsTest, EachFloorUsesOnlyItselfAndTheFloorsBelow) {
  const Graph graph = ReadAll(kFloors);
  ASSERT_FALSE(graph.empty());
  EXPECT_TRUE(WrongIncludes(graph, kFloors).empty())
      << ::testing::PrintToString(WrongIncludes(graph, kFloors));
}

TEST(FloorsTest, EachServerFloorUsesOnlyItselfAndTheFloorsBelow) {
  const Graph graph = ReadAll({"server", "base"});
  ASSERT_FALSE(graph.empty());
  const std::vector<std::string> wrong = WrongIncludes(graph, kServerFloors, kServerTakes);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(FloorsTest, OnlyScreenPaintsClientMode) {
  const std::vector<std::string> wrong = GraphicsAboveThePainter(ReadAll(kFloors));
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(FloorsTest, OnlyTheProgramsModulesBringTheirLibraries) {
  // The programs that load modules: xjclient and picpack (the build's own tools link what they
  // like).
  std::vector<std::string> all = kFloors;
  all.push_back("tools/picpack");
  Graph system;
  const Graph graph = ReadAll(all, &system);
  // The rule has something to hold: each module's library is included by its code.
  for (const LoadedModule& loaded : kModules) {
    EXPECT_TRUE(std::any_of(system.begin(), system.end(), [&](const auto& entry) {
      return InCode(entry.first, loaded) &&
             std::any_of(entry.second.begin(), entry.second.end(), [&](const std::string& h) {
               return h.starts_with(loaded.libraries.front());
             });
    })) << loaded.entry;
  }
  const std::vector<std::string> wrong = ModuleBoundsBroken(graph, system, kModules);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

TEST(FloorsTest, NoModulesIncludeEachOtherRoundACircle) {
  std::vector<std::string> all = kFloors;
  all.insert(all.end(), kOtherCode.begin(), kOtherCode.end());
  all.push_back("server");
  const std::vector<std::string> circle = FindCircle(ReadAll(all));
  EXPECT_TRUE(circle.empty()) << ::testing::PrintToString(circle);
}

// The checks themselves find what they are for, on small made-up graphs.
TEST(FloorsTest, AnIncludeOfAFloorAboveOrOfNoFloorIsFound) {
  const std::vector<std::string> floors = {"server", "server/net", "server/rules", "base"};
  const Graph graph = {{"server/net/io_loop", {"server/server", "base/unique_fd"}},
                       {"server/rules/game", {"server/rules/position", "core/record", "vector"}},
                       {"server/server", {"server/net/io_loop", "server/rules/game"}}};
  EXPECT_EQ(WrongIncludes(graph, floors),
            (std::vector<std::string>{"server/net/io_loop -> server/server",
                                      "server/rules/game -> core/record (not a floor)"}));
  EXPECT_EQ(WrongIncludes(graph, floors, {"core/record"}),
            (std::vector<std::string>{"server/net/io_loop -> server/server"}));
}

TEST(FloorsTest, TheCircleSearchFindsOne) {
  const Graph circle = {{"a/x", {"a/y"}}, {"a/y", {"b/z"}}, {"b/z", {"a/x"}}, {"b/w", {}}};
  EXPECT_EQ(FindCircle(circle), (std::vector<std::string>{"a/x", "a/y", "b/z", "a/x"}));
  const Graph none = {{"a/x", {"a/y", "b/z"}}, {"a/y", {"b/z"}}, {"b/z", {}}};
  EXPECT_TRUE(FindCircle(none).empty());
}

// The painter rule, on a small made-up graph: a graphics header included above screen/ is found,
// in any of the upper floors; one included by screen/ or below, or a header that only begins like
// the library's folder, is not.
TEST(FloorsTest, ThePainterRuleFindsAGraphicsHeaderAboveScreen) {
  const Graph graph = {
      {"game/moves", {"screen/board_drawing", "platform/graphics/graphics"}},
      {"input/pick", {"screen/viewport", "platform/console/keyboard"}},
      {"client/client_mode", {"platform/graphics_extra/fill"}},
      {"shell/main", {"platform/graphics/graphics_modes"}},
      {"screen/panes", {"platform/graphics/graphics"}},
      {"images/load_image", {"platform/graphics/graphics"}},
      {"mouse/color_cursor", {"platform/graphics/planar"}},
      {"tools/iconpack", {"platform/graphics/graphics"}},
  };
  EXPECT_EQ(GraphicsAboveThePainter(graph),
            (std::vector<std::string>{"game/moves -> platform/graphics/graphics",
                                      "shell/main -> platform/graphics/graphics_modes"}));
  const Graph clean = {{"game/moves", {"screen/board_drawing"}},
                       {"screen/board_drawing", {"platform/graphics/graphics"}}};
  EXPECT_TRUE(GraphicsAboveThePainter(clean).empty());
}

// The modules' bounds, on a small made-up graph: the program including the module's code or its
// library is found; the loader including the entry, the module including its own code and library,
// and a header that only begins like the module's folder are not.
TEST(FloorsTest, TheModuleRuleFindsTheModulesCodeOrLibraryOutsideIt) {
  const std::vector<LoadedModule> modules = {
      {{"platform/sdl/"}, "platform/sdl/window_module", {"SDL"}}};
  const Graph graph = {
      {"shell/main", {"platform/sdl/sdl_host", "platform/machine/host"}},
      {"platform/sdl_loader", {"platform/sdl/window_module", "platform/sdlx/other"}},
      {"platform/sdl/sdl_host", {"platform/sdl/detail/map"}},
      {"platform/machine/host", {}},
  };
  const Graph system = {{"platform/machine/host", {"SDL.h", "vector"}},
                        {"platform/sdl/sdl_host", {"SDL.h"}},
                        {"platform/sdl_loader", {"dlfcn.h"}}};
  EXPECT_EQ(ModuleBoundsBroken(graph, system, modules),
            (std::vector<std::string>{"platform/machine/host -> <SDL.h>",
                                      "shell/main -> platform/sdl/sdl_host"}));
}

}  // namespace
