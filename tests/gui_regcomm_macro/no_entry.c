/* A macro library without macro_main. */
int macro_start(void) { return 0; }
