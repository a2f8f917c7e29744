// The rasteriser benchmark scene drawn by Mesa's llvmpipe through OpenGL, headless (EGL
// without a surface, into a framebuffer object), as the speed reference for the software
// rasteriser. For each llvmpipe thread count (1, 16 and Mesa's default) a child process draws the
// coloured, textured and combiner scenes, with the draws held and separated by state changes,
// and prints the wall time and the CPU time of all its threads per frame. Thread counts after the
// frames take only those (0 for Mesa's default), so that runs can be alternated with the software
// rasteriser's benchmark case by case.
//
//   bench_gpu_llvmpipe_reference [frames [threads...]]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gpu/gl_scene.h"

namespace {
using namespace bench_scene;

void run(int frames) {
    gl_scene::GlScene gl;
    if (!gl.open()) {
        std::fprintf(stderr, "llvmpipe_reference: no EGL/OpenGL 4.5 context\n");
        std::exit(1);
    }
    std::printf("renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    for (int kind = kColoured; kind <= kCombiners; ++kind) {
        gl.use(kind);
        for (int draws = kHeld; draws <= kSeparated; ++draws) {
            for (int i = 0; i < 5; ++i) gl.frame(kind, draws);  // shaders compiled, caches warm
            const double cpu0 = cpu_seconds();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) gl.frame(kind, draws);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = cpu_seconds() - cpu0;
            const char* threads = std::getenv("LP_NUM_THREADS");
            std::printf("llvmpipe threads=%-7s scene=%-9s draws=%-9s frame_ms=%8.3f cpu_ms_per_frame=%8.3f\n",
                        threads ? threads : "default", kind_name(kind), draws_name(draws), 1e3 * wall / frames,
                        1e3 * cpu / frames);
            std::fflush(stdout);
        }
    }
}
}  // namespace

// A count of the command line: digits only, at most max; -1 for anything else.
static int parse_count(const char* text, long max) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == 0 && v >= 0 && v <= max ? static_cast<int>(v) : -1;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? parse_count(argv[1], 1000000) : 200;
    // The thread counts as llvmpipe reads them, their digits written again (nullptr: Mesa's
    // default, for 0).
    std::vector<std::string> counts;
    for (int i = 2; i < argc; ++i) {
        const int n = parse_count(argv[i], 1024);
        if (n < 0) {
            std::fprintf(stderr, "bench_gpu_llvmpipe_reference: \"%s\" is not a thread count (0 to 1024)\n", argv[i]);
            return 2;
        }
        counts.push_back(n > 0 ? std::to_string(n) : std::string());
    }
    if (frames < 0) {
        std::fprintf(stderr, "bench_gpu_llvmpipe_reference: \"%s\" is not a frame count\n", argv[1]);
        return 2;
    }
    if (argc <= 2) counts = {"1", "16", ""};
    for (const std::string& threads : counts) {
        const pid_t pid = fork();
        if (pid == 0) {
            // llvmpipe reads its thread count when the display is created, in the child.
            setenv("GALLIUM_DRIVER", "llvmpipe", 1);
            if (!threads.empty()) setenv("LP_NUM_THREADS", threads.c_str(), 1);
            else unsetenv("LP_NUM_THREADS");
            run(frames > 0 ? frames : 1);
            std::exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
