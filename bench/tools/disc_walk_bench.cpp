// The disc image walk over images of many directories, n leaves below a level of middle ones,
// each in sectors of its own. Its time grows in step with n (the walk finds a directory it walked
// before in a set, not by a look through all of them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/temp_folder.h"
#include "tools/talvero_import/disc_image.h"
#include "tools/talvero_import/import_state.h"

namespace {

std::string le(uint64_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    return b;
}

// 16 bytes: a subdirectory entry named "d", the right child of the one before it unless last.
std::string entry(uint32_t k, uint32_t count, uint32_t sector, uint32_t size) {
    return le(0, 2) + le(k + 1 < count ? 4 * (k + 1) : 0, 2) + le(sector, 4) + le(size, 4) + "\x10\x01" "d" +
           std::string(1, '\0');
}

// A sparse image of n leaf directories of one sector each, 1,024 to a middle directory (one
// directory's child offsets reach only so far), the middle ones named by the root at sector 40.
void write_image(const std::string& path, uint32_t n) {
    constexpr uint32_t kPerMiddle = 1024, kMiddleSectors = 16 * kPerMiddle / 2048;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    auto put = [&](uint64_t sector, const std::string& bytes) {
        if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * 2048)) !=
            static_cast<ssize_t>(bytes.size()))
            std::abort();
    };
    const uint32_t middles = (n + kPerMiddle - 1) / kPerMiddle, root_size = 16 * middles;
    const uint32_t first_middle = 40 + (root_size + 2047) / 2048, first_leaf = first_middle + middles * kMiddleSectors;
    std::string root;
    for (uint32_t m = 0; m < middles; ++m) {
        const uint32_t count = std::min(kPerMiddle, n - m * kPerMiddle);
        root += entry(m, middles, first_middle + m * kMiddleSectors, 16 * count);
        std::string middle;
        for (uint32_t k = 0; k < count; ++k) middle += entry(k, count, first_leaf + m * kPerMiddle + k, 2048);
        put(first_middle + m * kMiddleSectors, middle);
    }
    put(40, root);
    put(0x10000 / 2048, std::string("MICROSOFT*XBOX*MEDIA") + le(40, 4) + le(root_size, 4));
    if (::ftruncate(fd, static_cast<off_t>(uint64_t{first_leaf + n} * 2048)) != 0) std::abort();
    ::close(fd);
}

void BM_WalkManyDirectories(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    TempFolder tmp("disc_walk_bench_");
    const std::string iso = tmp.path() + "/many.iso";
    write_image(iso, n);
    static const talvero_import::ManifestEntry rows[] = {{"default.xbe", 1}};
    const talvero_import::Manifest manifest = {rows, 1, 1, nullptr};
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    talvero_import::ImportState s(manifest, out);
    uint32_t sector = 0, size = 0;
    if (talvero_import::open_disc_image(s, iso, &sector, &size) != 0) std::abort();
    for (auto _ : state) {
        s.walk_error = talvero_import::kWalkNone;
        s.walked.clear();
        s.directory_bytes_read = s.directory_bytes_peak = 0;
        talvero_import::walk_image_directory(s, sector, size, 0, "");
        if (s.walk_error != talvero_import::kWalkNone || s.walked.size() != n + (n + 1023) / 1024 + 1) {
            std::fprintf(stderr, "walk_error %d, %zu walked\n", s.walk_error, s.walked.size());
            std::abort();
        }
    }
    state.SetComplexityN(n);
    state.counters["directories"] = static_cast<double>(s.walked.size());
    ::close(out);
}
BENCHMARK(BM_WalkManyDirectories)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
