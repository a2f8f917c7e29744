// The texture pack's scan over packs of 25,000 to 200,000 replacement files (folders of 1,000
// files each, as packs are laid out): files indexed per second. A rate that stays level as the
// pack grows is a scan that grows in step with its pack; the index's duplicate check must not
// grow with the index.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "host/render/texpack.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kFilesPerFolder = 1000;

void make_pack(const std::string& pack, int64_t files) {
    for (int64_t i = 0; i < files; ++i) {
        const std::string folder = pack + "/textures/set" + std::to_string(i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) std::filesystem::create_directories(folder);
        char name[40];
        std::snprintf(name, sizeof name, "/%016llX_t.dds", static_cast<unsigned long long>(i) * 0x9E3779B97F4A7C15ull);
        const int fd = ::open((folder + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

// Each size's pack is made once (the benchmark runs its body more than once).
std::string pack_of(int64_t files) {
    static std::map<int64_t, TempFolder> packs;
    auto it = packs.find(files);
    if (it == packs.end()) {
        it = packs.emplace(files, TempFolder("texpack_bench_")).first;
        make_pack(it->second.path() + "/texture_pack", files);
    }
    return it->second.path() + "/texture_pack";
}

void BM_TexpackScan(benchmark::State& state) {
    const std::string pack = pack_of(state.range(0));
    uint32_t count = 0;
    for (auto _ : state) {
        texpack_reset();
        texpack_scan_folder(pack, 0, kTexpackCategoryCount - 1);
        texpack_entries(&count);
    }
    if (count != state.range(0)) state.SkipWithError("the scan did not index every file");
    state.counters["files/s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_TexpackScan)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->ArgName("files")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
