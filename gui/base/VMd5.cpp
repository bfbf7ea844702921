/*
 * Reports whether the upload-password block inside data() is the default one; block offset and
 * size are checked at compile time.
 */
#include "gui/base/VMd5.h"

#include "gui/base/VAppendGlobInfo.h"
#include "gui/base/VAppendGlobSettings.h"

static_assert(glob_field::kUploadBlock == kUploadBlockOffset &&
              glob_field::kUploadBlockSize == kUploadBlockSize);

int AppendGlobInfo::isUpLdPasWdEmpty() const {
  return upload_block_is_default(data() + glob_field::kUploadBlock) ? 1 : 0;
}
