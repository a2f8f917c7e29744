// The effect loader over effect files taken from the input: LoadEffectGroup reads the file through
// a stream fake, twice under one name (the second load shares the block), and both groups are
// destroyed again. A refused file must leave nothing behind: no heap block, no def, no linked
// group, every group and particle in its pool, no open stream. A file that loads must be freed
// whole by the destruction. The first input byte picks the shape table's point-list index and
// whether the texture dictionary has the texture; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/flow/flow_names.h"

using namespace effects;

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00400000, kTexture = 0x00410000, kStream = 0x00420000;
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr uint32_t kMaxInput = 1u << 20;

std::vector<uint8_t> g_file;
size_t g_cursor = 0;
bool g_stream_open = false, g_texture_known = false;
GuestVa g_bump = kHeapStart;
std::map<GuestVa, uint32_t> g_live;

void setup_once() {
    static const bool done = [] {
        test_guest_window();
        dispatch_replace(gva::EngStreamOpen, [] {
            g_cursor = 0;
            g_stream_open = true;
            cpu.eax = kStream;
            ret();
        });
        dispatch_replace(gva::EngStreamRead, [] {
            const size_t n = std::min<size_t>(fuzz_arg(2), g_file.size() - g_cursor);
            if (n) guest_write(fuzz_arg(1), g_file.data() + g_cursor, static_cast<uint32_t>(n));
            g_cursor += n;
            cpu.eax = static_cast<uint32_t>(n);
            ret();
        });
        dispatch_replace(gva::EngStreamClose, [] {
            g_stream_open = false;
            cpu.eax = 1;
            ret();
        });
        dispatch_replace(gva::TitleAlloc, [] {
            const uint32_t n = fuzz_arg(1);
            const uint64_t start = (uint64_t{g_bump} + 15) & ~uint64_t{15};
            cpu.eax = 0;
            if (start + n <= kHeapEnd) {
                cpu.eax = static_cast<GuestVa>(start);
                g_live[cpu.eax] = n;
                g_bump = static_cast<GuestVa>(start + n);
            }
            ret();
        });
        dispatch_replace(gva::TitleFree, [] {
            FUZZ_CHECK(g_live.erase(fuzz_arg(0)) == 1);
            ret();
        });
        dispatch_replace(gva::EngTextureRead, [] {
            cpu.eax = g_texture_known ? kTexture : 0;
            ret();
        });
        for (GuestVa va : {gva::EngTextureDestroy, gva::EngTextureGetMipmapping, gva::EngTextureGetAutoMipmapping,
                           gva::EngTextureSetMipmapping, gva::EngTextureSetAutoMipmapping})
            dispatch_replace(va, [] {
                cpu.eax = 1;
                ret();
            });
        dispatch_replace(gva::CrtSin, [] {
            fld(0.0);
            ret();
        });
        return true;
    }();
    (void)done;
}

size_t chain_length(GuestVa head, uint32_t next) {
    size_t n = 0;
    for (GuestVa v = load32(head); v != 0 && n < 5000; v = load32(v + next)) ++n;
    return n;
}

void check_nothing_kept() {
    FUZZ_CHECK(g_live.empty());
    FUZZ_CHECK(!g_stream_open);
    FUZZ_CHECK(load32(kDefList) == 0);
    FUZZ_CHECK(load32(kList0) == 0 && load32(kList1) == 0);
    FUZZ_CHECK(chain_length(kGroupFreeHead, kGroupNext) == kGroupCount);
    FUZZ_CHECK(chain_length(kChildFreeHead, kChildNext) == kChildCount);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    g_texture_known = (data[0] & 0x80) != 0;
    g_file.assign(data + 1, data + size);

    fuzz_guest_start(kStackTop);
    g_bump = kHeapStart;
    g_live.clear();
    test_guest_clear(kShapeCases, 4 * kShapeCount);
    store32(kShapeCases + 4 * (data[0] & 7), kPointListCase);
    test_guest_clear(kTexture, 0x100);
    for (GuestVa va : {kList0, kList1, kDefList, kCurrentGroup}) store32(va, 0);
    store32(kChildFreeHead, kChildRecords);
    store32(kGroupFreeHead, kGroupRecords);
    fuzz_call(gva::InitEffectSystem, {});
    guest_write(kName, "fx.eff", 7);

    const GuestVa a = fuzz_call(gva::LoadEffectGroup, {kName});
    if (a == 0) {
        check_nothing_kept();
        return 0;
    }
    const GuestVa b = fuzz_call(gva::LoadEffectGroup, {kName});
    FUZZ_CHECK(b != 0);
    FUZZ_CHECK(!g_stream_open);
    FUZZ_CHECK(load32(load32(a + kGroupDef) + kDefData) == load32(load32(b + kGroupDef) + kDefData));
    fuzz_call(gva::DestroyAllEffectGroups, {});
    check_nothing_kept();
    FUZZ_CHECK(cpu.esp == kStackTop);
    return 0;
}
