/*
 * Saves a memory buffer on a worker thread, with ownership of the job passing along the way. The
 * caller hands a job to start, which passes it to the thread or deletes it if none starts. The
 * destructor returns the buffer, so deleting the job on either path releases both.
 */
#include "gui/base/VSavFileInf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "gui/base/VCommon.h"
#include "gui/base/VMemCtrl.h"
#include "gui/base/VMutex.h"
#include "gui/base/VSysMsg.h"

VSavFileInf::VSavFileInf(const char* target, void* buf, int len) : name{}, length(len), data(buf) {
  if (target != nullptr) {
    const size_t n = std::strlen(target);
    // A 255-character name just fits with its terminator; one of 256 leaves the name empty.
    if (n < kNameSize) std::memcpy(name, target, n + 1);
  }
}

VSavFileInf::~VSavFileInf() {
  VFreeSysHeap2(data);
  length = 0;
  data = nullptr;
}

void* VSavFileInf::SaveAsFile(void* arg) {
  auto* job = static_cast<VSavFileInf*>(arg);
  if (job == nullptr) return nullptr;
  VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyingFile);

  // Truncated, so that the file holds exactly this capture and no tail of a longer older one.
  bool ok = false;
  const int fd =
      job->name[0] != '\0' ? ::open(job->name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
  if (fd >= 0) {
    // Checked after the open, so a bad length or null buffer fails with the target already
    // emptied.
    ok = job->length >= 0 && (job->length == 0 || job->data != nullptr) &&
         WriteAll(fd, static_cast<const uint8_t*>(job->data),
                  static_cast<size_t>(job->length > 0 ? job->length : 0));
    // A removable disk keeps the bytes only once they are synced.
    if (SyncClose(fd) != 0) ok = false;
  }
  if (!ok) VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyFailed);

  delete job;
  VSysMsg::clearErrorInfo(VSysMsg::kMsgCopyingFile);
  return nullptr;
}

int VSavFileInf::start(VSavFileInf* job) {
  if (job == nullptr) return 0;
  // Once started, the thread may already have deleted the job, so it must not be touched here.
  if (createSlotThread(kSlotSaveFile, SaveAsFile, job, 1) == 1) return 1;
  delete job;
  VSysMsg::trigErrorInfo(VSysMsg::kMsgCopyFailed);
  return 0;
}
