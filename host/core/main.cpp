/*
 * Prints one line to standard error and returns 1.
 */
#include <cstdio>

int main(int argc, char** argv) {
    std::fprintf(stderr, "talvero_zuzaze: the boot sequence is not built yet\n");
    return 1;
}
