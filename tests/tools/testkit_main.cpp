// The tests' build of talvero_import: the program's own start, over the tests' manifest, with
// the bound on the copies' unsynced bytes taken from TESTKIT_UNSYNCED_BOUND when that is set (the
// product's bounds are larger than the tests' files).
#include <cstdlib>

#include "host/platform/process_limits.h"
#include "tools/talvero_import/cli.h"

int main(int argc, char** argv) {
    platform::process_limits_as_errors();
    const char* bound = std::getenv("TESTKIT_UNSYNCED_BOUND");
    return talvero_import::run_command_line(argc, argv, talvero_import::game_manifest, 1,
                                            bound ? std::strtoull(bound, nullptr, 10) : 0);
}
