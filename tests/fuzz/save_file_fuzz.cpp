// The title's save-file readers over file bytes taken from the input: ReadSaveFile into a
// caller's buffer of a size the input picks, and ReadSaveFileAlloc into a block it allocates.
// The first input byte can ask for the signature and the CRC to be made right, so the payload
// paths are reached too. The caller's buffer and every allocated block carry a guard that must
// be intact afterwards, so a read past either is caught even though the guest window never
// faults.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/flow/flow_names.h"

using namespace saves;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kScratch = 0x00400000, kBuffer = 0x00500000;
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr uint32_t kMaxInput = 1u << 20;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint32_t kHandle = 0x40;

std::vector<uint8_t> g_file;
size_t g_cursor = 0;
GuestVa g_bump = kHeapStart;
std::vector<std::pair<GuestVa, uint32_t>> g_blocks;
uint8_t g_signature[20];

void guard(GuestVa at, uint32_t n) {
    for (uint32_t i = 0; i < kGuard; ++i) store8(at + n + i, kGuardByte);
}
bool intact(GuestVa at, uint32_t n) {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (load8(at + n + i) != kGuardByte) return false;
    return true;
}

// The signature service as a 20-byte sum of the data, enough to tell payloads apart.
void sign(const uint8_t* data, size_t n, uint8_t out[20]) {
    for (int i = 0; i < 20; ++i) out[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < n; ++i) out[i % 20] = static_cast<uint8_t>(out[i % 20] * 31 + data[i]);
}

void setup_once() {
    static const bool done = [] {
        test_guest_window();
        dispatch_replace(gva::SysCreateFile, [] {
            g_cursor = 0;
            cpu.eax = kHandle;
            ret(28);
        });
        dispatch_replace(gva::SysReadFile, [] {
            const GuestVa buffer = fuzz_arg(1), read = fuzz_arg(3);
            const uint32_t count = fuzz_arg(2);
            const size_t n = std::min<size_t>(count, g_file.size() - g_cursor);
            if (n) guest_write(buffer, g_file.data() + g_cursor, static_cast<uint32_t>(n));
            g_cursor += n;
            store32(read, static_cast<uint32_t>(n));
            cpu.eax = 1;
            ret(20);
        });
        dispatch_replace(gva::SysCloseHandle, [] {
            cpu.eax = 1;
            ret(4);
        });
        dispatch_replace(gva::SysSignatureBegin, [] {
            cpu.eax = 1;
            ret(4);
        });
        dispatch_replace(gva::SysSignatureAdd, [] {
            std::vector<uint8_t> bytes(fuzz_arg(2));
            if (!bytes.empty()) guest_read(fuzz_arg(1), bytes.data(), static_cast<uint32_t>(bytes.size()));
            sign(bytes.data(), bytes.size(), g_signature);
            cpu.eax = 0;
            ret(12);
        });
        dispatch_replace(gva::SysSignatureEnd, [] {
            guest_write(fuzz_arg(1), g_signature, 20);
            cpu.eax = 0;
            ret(8);
        });
        dispatch_replace(gva::TitleAlloc, [] {
            const uint32_t n = fuzz_arg(1);
            const uint64_t start = (uint64_t{g_bump} + 15) & ~uint64_t{15};
            cpu.eax = 0;
            if (start + n + kGuard <= kHeapEnd) {
                cpu.eax = static_cast<GuestVa>(start);
                guard(cpu.eax, n);
                g_blocks.push_back({cpu.eax, n});
                g_bump = static_cast<GuestVa>(start + n + kGuard);
            }
            ret();
        });
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            store32(kCrc32Table + 4 * i, c);
        }
        return true;
    }();
    (void)done;
}

uint32_t crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = load32(kCrc32Table + 4 * ((crc ^ data[i]) & 0xFF)) ^ (crc >> 8);
    return crc;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 2 || size > kMaxInput) return 0;
    const uint8_t flags = data[0];
    const uint32_t capacity = data[1] * 16u;
    g_file.assign(data + 2, data + size);
    if ((flags & 2) && g_file.size() >= 28) sign(g_file.data() + 28, g_file.size() - 28, g_file.data() + 4);
    if ((flags & 1) && g_file.size() >= 28) {
        const uint32_t crc = crc32(g_file.data(), 24);
        for (int i = 0; i < 4; ++i) g_file[24 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }

    fuzz_guest_start(kStackTop);
    g_bump = kHeapStart;
    g_blocks.clear();
    const GuestVa rec = unit_record(0);
    test_guest_clear(rec, kUnitBytes);
    guest_write(rec + kUnitRoot, "U:\\", 4);
    guest_write(rec + kUnitFolder, "U:\\S\\", 6);
    guest_write(kScratch, "f.bin", 6);
    const GuestVa size_out = kScratch + 0x10, buffer_out = kScratch + 0x14;

    guard(kBuffer, capacity);
    fuzz_call(gva::ReadSaveFile, {0, kScratch, kBuffer, size_out, capacity});
    FUZZ_CHECK(intact(kBuffer, capacity));
    fuzz_call(gva::ReadSaveFileAlloc, {0, kScratch, buffer_out, size_out});
    for (const auto& [block, n] : g_blocks)
        FUZZ_CHECK(intact(block, n));
    FUZZ_CHECK(cpu.esp == kStackTop);
    return 0;
}
