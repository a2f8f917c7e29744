// A batch from the input (positions of up to 48 vertices as raw float bits, so NaNs and
// infinities too, and up to 32 triangles over them) through the transform, culling and clipping
// stages under the projection the input picks. Array storage comes from a bump heap with a guard
// behind every block, so a stage that writes past what it was given, or an index that names no
// vertex, stops the run although the guest window itself never faults.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/fuzz/guest_fuzz.h"

// Pushes one batch through three guest stages in a fixed order: transform, back-face culling,
// clipping, each in its perspective or parallel form. The stages share six array records in guest
// memory; before each call the slot table is rewritten to name the records for that stage, which
// works on what the earlier ones left there. Host routines stand in for the guest's array
// allocation and growth, so take() supplies the storage and logs it for check_guards(). The
// replacements are installed once, while heap, records and batch are rebuilt for each input. The
// final checks compare counts and indices across the records.
GUEST_EXTERN(EngTransformParallel, 0x1BB15C)
GUEST_EXTERN(EngTransformPerspective, 0x1BBAB8)
GUEST_EXTERN(EngCullBackFacesParallel, 0x1BC440)
GUEST_EXTERN(EngCullBackFacesPerspective, 0x1BC7EB)
GUEST_EXTERN(EngClipTrianglesParallel, 0x1BDF49)
GUEST_EXTERN(EngClipTrianglesPerspective, 0x1BD140)
GUEST_EXTERN(EngPipelineArrayAllocate, 0x1B6274)
GUEST_EXTERN(EngPipelineArrayResize, 0x1B630E)
GUEST_EXTERN(EngPipelineArraysReleaseUnused, 0x1BF363)
GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

namespace {
constexpr GuestVa kStackTop = 0x00300000;
constexpr GuestVa kPipeline = 0x00400000, kSet = 0x00400100, kSlots = 0x00400400, kBindings = 0x00400440,
                  kBinding = 0x00400480, kStage = 0x00400500, kView = 0x00400800, kSurface = 0x00400A00;
constexpr GuestVa kSource = 0x00500000, kBatch = 0x00600000, kIndices = 0x00700000;
constexpr GuestVa kHeapStart = 0x01000000, kHeapEnd = 0x03000000;
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint32_t kMaxVertices = 48, kMaxTriangles = 32;
// Each value is both a record's index for rec() and the number slots() writes; kRecords is their
// count, six.
enum Record : uint32_t { kSourceRec, kViewsRec, kScreensRec, kBatchRec, kIndicesRec, kEdgesRec, kRecords };

GuestVa g_next = kHeapStart;
std::vector<std::pair<GuestVa, uint32_t>> g_blocks;  // every block handed out, with its size

// Records of 28 bytes follow a 20-byte set header, so kIndicesRec (4) lies at kSet + 132. Within a
// record: flags at 0, stride at 2, storage at 4 and again at 8, capacity at 12, elements in use at
// 16.
GuestVa rec(uint32_t i) { return kSet + 20 + 28 * i; }

// Blocks start on 16 bytes and are not reused within a run. From 0x01000000, 100 bytes put the
// guard at 0x01000064 and the next block at 0x01000080.
GuestVa take(uint32_t bytes) {
    const GuestVa block = (g_next + 15) & ~15u;
    FUZZ_CHECK(block + bytes + kGuard < kHeapEnd);
    for (uint32_t i = 0; i < kGuard; ++i) store8(block + bytes + i, kGuardByte);
    g_blocks.emplace_back(block, bytes);
    g_next = block + bytes + kGuard;
    return block;
}
// Covers blocks that resize() has since replaced too, so a late write through an old pointer past
// its end still shows.
void check_guards() {
    for (const auto& [block, bytes] : g_blocks)
        for (uint32_t i = 0; i < kGuard; ++i) FUZZ_CHECK(load8(block + bytes + i) == kGuardByte);
}

// (array, count, stride): fresh storage; (array, count): storage moved to a larger block.
void allocate() {
    const GuestVa a = fuzz_arg(0);
    const uint32_t count = fuzz_arg(1), stride = fuzz_arg(2) & 0xFFFF, block = take(count * stride);
    // Bit 0 is added and the other flag bits are kept.
    store16(a, load16(a) | 1);
    store16(a + 2, static_cast<uint16_t>(stride));
    store32(a + 4, block);
    store32(a + 8, block);
    store32(a + 12, count);
    store32(a + 16, 0);
    cpu.eax = a;
    ret();
}
void resize() {
    const GuestVa a = fuzz_arg(0);
    const uint32_t count = fuzz_arg(1), stride = load16(a + 2), block = take(count * stride);
    // Only elements in use move, and no more than the new count: 48 used at stride 2, resized to
    // 100, copies 96 bytes. The copy has to come before the record's pointer is overwritten, as it
    // reads through it.
    const uint32_t keep = std::min(load32(a + 16), count) * stride;
    for (uint32_t b = 0; b < keep; ++b) store8(block + b, load8(load32(a + 4) + b));
    store32(a + 4, block);
    store32(a + 8, block);
    store32(a + 12, count);
    if (load32(a + 16) > count) store32(a + 16, count);
    cpu.eax = a;
    ret();
}
void no_next_stage() {
    cpu.eax = 0;
    ret();
}
void release_set() {
    store32(kPipeline + 16, 1);
    ret();
}

void setup_once() {
    static const bool done = [] {
        fuzz_guest_start(kStackTop);
        dispatch_replace(gva::EngPipelineArrayAllocate, allocate);
        dispatch_replace(gva::EngPipelineArrayResize, resize);
        dispatch_replace(gva::EngPipelineArraysReleaseUnused, no_next_stage);
        dispatch_replace(gva::EngPipelineArraysFree, release_set);
        // The title's polygon edge tables: perspective, then parallel.
        const GuestVa edges[12] = {0x1CB9DA, 0x1CBC2C, 0x1CBE7E, 0x1CC085, 0x1CC2A1, 0x1CC453,
                                   0x1CC61D, 0x1CC86F, 0x1CCAC1, 0x1CCCC8, 0x1CCED5, 0x1CD087};
        for (uint32_t k = 0; k < 12; ++k) store32(0x24090C + 4 * k, edges[k]);
        return true;
    }();
    (void)done;
}

// Fills the table from slot 0; slots past the list keep their earlier value. A -1 is stored as
// 0xFFFFFFFF.
void slots(std::initializer_list<int32_t> records) {
    uint32_t s = 0;
    for (int32_t r : records) store32(kSlots + 4 * s++, static_cast<uint32_t>(r));
}

float input_float(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size < 3) return 0;
    const bool perspective = (data[0] & 1) != 0;
    // nv is 1 to 48 and nt 0 to 32: bytes 50 and 33 give 3 vertices and no triangles. At least one
    // vertex is needed because the indices are later reduced modulo nv.
    const uint32_t nv = 1 + data[1] % kMaxVertices, nt = data[2] % (kMaxTriangles + 1);
    if (size < 3 + 12 * nv + 3 * nt) return 0;
    const uint8_t* positions = data + 3;
    const uint8_t* indices = positions + 12 * nv;

    guest_cpu_reset();
    cpu.esp = kStackTop;
    // Single precision (0x007F) or double (0x027F); both mask the x87 exceptions, so NaN and
    // infinite positions do not trap.
    cpu.x87_control = (data[0] & 2) != 0 ? 0x007F : 0x027F;
    g_next = kHeapStart;
    // The old list must go along with the heap position, or check_guards() would look for guards
    // where new blocks now lie.
    g_blocks.clear();
    storef32(0x2311C8, 1.0);
    storef32(0x2311D8, 0.0);
    storef32(0x2313B0, 255.0);
    store32(0x3F3020, kPipeline);
    store32(0x3F3028, 1);
    store32(0x3F3120, kView);
    store32(0x3F3120 + 0x200 + 4 + 4, 0);  // the default render state's shade flags
    store32(0x3F3038, 0x200);
    store32(kPipeline + 20, kSet);
    store16(kSet, 0);
    store16(kSet + 2, kRecords);
    store32(kSet + 4, kPipeline);
    store32(kSet + 8, kSlots);
    store32(kSet + 16, kBindings);
    for (uint32_t r = 0; r < kRecords; ++r) {
        store32(kBindings + 4 * r, kBinding);
        // Clears pointers and counts from the previous input, whose blocks the heap is about to
        // hand out again.
        for (uint32_t w = 0; w < 28; w += 4) store32(rec(r) + w, 0);
    }
    store32(kView + 20, perspective ? 1 : 2);
    store32(kView + 96, kSurface);
    storef32(kView + 128, 0.5);
    storef32(kView + 132, 50.0);
    storef32(kView + 140, 0.5);
    storef32(kView + 144, 0.25);
    store32(kSurface + 12, 640);
    store32(kSurface + 16, 480);

    // The caller's records, written in place: source vertices, the batch, the index list.
    for (uint32_t i = 0; i < nv; ++i) {
        for (uint32_t c = 0; c < 3; ++c) storef32(kSource + 36 * i + 4 * c, input_float(positions + 12 * i + 4 * c));
        // The added i gives each vertex a different value here.
        store32(kSource + 36 * i + 24, 0x80FF8040 + i);
    }
    for (uint32_t w = 0; w < 208; w += 4) store32(kBatch + w, 0);
    // Steps of 20 bytes walk the diagonal of a 4 x 4 float matrix at offset 80, making it the
    // identity.
    for (uint32_t r = 0; r < 4; ++r) storef32(kBatch + 80 + 20 * r, 1.0);
    store32(kBatch, 8 | 4);
    store32(kBatch + 172, nt);
    store32(kBatch + 176, nv);
    // Every starting index names a vertex (byte 200 with 48 vertices becomes 8), so a bad index at
    // the end comes from the stages.
    for (uint32_t k = 0; k < 3 * nt; ++k) store16(kIndices + 2 * k, static_cast<uint16_t>(indices[k] % nv));
    // Only these three records start with storage; views, screens and edges stay zero for the
    // stages to fill.
    const GuestVa callers[3][3] = {{kSourceRec, kSource, 36}, {kBatchRec, kBatch, 208}, {kIndicesRec, kIndices, 2}};
    for (const auto& [r, at, stride] : callers) {
        store16(rec(r), 7);
        store16(rec(r) + 2, static_cast<uint16_t>(stride));
        store32(rec(r) + 4, at);
        store32(rec(r) + 12, r == kIndicesRec ? 3 * nt : r == kSourceRec ? nv : 1);
        store32(rec(r) + 16, r == kIndicesRec ? 3 * nt : r == kSourceRec ? nv : 1);
    }

    slots({kSourceRec, kViewsRec, kScreensRec, kBatchRec});
    store32(kPipeline + 16, 3);
    FUZZ_CHECK(fuzz_call(perspective ? gva::EngTransformPerspective : gva::EngTransformParallel, {kStage, kView}) == 1);
    check_guards();

    slots({kViewsRec, kScreensRec, kIndicesRec, kBatchRec});
    store32(kPipeline + 16, 2);
    FUZZ_CHECK(fuzz_call(perspective ? gva::EngCullBackFacesPerspective : gva::EngCullBackFacesParallel, {kStage, kSet}) == 1);
    // Culling may drop triangles but not add them.
    FUZZ_CHECK(load32(kBatch + 172) <= nt);

    slots({kViewsRec, kScreensRec, kIndicesRec, kBatchRec, -1, kEdgesRec});
    store32(kPipeline + 16, 2);
    FUZZ_CHECK(fuzz_call(perspective ? gva::EngClipTrianglesPerspective : gva::EngClipTrianglesParallel, {kStage, kSet}) == 1);
    // The block list still holds the transform's blocks, so this also catches overruns made during
    // culling.
    check_guards();

    const uint32_t vertices = load32(rec(kViewsRec) + 16), used = load32(rec(kIndicesRec) + 16);
    FUZZ_CHECK(load32(rec(kScreensRec) + 16) == vertices);
    // Clipping may only add to the nv vertices, and 16-bit indices reach no more than 0x10000 of
    // them.
    FUZZ_CHECK(vertices <= 0x10000 && vertices >= nv);
    // The word was zeroed with the batch, so these counts are compared only if a stage has set it.
    // Each added vertex needs one edge record: 3 vertices grown to 5 means 2.
    if (load32(kBatch + 180) != 0) {
        FUZZ_CHECK(load32(kBatch + 172) == used / 3);
        FUZZ_CHECK(load32(kBatch + 176) == vertices);
        FUZZ_CHECK(load32(rec(kEdgesRec) + 16) == vertices - nv);
    }
    // The pointer is read back from the record because resize() may have moved the list away from
    // kIndices.
    const GuestVa list = load32(rec(kIndicesRec) + 4);
    for (uint32_t k = 0; k < used; ++k) FUZZ_CHECK(load16(list + 2 * k) < vertices);
    return 0;
}
