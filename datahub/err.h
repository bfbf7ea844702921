// The program's error procedures. Only err_dump is reached in normal operation: the table lock calls
// it when it finds itself in a state no caller can have produced.
#pragma once

namespace datahub {

// Prints the message with the text of errno, exits with status 1.
[[noreturn]] void err_sys(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints the message, exits with status 1.
[[noreturn]] void err_quit(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Prints the message with the text of errno, aborts the process.
[[noreturn]] void err_dump(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Print and return, with and without the text of errno.
void err_ret(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void err_msg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace datahub
