// Starts a program under the limits a user's machine may set, as a shell's ulimit would:
//
//   fetch_limited_launch [uid=<n>] [nofile=<n>] [as=<bytes>] [fsize=<bytes>] [nproc=<n>] -- <program> <args>
//
// Each switch takes effect in the order given: uid=<n> runs as that user (root is not held by the
// limit on processes, so it comes before nproc=), a limit is set soft and hard. The program then
// replaces this one. 125 with a line on standard error
// when a switch is wrong or the program cannot be started.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void refuse(const char* what, const char* detail) {
    std::fprintf(stderr, "fetch_limited_launch: %s %s: %s\n", what, detail, std::strerror(errno));
    std::exit(125);
}

}  // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        errno = EINVAL;
        if (eq == std::string::npos) refuse("a switch without a value:", argv[i]);
        const std::string name = arg.substr(0, eq);
        char* end = nullptr;
        const unsigned long long value = std::strtoull(arg.c_str() + eq + 1, &end, 10);
        if (*end != '\0') refuse("a value that is no number:", argv[i]);
        if (name == "uid") {
            const gid_t gid = static_cast<gid_t>(value);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(static_cast<uid_t>(value)) != 0)
                refuse("cannot become", argv[i]);
            continue;
        }
        const int resource = name == "nofile"  ? RLIMIT_NOFILE
                             : name == "as"    ? RLIMIT_AS
                             : name == "fsize" ? RLIMIT_FSIZE
                             : name == "nproc" ? RLIMIT_NPROC
                                               : -1;
        if (resource < 0) refuse("an unknown limit:", argv[i]);
        const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
        if (::setrlimit(resource, &limit) != 0) refuse("cannot set", argv[i]);
    }
    if (i + 1 >= argc) {
        errno = EINVAL;
        refuse("no program after", "--");
    }
    ::execv(argv[i + 1], argv + i + 1);
    refuse("cannot start", argv[i + 1]);
}
