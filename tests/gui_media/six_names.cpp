// Loads, but lacks mad_f_div: the player must refuse it. Never called.
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT void mad_decoder_init() {}
EXPORT int mad_decoder_finish() { return 0; }
EXPORT int mad_decoder_run() { return 0; }
EXPORT void mad_timer_add() {}
EXPORT int mad_timer_compare() { return 0; }
EXPORT void mad_stream_buffer() {}
