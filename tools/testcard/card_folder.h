// A folder of a card's own in the board's working folder, for the project and font files the card
// writes; removed with the object.
#pragma once

#include <string>

namespace testcard {

class CardFolder {
 public:
  // "<work>/<name>.XXXXXX", the board's working folder made first when missing.
  explicit CardFolder(const std::string& name);
  ~CardFolder();
  CardFolder(const CardFolder&) = delete;
  CardFolder& operator=(const CardFolder&) = delete;

  // false with the reason in *error when the folder could not be made.
  bool made(std::string* error) const;
  const std::string& path() const { return path_; }

 private:
  std::string work_;
  std::string path_;  // empty when not made
};

}  // namespace testcard
