// Which project file gui runs: in setup mode the setup project that `idmap` names for this panel
// model (else "setup.hmi"), in every other mode the normal project on the medium of LW 10255 (else
// in the working directory).
#pragma once

#include <optional>
#include <string>

// The setup project's name for this panel model (eeHwInfo byte 6) from "idmap" of the working
// directory, cut to 31 characters; nullopt when the list is missing, has no entry for the model, or
// the entry's name would leave the working directory.
std::optional<std::string> getSetupHmiFilename();

// Opens the project file chosen for VLwObj::mode into pfile and its name into HmiFile (a project
// open before is closed). 1 when a file opened; else 0 with system message 0 raised, pfile null and
// HmiFile empty.
int openHmiProject();
