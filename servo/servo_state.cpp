#include "servo/servo_state.h"

#include <cstdarg>
#include <cstdio>

namespace servo {

ModelConstants model_constants(int model) {
  ModelConstants c;
  if (model >= 90 && model <= 109) {
    c.start_key_a = 93;
    c.start_key_b = 94;
    c.gpio_i2c_busy = 105;
  } else if (model == 112 || model == 113) {
    c.start_key_a = 54;
    c.start_key_b = 55;
    c.gpio_i2c_busy = 32;
    c.max_logo_size = 0x200000;
    c.cleared_at_start = {34, 35};
  } else if (model >= 110 && model <= 229) {
    c.start_key_a = 15;
    c.start_key_b = 16;
    c.gpio_i2c_busy = 13;
    c.max_logo_size = 0x200000;
  } else if (model == 233 || model == 234) {
    c.start_key_a = 98;
    c.start_key_b = 99;
    c.gpio_i2c_busy = 105;
  }
  return c;
}

void set_panel_model(ServoState& st, int model) {
  st.model = model;
  st.consts = model_constants(model);
}

void console(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

void console_error(const char* prefix) {
  std::fflush(stdout);
  std::perror(prefix);
}

}  // namespace servo
