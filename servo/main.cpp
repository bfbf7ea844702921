/*
 * Runs servo_main and returns its result as the exit status.
 */
#include "servo/main_loop.h"

int main() { return servo::servo_main(); }
