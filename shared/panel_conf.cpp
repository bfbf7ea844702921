/*
 * Looks up one setting by scanning the file from its top to the first match. panel_conf_number
 * builds on panel_conf_value and answers with the fallback unless the whole text is a number in
 * range. No state is kept between calls.
 */
#include "shared/panel_conf.h"

#include <charconv>
#include <fstream>

namespace {

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> panel_conf_value(std::string_view key) {
  std::ifstream in(kPanelConfName);
  if (!in) return std::nullopt;
  // Lines of a settings file are short; a longer one is no setting of ours.
  constexpr size_t kMaxLine = 4096;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > kMaxLine) continue;
    const std::string_view l = trim(line);
    if (l.empty() || l[0] == '#') continue;
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos || trim(l.substr(0, eq)) != key) continue;
    // The first "=" splits, so "a=b=c" gives "b=c"; an empty value also ends the search.
    return std::string(trim(l.substr(eq + 1)));
  }
  return std::nullopt;
}

int64_t panel_conf_number(std::string_view key, int64_t fallback, int64_t lo, int64_t hi) {
  const std::optional<std::string> v = panel_conf_value(key);
  if (!v || v->empty()) return fallback;
  int64_t n = 0;
  const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
  // "12x" parses as 12 without an error; the end check is what rejects it.
  if (r.ec != std::errc() || r.ptr != v->data() + v->size() || n < lo || n > hi) return fallback;
  return n;
}
