// The picture reader's setting for the picture targets: a temporary heap, a model, no project, and
// the check that each input leaves no cached picture, frame or heap cell behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class VTmpBgBuf;

namespace fuzz {

void pictureSetUp();
// Decodes every frame of an animated picture.
void walkFrames(VTmpBgBuf& pic);
// Empties the caches and stops the run when anything of the input is left.
void pictureTearDown();
// Writes the bytes to a file of the given name and reads it through an external picture record, as
// the project names a picture on a disk.
void loadPictureFile(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
