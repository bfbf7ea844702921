// Settings of the panel installation: panel.conf in the working directory of the programs, lines
// "key=value". A missing file or key means the built-in default of that setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kPanelConfName = "panel.conf";

// The value of key (blanks around key and value dropped), read from the file at each call so that a
// changed setting holds without a restart; nullopt when the file or the key is missing. The first
// line with the key wins; lines starting with '#' are comments.
std::optional<std::string> panel_conf_value(std::string_view key);

// A whole decimal number of the setting within [lo, hi]; `fallback` when the setting is missing, is
// no number or lies outside the range.
int64_t panel_conf_number(std::string_view key, int64_t fallback, int64_t lo, int64_t hi);
