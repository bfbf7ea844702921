// Line set-up of a serial device, shared by the serial link between panels and the printer port.
#pragma once

#include <cstdint>

// The line speed through the one rate table of the board layer (platform/serial_line.h): 1 set, 0
// for a rate not in the table (nothing changes), -1 when the line cannot be set.
int set_speed(int fd, int64_t baud);
// Data bits 7 or 8, stop bits 1 or 2, parity 'n' none, 'o' odd, 'e' even or 's' space (either
// case), raw line, reads that return at once. 1 on success, 0 for a refused setting or a line
// that cannot be set.
int set_Parity(int fd, int dataBits, int stopBits, int parity);
