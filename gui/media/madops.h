// The libmad entry points the sound player uses, looked up by name in the library loaded at run
// time. Without the library the panel runs and plays no sound.
#pragma once

#include <mad.h>

#include <cstdint>

// A mad.h of another architecture would give wrong type sizes and fixed-point macros.
static_assert(SIZEOF_LONG == sizeof(long) && SIZEOF_INT == sizeof(int), "mad.h of another architecture");

struct MadOps {
  void* handle;  // the loaded library, null = not loaded
  decltype(&mad_decoder_init) decoderInit;
  decltype(&mad_decoder_finish) decoderFinish;
  decltype(&mad_decoder_run) decoderRun;
  decltype(&mad_timer_add) timerAdd;
  decltype(&mad_timer_compare) timerCompare;
  decltype(&mad_stream_buffer) streamBuffer;
  decltype(&mad_f_div) fDiv;  // the resampler's ratio
};
inline constexpr int kMadOpCount = 7;
inline constexpr const char* kMadOpNames[kMadOpCount] = {
    "mad_decoder_init",  "mad_decoder_finish", "mad_decoder_run", "mad_timer_add",
    "mad_timer_compare", "mad_stream_buffer",  "mad_f_div"};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MadOps) == 32);
#endif

extern MadOps madOpers;

// The name the library is loaded by (Debian's soname through the loader's search path); tests
// point it elsewhere.
extern const char* madLibraryName;

// 1 when all seven entry points are known. Without a handle the library is loaded (immediate
// binding) and the names looked up; a library that does not load leaves the handle empty, so the
// next call tries again, while a loaded library that lacks a name keeps its handle and fails on
// every call.
int LoadMadOps(MadOps& ops);
