/*
 * Closes the stream in pfile, picks a name by the run mode and opens it. pfile and HmiFile are
 * emptied first and set together at the end, so a failed call leaves no stale project behind.
 */
#include "gui/screen/VPrjFile.h"

#include "gui/base/VGlobInfo.h"
#include "gui/base/VHmiFile.h"
#include "gui/base/VSysMsg.h"
#include "gui/registers/VLwObj.h"
#include "gui/services/VHmiFileOpen.h"
#include "shared/idmap.h"

std::optional<std::string> getSetupHmiFilename() {
  std::optional<idmap::IdmapReader> r = idmap::OpenIdmap();
  if (!r) return std::nullopt;
  std::string name;
  if (!idmap::FindModelEntry(*r, panelModel(), &name)) return std::nullopt;
  // Cut before the check, so the name tested is exactly the one returned.
  if (name.size() > idmap::kSetupNameMax) name.resize(idmap::kSetupNameMax);
  // The list is downloaded data: only a name of the working directory is taken.
  if (!idmap::IsBareSetupName(name)) return std::nullopt;
  return name;
}

int openHmiProject() {
  if (pfile != nullptr) std::fclose(pfile);
  pfile = nullptr;
  HmiFile.clear();
  std::string name;
  std::FILE* f = nullptr;
  if (VLwObj::mode.load() == 1) {
    // The default name stands in for a missing entry, not for a listed file that fails to open.
    name = getSetupHmiFilename().value_or(idmap::kSetupProjectName);
    f = openProjectStream(name.c_str());
  } else {
    f = OpenHmiFile(&name);
    if (f == nullptr) {
      name = kHmiFileName;
      f = openProjectStream(name.c_str());
    }
  }
  if (f == nullptr) {
    VSysMsg::trigErrorInfo(0);
    return 0;
  }
  pfile = f;
  HmiFile = name;
  return 1;
}
