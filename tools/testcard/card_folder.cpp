/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction;
 * an empty path_ marks failure.
 */
#include "tools/testcard/card_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/board.h"

namespace testcard {

CardFolder::CardFolder(const std::string& name) : work_(board::path("/work")) {
  std::string dir = work_ + "/" + name + ".XXXXXX";
  std::error_code ec;
  std::filesystem::create_directories(work_, ec);
  // mkdtemp replaces the six X in dir itself, so path_ takes the final name.
  if (::mkdtemp(dir.data()) != nullptr) path_ = dir;
}

CardFolder::~CardFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool CardFolder::made(std::string* error) const {
  if (!path_.empty()) return true;
  if (error) *error = "cannot make a folder in " + work_;
  return false;
}

}  // namespace testcard
