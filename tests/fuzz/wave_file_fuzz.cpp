// WaveOpen and WaveRead over generated files: the first input byte chooses the read path
// (streams, loader by the file's flag, loader with yielding) and the size of each WaveRead,
// the rest is the file. The sound engine's stream functions, the loader's shared table, the
// heap and the wait neighbours are host routines over the input. Every read must start inside
// the file, every WaveRead must leave the guard after its buffer alone, and a handle, opened or
// not, must leave no block and no stream behind. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "tests/support/guest_window.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00310000, kBuffer = 0x00320000, kHeap = 0x01000000;
constexpr uint32_t kGuardBytes = 64, kHeapLimit = 0x00100000;
constexpr uint8_t kGuard = 0xAB;
constexpr uint32_t kStream = 0x5E, kRequest = 0x7E;
// Table routines of the fuzz, at title addresses nothing else uses.
constexpr GuestVa kOpen = 0x0D3000, kClose = 0x0D3004, kRead = 0x0D3008, kSeek = 0x0D300C, kAtEnd = 0x0D3010,
                  kLength = 0x0D3014, kQueueRead = 0x0D3018, kIsDone = 0x0D301C, kBytes = 0x0D3020,
                  kRelease = 0x0D3024;

const uint8_t* g_file = nullptr;
uint32_t g_file_size = 0, g_position = 0, g_moved = 0;
int g_open_streams = 0, g_live_blocks = 0;
GuestVa g_heap_next = kHeap;



bool guard_intact(GuestVa at) {
    for (uint32_t i = 0; i < kGuardBytes; ++i)
        if (load8(at + i) != kGuard) return false;
    return true;
}

// Reads size x count bytes at the position: whole elements, the position moved.
uint32_t read_file(GuestVa buffer, uint32_t size, uint32_t count) {
    FUZZ_CHECK(g_position <= g_file_size);
    if (size == 0) return 0;
    const uint64_t want = uint64_t{size} * count;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(want, g_file_size - g_position)) / size * size;
    for (uint32_t i = 0; i < n; ++i) store8(buffer + i, g_file[g_position + i]);
    g_position += n;
    return n;
}

void ret_eax(uint32_t v) {
    cpu.eax = v;
    ret();
}
void fake_open() {
    ++g_open_streams;
    ret_eax(kStream);
}
void fake_close() {
    FUZZ_CHECK(fuzz_arg(0) == kStream);
    --g_open_streams;
    ret_eax(0);
}
void fake_read() { ret_eax(read_file(fuzz_arg(0), fuzz_arg(1), fuzz_arg(2)) / (fuzz_arg(1) ? fuzz_arg(1) : 1)); }
void fake_seek() {
    g_position = fuzz_arg(1);
    ret_eax(0);
}
void fake_at_end() { ret_eax(g_position >= g_file_size); }
void fake_length() { ret_eax(g_file_size); }
void fake_queue_read() {
    g_moved = read_file(fuzz_arg(0), fuzz_arg(1), fuzz_arg(2));
    ret_eax(kRequest);
}
void fake_is_done() { ret_eax(1); }
void fake_bytes() { ret_eax(g_moved); }
void fake_nothing() { ret_eax(0); }

// Heap blocks with a guard after each.
void allocate(uint32_t size) {
    cpu.eax = 0;
    if (size <= kHeapLimit) {
        cpu.eax = g_heap_next;
        std::memset(guest_memory_base + g_heap_next, 0, size);
        std::memset(guest_memory_base + g_heap_next + size, kGuard, kGuardBytes);
        g_heap_next += (size + kGuardBytes + 15) & ~15u;
        ++g_live_blocks;
    }
}
void fake_alloc() {
    allocate(fuzz_arg(0));
    ret();
}
void fake_free() {
    if (fuzz_arg(0) != 0) --g_live_blocks;
    ret_eax(0);
}

void set_up() {
    fuzz_guest_start(kStackTop);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {kOpen, fake_open},           {kClose, fake_close},     {kRead, fake_read},
        {kSeek, fake_seek},           {kAtEnd, fake_at_end},    {kLength, fake_length},
        {kQueueRead, fake_queue_read}, {kIsDone, fake_is_done}, {kBytes, fake_bytes},
        {kRelease, fake_nothing},     {gva::SndAllocZeroed, fake_alloc}, {gva::CrtOperatorNew, fake_alloc},
        {gva::SndFree, fake_free},    {gva::CrtOperatorDelete, fake_free}, {gva::TaskWait, fake_nothing},
        {gva::SndLibDoWork, fake_nothing}, {gva::RunFileRequests, fake_nothing},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    const std::pair<uint32_t, GuestVa> streams[] = {{kStreamOpen, kOpen},   {kStreamClose, kClose},
                                                    {kStreamRead, kRead},   {kStreamSeek, kSeek},
                                                    {kStreamAtEnd, kAtEnd}, {kStreamLength, kLength}};
    for (const auto& [slot, va] : streams) store32(kStreamFuncs + slot, va);
    const std::pair<uint32_t, GuestVa> shared[] = {{loader::kFnSeek, kSeek},
                                                   {loader::kFnQueueRead, kQueueRead},
                                                   {loader::kFnIsDone, kIsDone},
                                                   {loader::kFnBytes, kBytes},
                                                   {loader::kFnRelease, kRelease}};
    for (const auto& [slot, va] : shared) store32(loader::kSharedFuncs + slot, va);
    std::memcpy(guest_memory_base + kName, "w.wav", 6);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    g_file = data + 1;
    g_file_size = static_cast<uint32_t>(size - 1);
    g_position = 0;
    g_heap_next = kHeap;
    store32(kYieldingFlag, (mode & 2) != 0);
    const uint32_t read_bytes = 1 + (mode >> 2) * 61;  // 1 .. 3844, within the buffer

    const GuestVa h = fuzz_call(gva::WaveOpen, {kName, mode & 1u});
    if (h != 0) {
        FUZZ_CHECK(guard_intact(h + kWaveHandleBytes));
        std::memset(guest_memory_base + kBuffer + read_bytes, kGuard, kGuardBytes);
        for (int i = 0; i < 8; ++i) {
            const uint32_t before = load32(h + kHandlePosition);
            const uint32_t n = fuzz_call(gva::WaveRead, {h, kBuffer, read_bytes});
            FUZZ_CHECK(n <= read_bytes && load32(h + kHandlePosition) == before + n);
            FUZZ_CHECK(guard_intact(kBuffer + read_bytes));
            if (n == 0) break;
        }
        fuzz_call(gva::WaveClose, {h});
    }
    FUZZ_CHECK(g_live_blocks == 0 && g_open_streams == 0 && load8(kLoadWaiting) == 0);
    return 0;
}
