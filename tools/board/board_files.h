// File helpers shared by the board tool's sources.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace board_tool {

// The web view's page (tools/webview/index.html), written to home/index.html of every new board.
extern const char* const kWebPage;

}  // namespace board_tool

namespace board_tool::detail {

// Writes `bytes` to `path` (created or truncated, then padded with zeros to `size` when larger).
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t size, int mode,
               std::string* error);
bool writeText(const std::string& path, const std::string& text, std::string* error);
std::optional<std::vector<uint8_t>> readFile(const std::string& path, size_t limit);

// key=value lines of a board.conf.
std::map<std::string, std::string> readConf(const std::string& path);

void setError(std::string* error, const std::string& text);
std::string sysError(const std::string& what, const std::string& path);

}  // namespace board_tool::detail
