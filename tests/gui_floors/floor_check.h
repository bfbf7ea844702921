// The layering check of gui: every #include under gui/ against the floor table gui/floors.txt. A file
// may include headers of its own folder and of folders on lower floors; anything else is a breach.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace floors {

// The table: folder under gui/ ("." for gui/ itself) -> floor. Empty when the table cannot be read.
std::map<std::string, int> readTable(const std::string& tableFile);

// The breaches of the tree at root (the folder that holds gui/), one line each:
// "gui/base/VMsg.h:10: base (floor 1) includes gui/screen/VWindow.h of screen (floor 10)". Also a
// folder under gui/ that the table does not name, a table that cannot be read, and a gui header
// included by a path relative to the including file (which would escape the check).
std::vector<std::string> check(const std::string& root);

}  // namespace floors
