// The effect loader over effect files taken from the input: LoadEffectGroup reads the file through
// a stream fake, twice under one name (the second load shares the block). A loaded group then runs
// a few ticks: its emitter, and its particles' programs through KindProgram or, by the first
// byte, ReverseKindProgram (every kind byte of the table, so kinds the block lacks are met too);
// then both groups are destroyed. A refused file must leave nothing behind: no heap block, no
// def, no linked group, every group and particle in its pool, no open stream. A file that loads
// must be freed whole by the destruction. The first input byte picks the shape table's
// point-list index, the kind function and whether the texture dictionary has the texture; the
// rest is the file.
#include <cmath>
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
#include "title/engine/core/vector/eng_float.h"
#include "title/flow/flow_names.h"

using namespace effects;

GUEST_EXTERN(EngVec3Length, 0x1AFF4C)

namespace {
constexpr GuestVa kStackTop = 0x00300000, kName = 0x00400000, kTexture = 0x00410000, kStream = 0x00420000;
constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
constexpr uint32_t kMaxInput = 1u << 20;
// The emitter's shapes and modes and the size and age cases, each table in its code order.
constexpr GuestVa kShapes[8] = {0x789C9, 0x789DA, 0x78A1D, 0x78A96, 0x78AC6, 0x78B12, 0x78B3A, kPointListCase};
constexpr GuestVa kModes[4] = {0x78BF8, 0x78C0C, 0x78C62, 0x78DD4};
constexpr GuestVa kSizeCases[4] = {0x077602, 0x077A1C, 0x077A97, 0x077AF9};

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
        // The engine's vector routines: a point copied, a length, a unit vector (zero stays zero).
        dispatch_replace(gva::EngTransformPoints, [] {
            for (uint32_t c = 0; c < 12; c += 4) store32(fuzz_arg(0) + c, load32(fuzz_arg(1) + c));
            ret();
        });
        dispatch_replace(gva::EngVec3Length, [] {
            double s = 0;
            for (uint32_t c = 0; c < 12; c += 4) s += loadf32(fuzz_arg(0) + c) * loadf32(fuzz_arg(0) + c);
            fld(std::sqrt(s));
            ret();
        });
        dispatch_replace(gva::EngVec3Normalize, [] {
            double s = 0;
            for (uint32_t c = 0; c < 12; c += 4) s += loadf32(fuzz_arg(1) + c) * loadf32(fuzz_arg(1) + c);
            const double k = s > 0 ? 1 / std::sqrt(s) : 0;
            for (uint32_t c = 0; c < 12; c += 4) storef32(fuzz_arg(0) + c, loadf32(fuzz_arg(1) + c) * k);
            fld(std::sqrt(s));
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
    const uint32_t point_list_at = data[0] & 7;  // the point list's case swapped to this index
    for (uint32_t i = 0; i < kShapeCount; ++i)
        store32(kShapeCases + 4 * i, kShapes[i == point_list_at ? 7 : i == 7 ? point_list_at : i]);
    for (uint32_t i = 0; i < kModeCount; ++i) store32(kModeCases + 4 * i, kModes[i]);
    for (uint32_t i = 0; i < 4; ++i) store32(kSizeAgeCases + 4 * i, kSizeCases[i]);
    const GuestVa kind_function = (data[0] & 0x40) ? gva::ReverseKindProgram : gva::KindProgram;
    for (uint32_t k = 0; k < 256; ++k) {
        store32(kDefaultKindFuncs + kKindFuncBytes * k + kKindFuncYoung, kind_function);
        store32(kDefaultKindFuncs + kKindFuncBytes * k + kKindFuncOld, kind_function);
    }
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
    // A few ticks of emitting and of the programs, with particles of the first kinds and one the
    // block has no entry for.
    fuzz_call(gva::SetEffectActive, {a, 1});
    store32(kCurrentGroup, b);
    test_guest_clear(kName + 0x100, kChildBytes);
    for (uint32_t kind : {0u, 1u, 2u, 200u}) fuzz_call(gva::TakePoolObjects, {kName + 0x100, kind, 3});
    for (int t = 0; t < 3; ++t) fuzz_call(gva::UpdateEffectLists, {1});
    fuzz_call(gva::DestroyAllEffectGroups, {});
    check_nothing_kept();
    FUZZ_CHECK(cpu.esp == kStackTop);
    return 0;
}
