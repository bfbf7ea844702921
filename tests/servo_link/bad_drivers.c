/* Driver plug-ins that misbehave when asked for their driver information: built once per kind
 * (BAD_DRIVER_KIND 1 crashes, 2 never returns); a third is built without the entry at all. */
#include <signal.h>
#include <stdint.h>
#include <unistd.h>

#if BAD_DRIVER_KIND == 0
int zq_plc_init(void) { return 0; }
#else
void zq_plc_driver_info(uint32_t* info) {
#if BAD_DRIVER_KIND == 1
  (void)info;
  raise(SIGSEGV);
#else
  for (;;) pause();
  *info = 1;
#endif
}
#endif
