/*
 * Formats a printf-style message into one bounded stderr line; the public procedures share this
 * formatter and differ in the errno text and in how they end.
 */
#include "datahub/err.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace datahub {
namespace {

constexpr int kMaxLine = 4096;

void err_doit(bool errnoflag, const char* fmt, va_list ap) {
  // Taken first, because the formatting calls below may change errno.
  int errno_save = errno;
  // One spare byte: text cut at 4095 characters still gets its newline at index 4095 and the
  // terminator at 4096.
  char buf[kMaxLine + 1];
  vsnprintf(buf, kMaxLine, fmt, ap);
  size_t n = strlen(buf);
  if (errnoflag) snprintf(buf + n, kMaxLine - n, ": %s", strerror(errno_save));
  n = strlen(buf);
  if (n < kMaxLine) {
    buf[n] = '\n';
    buf[n + 1] = '\0';
  }
  fflush(stdout);  // keep the console order when both go to one terminal
  fputs(buf, stderr);
  fflush(stderr);
}

}  // namespace

void err_sys(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_doit(true, fmt, ap);
  va_end(ap);
  exit(1);
}

void err_quit(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_doit(false, fmt, ap);
  va_end(ap);
  exit(1);
}

void err_dump(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_doit(true, fmt, ap);
  va_end(ap);
  // Unlike exit, abort runs no atexit handlers; err_doit has already flushed the output.
  abort();
}

void err_ret(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_doit(true, fmt, ap);
  va_end(ap);
}

void err_msg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  err_doit(false, fmt, ap);
  va_end(ap);
}

}  // namespace datahub
