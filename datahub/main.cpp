/*
 * Process entry that passes its arguments on and exits with datahub_main's result.
 */
#include "datahub/server.h"

int main(int argc, char** argv) { return datahub::datahub_main(argc, argv); }
