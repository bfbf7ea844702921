// Line set-up of a serial device, shared by the serial link between panels and the printer port.
#pragma once

// Sets the line speed when baud is in the rate table (115200 down to 300); a rate not in the table
// changes nothing.
void set_speed(int fd, int baud);
// Data bits 7 or 8, stop bits 1 or 2, parity 'n' none, 'o' odd, 'e' even or 's' space (either
// case), raw line, reads that return at once. 1 on success, 0 for a refused setting or a line
// that cannot be set.
int set_Parity(int fd, int dataBits, int stopBits, int parity);
