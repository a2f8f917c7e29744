/*
 * Checks how prebuilt mesh data of geometries and world sectors is sized, written to a stream and
 * read back. entry_with() lays out a source entry in guest memory; the write routine turns it into
 * a chunk of tag, header and vertex bytes, and the read routine builds a new entry with its own
 * pointers, buffer, materials and shaders. Fakes replace the resource cache, the vertex buffers
 * and the shader lookup. Their logs live, freed and created let the tests with damaged chunks
 * check that a refused read leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <list>
#include <set>

#include "tests/title/engine/refuse_nth_call.h"
#include "tests/title/engine/world_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/prebuilt_names.h"

using namespace eng_prebuilt;
using stream_test::Bytes;
using stream_test::words;

namespace {
// Addresses from here are handed out by bump() and not reused within a test, so two handles or
// entries never coincide.
constexpr GuestVa kArena = 0x02100000;  // cache entries and vertex buffers of the fakes
constexpr GuestVa kGeometry = engine_test::kScratch + 0xC000, kTarget = kGeometry + 0x200,
                  kSector = kGeometry + 0x400, kWorld = kGeometry + 0x600, kMeshHeader = kGeometry + 0x800;
constexpr uint32_t kShaderBase = 0x5000;
}  // namespace

// Fakes of the resource cache (entries from an arena of the test, the live ones kept), the
// graphics library's vertex buffers (a handle's bytes start 16 bytes after it), the vertex
// shader cache and the sector's world.
class PrebuiltTest : public WorldTest {
protected:
    // What the cache was asked to free, with the buffer handle the entry's header held at that
    // moment. The handle tells a failure before a buffer existed, 0, from one after it.
    struct Freed {
        GuestVa entry;
        uint32_t handle;
    };

    void SetUp() override {
        WorldTest::SetUp();
        next_ = kArena;
        test_guest_clear(kGeometry, 0x1000);
        store32(kFormatTag, kAcceptedTag);
        // The entry has 24 bytes in front of its data: the size at +8, the owner at +12, the
        // address of the owner's slot at +16 and the release routine at +20. The slot is filled at
        // once, so a reader that fails later has to free the entry to get the slot cleared.
        fakes_.emplace_back(gva::EngResCacheAlloc, [this] {
            const GuestVa entry = bump(24 + stack_arg32(2));
            store32(entry + 8, stack_arg32(2));
            store32(entry + 12, stack_arg32(0));
            store32(entry + 16, stack_arg32(1));
            store32(entry + 20, stack_arg32(3));
            if (stack_arg32(1) != 0) store32(stack_arg32(1), entry);
            live.insert(entry);
            answer_eax(entry);
            ret();
        });
        // The handle is read before anything else changes. Clearing the slot through the address
        // at +16 is what lets the tests expect 0 there after a refused read. The release routine
        // at +20 is not called.
        fakes_.emplace_back(gva::EngResCacheFree, [this] {
            const GuestVa entry = stack_arg32(0);
            freed.push_back({entry, load32(entry + kEntryData + kHdrBuffer)});
            if (load32(entry + 16) != 0) store32(load32(entry + 16), 0);
            live.erase(entry);
            answer_eax(1);
            ret();
        });
        fakes_.emplace_back(gva::GfxCreateVertexBuffer, [this] {
            // Logged before the refusal, so an empty log means the library was not even asked for
            // a buffer.
            created.push_back(stack_arg32(0));
            if (fail_create) {
                // A failing HRESULT, out of memory; the caller's handle word is left untouched.
                answer_eax(0x8007000E);
                return ret();
            }
            const GuestVa buffer = bump(16 + stack_arg32(0));
            store32(stack_arg32(4), buffer);
            answer_eax(0);
            ret();
        });
        fakes_.emplace_back(gva::GfxVertexBufferLock, [] {
            // The locked address is the handle plus 16 plus the requested offset, the same place
            // where entry_with() puts the vertex bytes.
            store32(stack_arg32(3), stack_arg32(0) + 16 + stack_arg32(1));
            answer_eax(0);
            ret();
        });
        fakes_.emplace_back(gva::EngVertexShaderGet, [] {
            // Making the answer depend on the format bits lets a test see which format was looked
            // up: 0x152 gives 0x5152.
            answer_eax(kShaderBase + stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(gva::EngWorldSectorGetWorld, [] {
            answer_eax(kWorld);
            ret();
        });
    }
    void TearDown() override {
        // The fakes go first, so the base class takes the engine down with the real routines in
        // place.
        fakes_.clear();
        WorldTest::TearDown();
    }

    GuestVa bump(uint32_t bytes) {
        const GuestVa va = next_;
        // Rounds up to 32 bytes, so 48 bytes advance the arena by 64. Addresses stay 32-byte
        // aligned because the arena starts aligned, and the block is cleared before use.
        next_ += (bytes + 31) & ~31u;
        test_guest_clear(va, bytes);
        return va;
    }

    // An entry with the records' index counts, 4 vertices of `stride` bytes (byte i = i ^ 0x5A)
    // and format bits 0x152; its index lists hold 100 + k.
    GuestVa entry_with(const std::vector<uint32_t>& counts, uint32_t stride = 12) {
        const uint32_t n = static_cast<uint32_t>(counts.size());
        uint32_t room = kHdrFixed + kRecSize * n;
        // Each list needs two bytes per index, plus 16 as room for the alignment in front of it.
        for (uint32_t c : counts) room += 16 + 2 * c;
        const GuestVa entry = bump(kEntryData + room), hdr = entry + kEntryData;
        store16(hdr + kHdrRecords, static_cast<uint16_t>(n));
        store16(hdr + 4, 0x1234);  // carried unchanged
        store32(hdr + kHdrVertices, 4);
        store32(hdr + kHdrStride, stride);
        store32(hdr + kHdrFormat, 0x152);
        const GuestVa buffer = bump(16 + 4 * stride);
        for (uint32_t i = 0; i < 4 * stride; ++i) store8(buffer + 16 + i, static_cast<uint8_t>(i ^ 0x5A));
        store32(hdr + kHdrBuffer, buffer);
        store32(hdr + kHdrFirst, hdr + kHdrFixed);
        store32(hdr + kHdrEnd, hdr + kHdrFixed + kRecSize * n);
        GuestVa at = hdr + kHdrFixed + kRecSize * n;
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa rec = hdr + kHdrFixed + kRecSize * i;
            // Rounds up to the next multiple of 16. With counts {3, 5} the first list takes 6
            // bytes, so the second starts 16 bytes after it and not 6.
            at = (at + 15) & ~15u;
            store32(rec + 0, 7 * i);
            store32(rec + kRecIndexCount, counts[i]);
            store32(rec + kRecIndices, at);
            // Markers for words that only make sense in the writer's memory. The reader has to
            // replace both, and the round trip test looks for the new values.
            store32(rec + kRecMaterial, 0xDEAD0000 + i);
            store32(rec + kRecShader, 0xBEEF);
            for (uint32_t k = 0; k < counts[i]; ++k) store16(at + 2 * k, static_cast<uint16_t>(100 + k));
            at += 2 * counts[i];
        }
        // The lists sit at 16-byte aligned addresses, as in the cache's entries.
        store32(hdr + kHdrSize, at - hdr);
        return entry;
    }
    // The owner's mesh header with the mesh words given (entry word +8).
    static void mesh_header(GuestVa owner, uint32_t word, const std::vector<uint32_t>& materials) {
        // All owners share the one kMeshHeader block, so a second call replaces the first. The
        // count is a 16-bit word at +4, and entries of 12 bytes start at +16 with the material in
        // their last word.
        test_guest_clear(kMeshHeader, 0x100);
        store16(kMeshHeader + 4, static_cast<uint16_t>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i) store32(kMeshHeader + 16 + 12 * static_cast<uint32_t>(i) + 8, materials[i]);
        store32(owner + word, kMeshHeader);
    }
    Bytes written(GuestVa routine, GuestVa object) {
        // The routine has to answer the stream even when it writes nothing, as it does for an
        // owner without prebuilt data.
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(routine, {s, object}), s);
        return close_written(s);
    }
    // A chunk of the given body (tag first) as the writer lays it out.
    static Bytes chunk(const Bytes& body) {
        Bytes b = world_test::chunk_header(1, static_cast<uint32_t>(body.size()));
        stream_test::append(b, body);
        return b;
    }

    // Entries the fake cache has handed out and not taken back. Those made by entry_with() are not
    // among them.
    std::set<GuestVa> live;
    std::vector<Freed> freed;
    std::vector<uint32_t> created;
    bool fail_create = false;

private:
    std::list<ScopedFake> fakes_;
    GuestVa next_ = kArena;
};

TEST_F(PrebuiltTest, OnlyNativeOwnersWithAnEntryHaveData) {
    const GuestVa entry = entry_with({3});
    // The header's size word, four vertices of 12 bytes, and 16 bytes for the chunk header and the
    // tag.
    const uint32_t full = load32(entry + kEntryData) + 4 * 12 + 16;
    struct Case {
        uint32_t flags;
        GuestVa entry;
        uint32_t size;
    };
    // The last case adds other flag bits to kNative, so the check has to test the bit and not
    // compare the whole word.
    for (const Case c : {Case{0, entry, 0}, Case{kNative, 0, 0}, Case{kNative | 0x18, entry, full}}) {
        store32(kGeometry + kOwnerFlags, c.flags);
        store32(kGeometry + kGeoSlot, c.entry);
        EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamGetSize, {kGeometry}), c.size);
        if (c.size == 0) {
            EXPECT_TRUE(written(gva::EngGeometryPrebuiltStreamWrite, kGeometry).empty());
        }
        // A sector takes its world's flags.
        store32(kWorld + kOwnerFlags, c.flags);
        store32(kSector + kSectorSlot, c.entry);
        EXPECT_EQ(call_guest(gva::EngWorldSectorPrebuiltStreamGetSize, {kSector}), c.size);
    }
}

TEST_F(PrebuiltTest, WriteThenReadRebuildsTheEntry) {
    const GuestVa old = entry_with({3, 5});
    const GuestVa oh = old + kEntryData;
    // The size word covers the fixed words, the records and the index lists with their padding,
    // but not the vertex bytes, which follow the header in the chunk.
    const uint32_t size = load32(oh + kHdrSize);
    store32(kGeometry + kOwnerFlags, kNative);
    store32(kGeometry + kGeoSlot, old);
    const Bytes b = written(gva::EngGeometryPrebuiltStreamWrite, kGeometry);
    // Tag, header as it is in memory, vertex bytes.
    Bytes body = words({kAcceptedTag});
    stream_test::append(body, guest_bytes(oh, size));
    stream_test::append(body, guest_bytes(load32(oh + kHdrBuffer) + 16, 48));
    EXPECT_EQ(b, chunk(body));
    EXPECT_EQ(b.size(), call_guest(gva::EngGeometryPrebuiltStreamGetSize, {kGeometry}));

    // The target starts without an entry, so whatever is found in its slot afterwards was put
    // there by the read.
    store32(kTarget + kGeoSlot, 0);
    mesh_header(kTarget, kGeoMeshHeader, {0xAAA0, 0xAAA1});
    EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamRead, {reading(b), kTarget}), kTarget);
    const GuestVa entry = load32(kTarget + kGeoSlot);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(load32(entry + 12), kTarget);
    EXPECT_EQ(load32(entry + 20), gva::EngInstancedMeshSetRelease);
    const GuestVa h = entry + kEntryData;
    // The same words, apart from the buffer handle, the record pointers and the filled words.
    for (uint32_t off : {kHdrSize, 4u, kHdrVertices, kHdrStride, kHdrFormat})
        EXPECT_EQ(load32(h + off), load32(oh + off)) << off;
    // The chunk carries the writer's addresses. The reader has to work these two out again from
    // its own header, or they would point into the old entry.
    EXPECT_EQ(load32(h + kHdrFirst), h + kHdrFixed);
    EXPECT_EQ(load32(h + kHdrEnd), h + kHdrFixed + 2 * kRecSize);
    GuestVa previous_end = h + kHdrFixed + 2 * kRecSize;
    for (uint32_t i = 0; i < 2; ++i) {
        const GuestVa rec = h + kHdrFixed + kRecSize * i;
        EXPECT_EQ(load32(rec), 7 * i);
        const GuestVa list = load32(rec + kRecIndices);
        // The reader lays the lists out as entry_with() does: each starts at the next 16-byte
        // boundary after the end of the one before, the first after the last record.
        EXPECT_EQ(list, (previous_end + 15) & ~15u) << i;
        EXPECT_EQ(guest_bytes(list, 2 * load32(rec + kRecIndexCount)),
                  guest_bytes(load32(oh + kHdrFixed + kRecSize * i + kRecIndices), 2 * load32(rec + kRecIndexCount)));
        previous_end = list + 2 * load32(rec + kRecIndexCount);
        EXPECT_EQ(load32(rec + kRecMaterial), 0xAAA0 + i);
        EXPECT_EQ(load32(rec + kRecShader), kShaderBase + 0x152);
    }
    // One buffer for the whole entry, 4 vertices of 12 bytes each.
    EXPECT_EQ(created, std::vector<uint32_t>{48});
    EXPECT_NE(load32(h + kHdrBuffer), load32(oh + kHdrBuffer));
    EXPECT_EQ(guest_bytes(load32(h + kHdrBuffer) + 16, 48), guest_bytes(load32(oh + kHdrBuffer) + 16, 48));
    EXPECT_TRUE(freed.empty());
}

TEST_F(PrebuiltTest, NoRecordsAndMissingMeshEntries) {
    // No records: the lists would start at header +40 rounded up; no record is touched.
    const GuestVa none = entry_with({});
    store32(kGeometry + kOwnerFlags, kNative);
    store32(kGeometry + kGeoSlot, none);
    Bytes b = written(gva::EngGeometryPrebuiltStreamWrite, kGeometry);
    EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamRead, {reading(b), kTarget}), kTarget);
    const GuestVa h = load32(kTarget + kGeoSlot) + kEntryData;
    EXPECT_EQ(load32(h + kHdrFirst), h + kHdrFixed);
    EXPECT_EQ(load32(h + kHdrEnd), h + kHdrFixed);
    // A sector without a mesh header, and one with fewer entries than records: material 0.
    store32(kGeometry + kGeoSlot, entry_with({3, 3, 3}));
    // The chunk is written from a geometry and read into a sector, which works because both use
    // the same layout.
    b = written(gva::EngGeometryPrebuiltStreamWrite, kGeometry);
    // -1 stands for no mesh header at all, 1 for a header with one entry against three records. In
    // the second pass record 0 gets 0xCCC0 and the other two get 0, without a read past the end of
    // the header's entries.
    for (int entries : {-1, 1}) {
        SCOPED_TRACE(entries);
        store32(kSector + kSectorSlot, 0);
        store32(kSector + kSectorMeshHeader, 0);
        if (entries >= 0) mesh_header(kSector, kSectorMeshHeader, {0xCCC0});
        EXPECT_EQ(call_guest(gva::EngWorldSectorPrebuiltStreamRead, {reading(b), kSector}), kSector);
        const GuestVa sh = load32(kSector + kSectorSlot) + kEntryData;
        EXPECT_EQ(load32(sh + kHdrFixed + kRecMaterial), entries > 0 ? 0xCCC0u : 0u);
        EXPECT_EQ(load32(sh + kHdrFixed + kRecSize + kRecMaterial), 0u);
        EXPECT_EQ(load32(sh + kHdrFixed + 2 * kRecSize + kRecMaterial), 0u);
    }
}

TEST_F(PrebuiltTest, BadChunksAreRefusedAndTheirEntryFreedWithoutAHandle) {
    const GuestVa good = entry_with({3, 5});
    store32(kGeometry + kOwnerFlags, kNative);
    store32(kGeometry + kGeoSlot, good);
    const Bytes b = written(gva::EngGeometryPrebuiltStreamWrite, kGeometry);
    // Used to cut a chunk 8 bytes before the end of its header.
    const uint32_t size = load32(good + kEntryData);
    // Header word k of the chunk sits at byte 16 + 4 k (chunk header, tag).
    auto with = [&](uint32_t byte, uint32_t value) {
        Bytes m = b;
        for (unsigned i = 0; i < 4; ++i) m[byte + i] = static_cast<uint8_t>(value >> (8 * i));
        return m;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool allocates;
        bool creates = false;
    };
    // allocates separates the checks made before the entry exists, on the tag and the header size,
    // from those that need the header in memory. The record case keeps 0x1234 in the low half and
    // puts 0x40, 64 records, in the upper one. In the vertex case 0x40000000 * 12 is three times
    // 2^32, so a product cut to 32 bits would be 0 and look harmless.
    const Case cases[] = {
        {"tag 4", with(12, 4), false},
        {"header below its fixed words", with(16, 36), false},
        {"header beyond its chunk", with(16, 0xFFFFFFF0), false},
        {"records beyond the header", with(16 + 4, 0x00400000 | 0x1234), true},
        {"an index list past the header", with(16 + kHdrFixed + kRecIndexCount, 1000), true},
        {"vertex bytes beyond 32 bits", with(16 + kHdrVertices, 0x40000000), true},
        {"short header", Bytes(b.begin(), b.begin() + 16 + size - 8), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freed.clear();
        created.clear();
        // Compared after the call: an entry allocated for a refused chunk must have been freed
        // again.
        const size_t before = live.size();
        store32(kTarget + kGeoSlot, 0);
        EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamRead, {reading(c.bytes), kTarget}), 0u);
        EXPECT_EQ(live.size(), before);
        EXPECT_EQ(load32(kTarget + kGeoSlot), 0u);
        EXPECT_EQ(freed.size(), c.allocates ? 1u : 0u);
        // The header bytes from the chunk still hold the writer's buffer handle. The reader has to
        // clear that word before it frees the entry, or the release would act on a buffer this
        // entry never owned.
        if (!freed.empty()) {
            EXPECT_EQ(freed[0].handle, 0u);
        }
        EXPECT_TRUE(created.empty());
    }
    // The library refusing the buffer, and vertex bytes cut short: the entry goes too (with
    // the buffer it had been given, for its release callback to give back).
    fail_create = true;
    freed.clear();
    EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamRead, {reading(b), kTarget}), 0u);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].handle, 0u);
    fail_create = false;
    freed.clear();
    // One byte less than a full chunk: the header passes and a buffer is created, and only then do
    // the vertex bytes run short. The freed entry therefore has a nonzero handle.
    EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamRead, {reading(Bytes(b.begin(), b.end() - 1)), kTarget}), 0u);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_NE(freed[0].handle, 0u);
    EXPECT_EQ(load32(kTarget + kGeoSlot), 0u);
}

TEST_F(PrebuiltTest, AFailedWriteStopsAtOnce) {
    store32(kGeometry + kOwnerFlags, kNative);
    store32(kGeometry + kGeoSlot, entry_with({3}));
    for (unsigned refuse = 1; refuse <= 4; ++refuse) {
        SCOPED_TRACE(refuse);
        // Refusing the nth stream write must leave the call count at n. With refuse = 2, a count
        // of 3 would mean that the writer went on after a failure.
        RefuseNthCall refusing(gva::EngStreamWrite, refuse);
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngGeometryPrebuiltStreamWrite, {s, kGeometry}), 0u);
        EXPECT_EQ(refusing.calls(), refuse);
        close_written(s);
    }
}

TEST_F(PrebuiltTest, TheModuleCountsItsOpens) {
    // The count starts from 0 here, so two opens and one close leave 0 + 1 + 1 - 1 = 1. Each of
    // the three calls answers the globals it was given.
    store32(kOpenCount, 0);
    EXPECT_EQ(call_guest(gva::EngWorldStreamModuleOpen, {engine_test::kGlobals}), engine_test::kGlobals);
    EXPECT_EQ(call_guest(gva::EngWorldStreamModuleOpen, {engine_test::kGlobals}), engine_test::kGlobals);
    EXPECT_EQ(call_guest(gva::EngWorldStreamModuleClose, {engine_test::kGlobals}), engine_test::kGlobals);
    EXPECT_EQ(load32(kOpenCount), 1u);
    EXPECT_EQ(call_guest(gva::EngReturnOne, {}), 1u);
}
