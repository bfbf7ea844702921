// A deferred file write: a finished memory buffer (a screen capture) saved to a file on a thread of
// its own, so that the main loop does not wait for a slow removable disk. The job record comes from
// the global allocator; the buffer is a large block of the accounted heap, which the job owns.
#pragma once

#include <cstddef>
#include <cstdint>

class VSavFileInf {
 public:
  static constexpr size_t kNameSize = 256;

  // Copies the name (a path of this board, NUL-terminated) and takes over data, which must come from
  // VMallocSysHeap2. A name that does not fit in kNameSize bytes is not cut to another file's name:
  // the job keeps an empty name, whose save fails.
  VSavFileInf(const char* name, void* data, int length);
  // Gives the buffer back to the accounted heap; length and data become 0.
  ~VSavFileInf();
  VSavFileInf(const VSavFileInf&) = delete;
  VSavFileInf& operator=(const VSavFileInf&) = delete;

  // Thread entry (slot 26, detached), argument a job made with new. Raises system message 21 while it
  // runs; creates or truncates the target (a new file gets mode 0600), writes every byte, syncs and
  // closes it; any failure raises message 22. Deletes the job, then withdraws message 21. Returns 0.
  static void* SaveAsFile(void* job);
  // Starts SaveAsFile for job on thread slot 26. 1 when started; 0 when the thread could not be
  // started, in which case the job is deleted here and message 22 raised.
  static int start(VSavFileInf* job);

  char name[kNameSize];
  int32_t length;
  void* data;
};
