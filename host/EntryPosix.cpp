/*
 * Hands the system's arguments to SpyrMain unchanged and returns its status.
 */
#include "host/Entry.h"

int main(int argc, char** argv) { return spyr_host::SpyrMain(argc, argv); }
