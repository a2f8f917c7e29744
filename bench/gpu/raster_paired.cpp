// The software rasteriser and Mesa's llvmpipe drawing the benchmark scene frame by frame in
// turn, in one process, so that each pair of frames meets the same load: on a shared machine
// whose speed swings for seconds at a time, runs of the two programs one after the other compare
// different phases. For each thread count (both renderers given the same) a child process
// draws the coloured, textured and combiner scenes, held and separated by state changes, as
// pairs of frames (the order turning every pair), and prints each side's median and fastest
// frame and the median and quartiles of the pairs' ratios (software / llvmpipe).
//
//   bench_gpu_raster_paired [pairs [threads...]]      (default: 60 pairs, threads 1 and 16)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/gpu/gl_scene.h"
#include "bench/gpu/soft_scene.h"
// The program links only the host's code; it borrows the tests' plain guest window.
#include "tests/support/guest_window.cpp"

namespace {
using namespace bench_scene;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The value at fraction q of the sorted values.
double at(const std::vector<double>& sorted, double q) { return sorted[size_t(q * double(sorted.size() - 1) + 0.5)]; }

void run(int pairs, int threads) {
    gl_scene::GlScene gl;
    if (!gl.open()) {
        std::fprintf(stderr, "raster_paired: no EGL/OpenGL 4.5 context\n");
        std::exit(1);
    }
    for (int kind = kColoured; kind <= kCombiners; ++kind) {
        soft_scene::set_up_state(kind);
        raster_set_thread_count(threads);
        const std::vector<TransformedVertex> scene = soft_scene::make_scene();
        gl.use(kind);
        for (int draws = kHeld; draws <= kSeparated; ++draws) {
            const bool separated = draws == kSeparated;
            for (int i = 0; i < 5; ++i) {  // shaders compiled, threads started, caches warm
                gl.frame(kind, draws);
                soft_scene::draw_frame(scene, kind, separated, false);
            }
            std::vector<double> soft, ref, ratio;
            for (int i = 0; i < pairs; ++i) {
                double s = 0, r = 0;
                for (int k = 0; k < 2; ++k) {
                    const auto t0 = std::chrono::steady_clock::now();
                    if ((i + k) & 1) {
                        gl.frame(kind, draws);
                        r = ms_since(t0);
                    } else {
                        soft_scene::draw_frame(scene, kind, separated, false);
                        s = ms_since(t0);
                    }
                }
                soft.push_back(s);
                ref.push_back(r);
                ratio.push_back(s / r);
            }
            std::sort(soft.begin(), soft.end());
            std::sort(ref.begin(), ref.end());
            std::sort(ratio.begin(), ratio.end());
            std::printf("paired threads=%-3d scene=%-9s draws=%-9s pairs=%d  software ms: median %7.3f fastest %7.3f"
                        "  llvmpipe ms: median %7.3f fastest %7.3f  ratio: median %.3f quartiles %.3f-%.3f"
                        " fastest/fastest %.3f\n",
                        threads, kind_name(kind), draws_name(draws), pairs, at(soft, 0.5), soft.front(), at(ref, 0.5),
                        ref.front(), at(ratio, 0.5), at(ratio, 0.25), at(ratio, 0.75), soft.front() / ref.front());
            std::fflush(stdout);
        }
    }
}

// A count of the command line: digits only, 1 to max; -1 for anything else.
int parse_count(const char* text, long max) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && *end == 0 && v >= 1 && v <= max ? static_cast<int>(v) : -1;
}
}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? parse_count(argv[1], 1000000) : 60;
    if (pairs < 0) {
        std::fprintf(stderr, "bench_gpu_raster_paired: \"%s\" is not a count of pairs (1 to 1000000)\n", argv[1]);
        return 2;
    }
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        const int n = parse_count(argv[i], 64);
        if (n < 0) {
            std::fprintf(stderr, "bench_gpu_raster_paired: \"%s\" is not a thread count (1 to 64)\n", argv[i]);
            return 2;
        }
        counts.push_back(n);
    }
    if (counts.empty()) counts = {1, 16};
    for (const int threads : counts) {
        const pid_t pid = fork();
        if (pid == 0) {
            // llvmpipe reads its thread count when the display is created, in the child.
            setenv("GALLIUM_DRIVER", "llvmpipe", 1);
            setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
            run(pairs, threads);
            std::exit(0);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
