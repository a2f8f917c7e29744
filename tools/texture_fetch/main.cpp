// texture_fetch: accepts or downloads the optional texture pack for the outside installer,
// proving it by size and SHA-256 (see cli.h).
#include "tools/texture_fetch/cli.h"

int main(int argc, char** argv) { return texture_fetch::run_command_line(argc, argv); }
