/*
 * Runs boot_main through host_main, whose return value becomes the exit status.
 */
#include "app/boot.h"

int main(int argc, char** argv) { return host_main(boot_main, argc, argv); }
