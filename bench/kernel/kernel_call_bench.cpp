// A kernel call of the title, end to end: the indirect call through the import word, the
// dispatcher, a bridge, the popped arguments. The title makes hundreds per frame.
//
// By default the kernel is connected as the boot connects it (run-time switch defaults, the
// dispatch gate, the kernel objects' and threads' hooks), which is what the title pays;
// "--bare" measures the call layer alone, without them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/boot.h"
#include "app/connect.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"

namespace {

constexpr GuestVa kTable = 0x36B7C0;
constexpr GuestVa kStackTop = 0x300000;

bool set_up(bool booted) {
    void* p = mmap(nullptr, (size_t{1} << 32) + (size_t{1} << 16), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    guest_memory_base = static_cast<uint8_t*>(p);
    store32(kTable + 0, 0x80000000u | 1);  // AvGetSavedDataAddress: no arguments
    store32(kTable + 4, 0x80000000u | 4);  // AvSetSavedDataAddress: one argument
    store32(kTable + 8, 0x80000000u | 45); // HalReadSMBusValue: four arguments
    kernel_thunk_table_set(kTable, 3);
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    if (booted) {
        host_configure(host_config_from_environment());
        boot_kernel_connect();
    }
    bool ok = kernel_thunk_bridge();
    // Spend the trace budget so the loop measures the untraced path.
    for (int i = 0; i < 300; ++i) {
        cpu.esp = kStackTop;
        call_indirect(load32(kTable), 0x1000);
    }
    (void)quiet;
    cpu.esp = kStackTop;
    return ok;
}

void BM_KernelCallNoArguments(benchmark::State& state) {
    for (auto _ : state) {
        call_indirect(load32(kTable), 0x1000);
        benchmark::DoNotOptimize(cpu.eax);
    }
}
BENCHMARK(BM_KernelCallNoArguments);

void BM_KernelCallFourArguments(benchmark::State& state) {
    for (auto _ : state) {
        push32(0x00200000);
        push32(0);
        push32(0x01);
        push32(0x20);
        call_indirect(load32(kTable + 8), 0x1000);
        benchmark::DoNotOptimize(cpu.eax);
    }
}
BENCHMARK(BM_KernelCallFourArguments);

}  // namespace

int main(int argc, char** argv) {
    bool booted = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--bare") == 0) {
            booted = false;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    if (!set_up(booted)) {
        std::fprintf(stdout, "kernel_call_bench: guest window or import table could not be set up\n");
        return 1;
    }
    std::fprintf(stdout, "kernel_call_bench: %s configuration\n", booted ? "booted" : "bare");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
