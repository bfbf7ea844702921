/*
 * Holds the include lines of the sources under gui/ against a table of floors and returns each
 * breach as a line of text. The table is read first, because an empty one ends the check with a
 * single breach. Unlisted top-level folders are reported next, then the files are scanned line by
 * line, and both the file and its include target are reduced to a folder whose floors are
 * compared. Nothing is preprocessed, so an include in an inactive #if branch counts too.
 */
#include "tests/gui_floors/floor_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace floors {

namespace {

// The folder of a path under gui/: its first part, or "." for a file of gui/ itself.
std::string folderOf(const std::string& guiPath) {
  // The path must start with "gui/". "gui/base/VMsg.h" gives "base" and "gui/main.cpp" gives ".".
  const std::string rest = guiPath.substr(4);  // behind "gui/"
  const size_t slash = rest.find('/');
  return slash == std::string::npos ? "." : rest.substr(0, slash);
}

std::string floorText(const std::map<std::string, int>& table, const std::string& folder) {
  const auto it = table.find(folder);
  return it == table.end() ? "no floor" : "floor " + std::to_string(it->second);
}

bool isSource(const fs::path& p) { return p.extension() == ".h" || p.extension() == ".cpp"; }

}  // namespace

std::map<std::string, int> readTable(const std::string& tableFile) {
  std::map<std::string, int> table;
  std::ifstream in(tableFile);
  std::string line;
  const std::regex row(R"(^\s*(\d+)\s+(.+)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;  // comments and blank lines
    const int floor = std::stoi(m[1]);
    std::istringstream folders(m[2]);
    // One row may name several folders, as in "2 graphics media". A folder named twice keeps its
    // last floor.
    for (std::string f; folders >> f;) table[f] = floor;
  }
  return table;
}

std::vector<std::string> check(const std::string& root) {
  std::vector<std::string> breaches;
  const fs::path gui = fs::path(root) / "gui";
  const std::map<std::string, int> table = readTable((gui / "floors.txt").string());
  if (table.empty()) return {"gui/floors.txt: no floors"};

  // Only the top level is looked at, since a nested folder counts as part of the folder above it.
  for (const fs::directory_entry& e : fs::directory_iterator(gui))
    if (e.is_directory() && !table.contains(e.path().filename().string()))
      breaches.push_back("gui/" + e.path().filename().string() + "/: a folder on no floor");

  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(gui))
    if (e.is_regular_file() && isSource(e.path())) files.push_back(e.path());
  // Directory iteration has no fixed order, so sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());

  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  for (const fs::path& file : files) {
    const std::string rel = fs::relative(file, root).generic_string();
    const std::string from = folderOf(rel);
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[2];
      const std::string where = rel + ":" + std::to_string(n) + ": ";
      if (target.rfind("gui/", 0) != 0) {
        // A quoted name that the compiler finds beside the file is a gui header all the same.
        if (m[1] == "\"" && fs::exists(file.parent_path() / target))
          breaches.push_back(where + "includes " + target + " by a path relative to the file");
        continue;
      }
      const std::string to = folderOf(target);
      // This comes before the table lookup, so a folder on no floor may still include its own
      // headers.
      if (to == from) continue;
      const auto a = table.find(from), b = table.find(to);
      // Equal floors fail as well. As each step must lead strictly down, folders cannot include
      // each other in a circle.
      if (a == table.end() || b == table.end() || b->second >= a->second)
        breaches.push_back(where + from + " (" + floorText(table, from) + ") includes " + target + " of " +
                           to + " (" + floorText(table, to) + ")");
    }
  }
  return breaches;
}

}  // namespace floors
