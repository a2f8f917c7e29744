#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <set>

#include "tests/title/engine/world_tree_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/world_stream_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

using namespace eng_world_stream;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;
using world_test::float_bits;
using eng_stream::kChunkExtension;

namespace {
constexpr GuestVa kCtor = stream_test::kTestRoutines + 0x800, kDtor = kCtor + 0x10, kLoggedAlloc = kCtor + 0x20,
                  kMaterialDtor = kCtor + 0x30;
constexpr GuestVa kExtScratch = engine_test::kScratch + 0x18000;
constexpr uint32_t kSets2 = 2u << 16;
constexpr uint32_t kStandardFlags = kFlagColours | kFlagNormals | 0x20 | kSets2 | kFlagSplitExtents;
// Extension chunk bodies the test's extension reader understands: {kFollowUp, id, argument}
// stands for the pipeline-reference extension, {kGiveHeader, header, 0} for the mesh header
// extension of a sector. Any other body is skipped.
constexpr uint32_t kFollowUp = 0xF0110000, kGiveHeader = 0x4EAD0000;
constexpr uint32_t kGivenHeader = 0x00A80000;
constexpr uint32_t kOutOfMemory = 0x80000013;
constexpr GuestVa kMemAlloc = engine_test::kGlobals + 0x130;  // the memory table's alloc

Bytes chunk(uint32_t type, const Bytes& body) {
    Bytes b = world_test::chunk_header(type, static_cast<uint32_t>(body.size()));
    append(b, body);
    return b;
}
void put_word(Bytes& b, size_t at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }
uint32_t word_at(const Bytes& b, size_t at) {
    uint32_t w;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}
// Every chunk header's version word replaced, descending into the chunks that hold chunks.
void set_versions(Bytes& b, size_t at, size_t end, uint32_t packed) {
    while (at + 12 <= end) {
        const uint32_t type = word_at(b, at), length = word_at(b, at + 4);
        put_word(b, at + 8, packed);
        if (type == kChunkWorld || type == kChunkPlane || type == kChunkLeaf || type == 7 || type == 8)
            set_versions(b, at + 12, at + 12 + length, packed);
        at += 12 + length;
    }
}

// The test's own writer of world chunks, field by field as the format lays them out.
struct LeafShape {
    uint32_t n = 2, t = 1;
    bool tree = false;
    Bytes ext;                                      // extension chunk body; none: the standard one
    bool standard_ext = true;
    uint32_t record_n = ~0u, record_t = ~0u;        // counts the record states, when not n and t
    Bytes field;                                    // a collision field other than the 12-byte tree
};
LeafShape leaf_shape(uint32_t n, uint32_t t, bool tree) {
    LeafShape l;
    l.n = n, l.t = t, l.tree = tree;
    return l;
}
struct WorldRecord {
    uint32_t root_leaf;
    float origin[3], vector[3];
    uint32_t triangles, vertices, planes, leaves, collision, flags;
};
struct WorldShape {
    uint32_t flags = kStandardFlags;
    // Nested plane sectors: each has leaf B on its right, the innermost leaf A on its left; with
    // no plane the root is leaf A.
    uint32_t planes = 1;
    uint32_t axis = 4;
    LeafShape a = leaf_shape(2, 1, true), b = leaf_shape(3, 2, false);
    Bytes world_ext;
    bool standard_world_ext = true;
    uint32_t record_bytes = 52, plane_record_bytes = 24;
    bool materials = true;
    std::function<void(WorldRecord&)> patch;
};

uint32_t sets_of(uint32_t flags) {
    if (flags & 0x00FF0000) return (flags >> 16) & 0xFF;
    return (flags & 0x80) ? 2 : (flags & 0x04) ? 1 : 0;
}

// The three-node collision tree: node 1 splits into the leaves 2 and 3.
Bytes standard_field() {
    Bytes f(384, 0);
    const uint8_t nodes[] = {0, 0, 0, 0x80, 1, 2, 0x00, 3, 4, 0x00, 5, 6};
    std::copy(std::begin(nodes), std::end(nodes), f.begin());
    return f;
}
constexpr uint32_t kStandardTreeBytes = 12;

class WorldBytes {
public:
    WorldBytes(const WorldShape& shape, uint32_t ext_bytes) : s_(shape), ext_bytes_(ext_bytes) {}

    Bytes world() const {
        WorldRecord r{};
        r.root_leaf = s_.planes == 0 ? 1 : 0;
        for (int k = 0; k < 3; ++k) r.origin[k] = 2.0f + k, r.vector[k] = 10.0f + k;
        r.planes = s_.planes;
        r.leaves = s_.planes + 1;
        r.triangles = s_.a.t + s_.planes * s_.b.t;
        r.vertices = s_.a.n + s_.planes * s_.b.n;
        r.collision = (s_.a.tree ? kStandardTreeBytes : 0) + s_.planes * (s_.b.tree ? kStandardTreeBytes : 0);
        r.flags = s_.flags;
        if (s_.patch) s_.patch(r);
        Bytes rec = words({r.root_leaf});
        for (float f : r.origin) append(rec, words({float_bits(f)}));
        for (float f : r.vector) append(rec, words({float_bits(f)}));
        append(rec, words({r.triangles, r.vertices, r.planes, r.leaves, r.collision, r.flags}));
        while (rec.size() < s_.record_bytes) append(rec, words({0xABCD0000}));
        rec.resize(s_.record_bytes);
        Bytes body = chunk(1, rec);
        if (s_.materials) append(body, materials());
        append(body, s_.planes == 0 ? leaf(s_.a, 1) : plane(0));
        append(body, chunk(kChunkExtension, s_.standard_world_ext ? filler() : s_.world_ext));
        return chunk(kChunkWorld, body);
    }

    // Two entries: a material, then the same one again.
    Bytes materials() const {
        Bytes list = chunk(1, words({2, 0xFFFFFFFF, 0}));
        Bytes material = chunk(1, words({0, 0x11223344, 0, 0, float_bits(0.25f), float_bits(0.5f), float_bits(0.75f)}));
        append(material, chunk(kChunkExtension, filler()));
        append(list, chunk(7, material));
        return chunk(8, list);
    }

    Bytes leaf(const LeafShape& l, uint32_t id) const {
        Bytes rec = words({id - 1, l.record_t != ~0u ? l.record_t : l.t, l.record_n != ~0u ? l.record_n : l.n});
        for (int k = 0; k < 3; ++k) append(rec, words({float_bits(-1.0f * id - k)}));
        for (int k = 0; k < 3; ++k) append(rec, words({float_bits(1.0f * id + k)}));
        append(rec, words({l.tree ? 1u : 0u, 0}));
        if ((s_.flags & kFlagPrebuilt) == 0) {
            for (uint32_t v = 0; v < l.n; ++v)
                for (uint32_t k = 0; k < 3; ++k) append(rec, words({float_bits(100.0f * id + 3 * v + k)}));
            if (s_.flags & kFlagNormals)
                for (uint32_t v = 0; v < l.n; ++v) append(rec, words({0xA0000000 + 16 * id + v}));
            if (s_.flags & kFlagColours)
                for (uint32_t v = 0; v < l.n; ++v) append(rec, words({0xC0000000 + 16 * id + v}));
            for (uint32_t set = 0; set < sets_of(s_.flags); ++set)
                for (uint32_t v = 0; v < l.n; ++v)
                    append(rec, words({float_bits(0.5f * v + set), float_bits(-0.25f * v - id)}));
            for (uint32_t t = 0; t < l.t; ++t) {
                const uint16_t tri[4] = {static_cast<uint16_t>(t & 1), 0, static_cast<uint16_t>(l.n > 1 ? 1 : 0),
                                         static_cast<uint16_t>(l.n > 2 ? 2 : 0)};
                const uint8_t* p = reinterpret_cast<const uint8_t*>(tri);
                rec.insert(rec.end(), p, p + 8);
            }
        }
        if (l.tree) append(rec, l.field.empty() ? standard_field() : l.field);
        Bytes body = chunk(1, rec);
        append(body, chunk(kChunkExtension, l.standard_ext ? filler() : l.ext));
        return chunk(kChunkLeaf, body);
    }

    // Plane i of the chain (0 the outermost).
    Bytes plane(uint32_t i) const {
        const bool inner = i + 1 == s_.planes;
        Bytes rec = words({s_.axis, float_bits(1.5f), inner ? 1u : 0u, 1, float_bits(1.0f), float_bits(2.0f)});
        while (rec.size() < s_.plane_record_bytes) append(rec, words({0xABCD0000}));
        rec.resize(s_.plane_record_bytes);
        Bytes body = chunk(1, rec);
        append(body, inner ? leaf(s_.a, 1) : plane(i + 1));
        append(body, leaf(s_.b, 2));
        return chunk(kChunkPlane, body);
    }

private:
    // The extension data the fixture's registry writer produces.
    Bytes filler() const { return Bytes(ext_bytes_, 0xE7); }

    const WorldShape& s_;
    uint32_t ext_bytes_;
};

}  // namespace

// The world reader over chunks of the test's writer, with an extension on worlds (8 bytes),
// sectors (4 bytes) and materials whose constructors and destructors keep the set of objects
// alive; an extension reader that understands the follow-up and mesh-header bodies above and
// fails the world's or sectors' read numbered `fail_ext_read_at`; callback B logged; the memory
// table's alloc remembering the world block and failing blocks of at least `fail_alloc_from` bytes.
class WorldReadTest : public WorldTreeTest {
protected:
    struct FollowCall {
        GuestVa registry;
        uint32_t id;
        GuestVa object;
        uint32_t argument;
        bool operator==(const FollowCall&) const = default;
    };

    void register_tree_extensions() override {
        call_guest(gva::EngWorldRegisterExtension, {8, 0x71, kCtor, kDtor, 0});
        call_guest(gva::EngWorldSectorRegisterExtension, {4, 0x72, kCtor, kDtor, 0});
        call_guest(gva::EngMaterialRegisterExtension, {4, 0x73, kCtor, kMaterialDtor, 0});
    }
    void SetUp() override {
        WorldTreeTest::SetUp();
        if (HasFatalFailure()) return;
        storef32(kOriginFactor, 1.0f);
        ext_bytes = 8;
        fakes_.emplace_back(kCtor, [this] {
            alive.insert(stack_arg32(0));
            answer_eax(stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(kDtor, [this] {
            alive.erase(stack_arg32(0));
            // A world or sector is released while its block is still listed (and so unfreed).
            if (!inside_listed_block(stack_arg32(0))) released_unlisted = true;
            answer_eax(stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(kMaterialDtor, [this] {
            alive.erase(stack_arg32(0));
            answer_eax(stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(kLoggedAlloc, [this] {
            guest::HostRoutine rt;
            const uint32_t bytes = stack_arg32(0);
            answer_eax(fail_alloc_from != 0 && bytes >= fail_alloc_from ? 0 : call_cdecl(rt, gva::CrtMalloc, 0, {bytes}));
            if (cpu.eax == 0) refused_bytes = bytes;
            block_bytes[cpu.eax] = bytes;
            ret();
        });
        store32(kMemAlloc, kLoggedAlloc);
        fakes_.emplace_back(gva::EngRegistryStreamRead, [this] {
            guest::HostRoutine rt;
            const GuestVa registry = stack_arg32(0), stream = stack_arg32(1), object = stack_arg32(2);
            const GuestVa length = kExtScratch, body = kExtScratch + 0x10;
            // Worlds and sectors count their reads; materials read theirs as well.
            if (registry == kWorldRegistry || registry == kSectorRegistry) ++ext_reads;
            bool ok = !(registry != eng_world::kMaterialRegistry && ext_reads == fail_ext_read_at) &&
                      call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, kChunkExtension, length, 0}) != 0;
            const uint32_t n = ok ? load32(length) : 0;
            ok = ok && n <= 0x100 && (n == 0 || call_cdecl(rt, gva::EngStreamReadExact, 0, {stream, body, n}) != 0);
            if (ok && n >= 12 && load32(body) == kFollowUp) {
                store32(registry == kWorldRegistry ? kWorldFollowId : kSectorFollowId, load32(body + 4));
                store32(registry == kWorldRegistry ? kWorldFollowArg : kSectorFollowArg, load32(body + 8));
            }
            if (ok && n >= 12 && load32(body) == kGiveHeader) store32(object + eng_world::kSecMeshHeader, load32(body + 4));
            answer_eax(ok ? registry : 0);
            ret();
        });
        fakes_.emplace_back(gva::EngRegistryCallExtCallbackB, [this] {
            follow_calls.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3)});
            answer_eax(stack_arg32(2));
            ret();
        });
    }
    void TearDown() override {
        fakes_.clear();
        WorldTreeTest::TearDown();
    }

    Bytes bytes_of(const WorldShape& shape) const { return WorldBytes(shape, ext_bytes).world(); }

    // The world chunk's contents read, as the callers do after finding its header; the stream
    // is closed again. The world, or 0.
    GuestVa read(const Bytes& bytes) {
        const GuestVa s = open_read(bytes);
        GuestVa w = 0;
        if (call_guest(gva::EngStreamFindChunk, {s, kChunkWorld, 0, 0}) != 0) w = call_guest(gva::EngWorldStreamRead, {s});
        call_guest(gva::EngStreamClose, {s, 0});
        return w;
    }
    Bytes written(GuestVa w) {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngWorldStreamWrite, {w, s}), w);
        return close_written(s);
    }
    void destroy(GuestVa w) { EXPECT_EQ(call_guest(gva::EngWorldDestroy, {w}), 1u); }

    // Whether a listed world's block holds the address (the world itself included).
    static bool inside_listed_block(GuestVa va) {
        using namespace eng_world;
        const GuestVa head = engine_test::kGlobals + load32(kWorldPartOffset) + kWorldPartList;
        for (GuestVa link = load32(head); link != head; link = load32(link)) {
            const GuestVa entry = link - kEntryLink, w = load32(entry + kEntryWorld);
            if (w <= va && va < w + load32(entry + kEntrySize)) return true;
        }
        return false;
    }
    static bool listed(GuestVa w) { return w != 0 && inside_listed_block(w); }
    // A good world read and destroyed: the modules' free lists have their first blocks, so that
    // blocks counted afterwards compare like with like.
    void warm_up() {
        const GuestVa w = read(bytes_of(WorldShape{}));
        ASSERT_NE(w, 0u);
        destroy(w);
    }
    std::set<GuestVa> alive;
    std::map<GuestVa, uint32_t> block_bytes;  // the memory table's blocks and their sizes
    uint32_t refused_bytes = 0;
    std::vector<FollowCall> follow_calls;
    uint32_t fail_alloc_from = 0;
    int ext_reads = 0, fail_ext_read_at = 0;
    bool released_unlisted = false;

private:
    std::list<ScopedFake> fakes_;
};

TEST_F(WorldReadTest, AWorldReadsBackIntoTheBytesItCameFrom) {
    const WorldShape shape;
    const Bytes original = bytes_of(shape);
    const GuestVa w = read(original);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(written(w), original);
    destroy(w);
    EXPECT_TRUE(alive.empty());

    // The oldest and the newest accepted versions read; versions outside them do not.
    for (uint32_t version : {0x31000u, 0x32000u, 0x30FFFu, 0x33000u}) {
        SCOPED_TRACE(version);
        Bytes b = original;
        set_versions(b, 0, b.size(), eng_stream::pack_version(version, 0xFFFF));
        const GuestVa v = read(b);
        EXPECT_EQ(v != 0, version == 0x31000u || version == 0x32000u);
        if (v != 0) destroy(v);
    }
    EXPECT_TRUE(alive.empty());
}

TEST_F(WorldReadTest, TheWorldAndItsTreeAreOneBlockTakenInStreamOrder) {
    storef32(kOriginFactor, 0.5f);
    const GuestVa w = read(bytes_of(WorldShape{}));
    ASSERT_NE(w, 0u);
    namespace ew = eng_world;
    const uint32_t W = load32(kWorldRegistry), S = load32(kSectorRegistry);
    EXPECT_EQ(W, 124u + 8u);
    EXPECT_EQ(S, 148u + 4u);
    // World, plane, two leaves, 5 vertices of 12 + 4 + 4 + 2 x 8 bytes, 3 triangles, one tree.
    const uint32_t size = W + 24 + 2 * S + 5 * 36 + 3 * 8 + 12;
    EXPECT_EQ(block_bytes[w], size);

    // The world record.
    EXPECT_EQ(load8(w + 0), 7u);
    EXPECT_EQ(load16(w + 1), 0u);
    EXPECT_EQ(load8(w + ew::kWorldPrivate), 1u);
    EXPECT_EQ(load32(w + ew::kWorldNodeWord), 0u);
    EXPECT_EQ(load32(w + kWorldFlags), kStandardFlags);
    EXPECT_EQ(load32(w + ew::kWorldOrder), 2u);
    EXPECT_EQ(load32(w + kWorldSetCount), 2u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(loadf32(w + kWorldOrigin + 4 * k), (2.0f + k) * 0.5f);
        EXPECT_EQ(loadf32(w + ew::kWorldVector + 4 * k), 10.0f + k);
    }
    EXPECT_EQ(load32(w + ew::kWorldGroupCount), 0u);
    EXPECT_EQ(load32(w + ew::kWorldGroupCursor), w + ew::kWorldGroups);
    for (uint32_t head : {ew::kWorldGroups, ew::kWorldLocalLights, ew::kWorldGlobalLights}) {
        EXPECT_EQ(load32(w + head), w + head);
        EXPECT_EQ(load32(w + head + 4), w + head);
    }
    EXPECT_EQ(load32(w + ew::kWorldSectorRender), gva::EngWorldDefaultSectorRender);
    EXPECT_EQ(load32(w + ew::kWorldPipeline), 0u);
    EXPECT_EQ(load32(w + kWorldMaterials + ew::kListCount), 2u);
    EXPECT_TRUE(listed(w));

    // The plane right after the world record, then leaf A with its arrays, then leaf B.
    const GuestVa p = w + W, a = p + 24;
    EXPECT_EQ(load32(w + kWorldRoot), p);
    EXPECT_EQ(load32(p + kPlaneAxis), 4u);
    EXPECT_EQ(loadf32(p + kPlaneValue), 1.5f);
    EXPECT_EQ(loadf32(p + kPlaneLeftExtent), 1.0f);
    EXPECT_EQ(loadf32(p + kPlaneRightExtent), 2.0f);
    EXPECT_EQ(load32(p + kPlaneLeft), a);
    GuestVa cursor = a;
    auto expect_take = [&](GuestVa got, uint32_t bytes, const char* what) {
        EXPECT_EQ(got, bytes ? cursor : 0u) << what;
        cursor += bytes;
    };
    for (const auto& [leaf, n, t, tree, id] :
         {std::tuple{a, 2u, 1u, true, 1u}, std::tuple{a + S + 2 * 36 + 8 + 12, 3u, 2u, false, 2u}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(leaf, cursor);
        cursor += S;
        EXPECT_EQ(load32(leaf + kSectorType), 0xFFFFFFFFu);
        EXPECT_EQ(load16(leaf + kSectorMaterialBase), id - 1);
        EXPECT_EQ(load16(leaf + kSectorVertices), n);
        EXPECT_EQ(load16(leaf + kSectorTriangles), t);
        EXPECT_EQ(loadf32(leaf + kSectorMin), -1.0f * id);
        EXPECT_EQ(loadf32(leaf + kSectorMax + 8), 1.0f * id + 2);
        for (uint32_t head : {ew::kSecModelsFlagged, ew::kSecModels, ew::kSecLights}) EXPECT_EQ(load32(leaf + head), leaf + head);
        EXPECT_EQ(load32(leaf + ew::kSecPipeline), 0u);
        EXPECT_EQ(load32(leaf + ew::kSecCache), 0u);
        expect_take(load32(leaf + kSectorPositions), 12 * n, "positions");
        EXPECT_EQ(loadf32(load32(leaf + kSectorPositions) + 12 * (n - 1) + 8), 100.0f * id + 3 * (n - 1) + 2);
        expect_take(load32(leaf + kSectorNormals), 4 * n, "normals");
        EXPECT_EQ(load32(load32(leaf + kSectorNormals) + 4), 0xA0000001 + 16 * id);
        expect_take(load32(leaf + kSectorColours), 4 * n, "colours");
        EXPECT_EQ(load32(load32(leaf + kSectorColours)), 0xC0000000 + 16 * id);
        expect_take(load32(leaf + kSectorSets), 8 * n, "set 0");
        expect_take(load32(leaf + kSectorSets + 4), 8 * n, "set 1");
        EXPECT_EQ(loadf32(load32(leaf + kSectorSets + 4) + 8), 1.5f);
        for (uint32_t i = 2; i < kMaxTexSets; ++i) EXPECT_EQ(load32(leaf + kSectorSets + 4 * i), 0u);
        expect_take(load32(leaf + kSectorTriangleArray), 8 * t, "triangles");
        EXPECT_EQ(load16(load32(leaf + kSectorTriangleArray) + 4), n > 1 ? 1u : 0u);
        expect_take(load32(leaf + kSectorTree), tree ? kStandardTreeBytes : 0, "tree");
        if (tree) {
            const Bytes field = standard_field();
            EXPECT_EQ(guest_bytes(load32(leaf + kSectorTree), 12), Bytes(field.begin(), field.begin() + 12));
        }
        EXPECT_EQ(call_guest(gva::EngWorldSectorGetWorld, {leaf}), w);
        EXPECT_NE(load32(leaf + ew::kSecMeshHeader), 0u);
    }
    EXPECT_EQ(load32(p + kPlaneRight), a + S + 2 * 36 + 8 + 12);
    // The last take ends at the block's end.
    EXPECT_EQ(cursor, w + size);
    // Meshes were built from the triangles read.
    EXPECT_EQ(triangles.size(), 3u);
    destroy(w);
    EXPECT_FALSE(listed(w));
}

TEST_F(WorldReadTest, RecordsAndFlagsDecideWhatIsRead) {
    // A world record of 48 bytes (no format flags), and plane records of 28 bytes whose last
    // word is skipped: no arrays but positions and triangles, and both extents at the split.
    WorldShape shape;
    shape.flags = 0;
    shape.record_bytes = 48;
    shape.plane_record_bytes = 28;
    GuestVa w = read(bytes_of(shape));
    ASSERT_NE(w, 0u);
    const GuestVa p = load32(w + kWorldRoot), a = load32(p + kPlaneLeft);
    EXPECT_EQ(load32(w + kWorldFlags), 0u);
    EXPECT_EQ(load32(w + kWorldSetCount), 0u);
    EXPECT_EQ(loadf32(p + kPlaneLeftExtent), 1.5f);
    EXPECT_EQ(loadf32(p + kPlaneRightExtent), 1.5f);
    EXPECT_EQ(load32(p + kPlaneRight), a + load32(kSectorRegistry) + 2 * 12 + 8 + 12);
    EXPECT_EQ(load32(a + kSectorNormals), 0u);
    EXPECT_EQ(load32(a + kSectorSets), 0u);
    EXPECT_EQ(load32(a + kSectorTriangleArray), load32(a + kSectorPositions) + 24);
    destroy(w);

    // The flags say so, but a leaf without vertices reads no arrays; its triangles it reads.
    // Sets given by bit 0x80 (two) and by bit 0x04 (one).
    for (uint32_t flags : {kFlagNormals | kFlagColours | 0x80u | kFlagSplitExtents, kFlagNormals | 0x04u}) {
        SCOPED_TRACE(flags);
        shape = WorldShape{};
        shape.flags = flags;
        shape.b.n = 0;
        w = read(bytes_of(shape));
        ASSERT_NE(w, 0u);
        EXPECT_EQ(load32(w + kWorldSetCount), sets_of(flags));
        const GuestVa b = load32(load32(w + kWorldRoot) + kPlaneRight);
        for (uint32_t slot : {kSectorPositions, kSectorNormals, kSectorColours, kSectorSets, kSectorSets + 4})
            EXPECT_EQ(load32(b + slot), 0u) << slot;
        EXPECT_EQ(load32(b + kSectorTriangleArray), b + load32(kSectorRegistry));
        EXPECT_EQ(load16(load32(b + kSectorTriangleArray) + 8), 1u);  // the second triangle's material
        destroy(w);
    }
    EXPECT_TRUE(alive.empty());
}

TEST_F(WorldReadTest, APrebuiltWorldTakesNoArraySpaceButReadsItsCollisionTrees) {
    WorldShape shape;
    shape.flags = kStandardFlags | kFlagPrebuilt;
    shape.b.tree = true;
    // Leaf A's mesh header comes with its extension chunk; leaf B has none.
    shape.a.standard_ext = false;
    shape.a.ext = words({kGiveHeader, kGivenHeader, 0});
    const GuestVa w = read(bytes_of(shape));
    ASSERT_NE(w, 0u);
    const uint32_t W = load32(kWorldRegistry), S = load32(kSectorRegistry);
    EXPECT_EQ(block_bytes[w], W + 24 + 2 * S + 2 * kStandardTreeBytes);
    const GuestVa p = load32(w + kWorldRoot), a = load32(p + kPlaneLeft), b = load32(p + kPlaneRight);
    EXPECT_EQ(b, a + S + kStandardTreeBytes);
    for (GuestVa leaf : {a, b}) {
        EXPECT_EQ(load32(leaf + kSectorPositions), 0u);
        EXPECT_EQ(load32(leaf + kSectorTriangleArray), 0u);
        EXPECT_EQ(load32(leaf + kSectorTree), leaf + S);
        EXPECT_EQ(load8(load32(leaf + kSectorTree) + 3), 0x80u);
    }
    EXPECT_EQ(load16(b + kSectorTriangles), 2u);
    // No meshes built from triangle arrays that were never read.
    EXPECT_EQ(load32(a + eng_world::kSecMeshHeader), kGivenHeader);
    EXPECT_EQ(load32(b + eng_world::kSecMeshHeader), eng_world::kMeshHeaderEmpty);
    EXPECT_TRUE(triangles.empty());
    EXPECT_TRUE(strip_flags.empty());
    destroy(w);
}

TEST_F(WorldReadTest, AFollowUpIsAskedOnlyByTheObjectsWhoseChunkNamesOne) {
    WorldShape shape;
    shape.standard_world_ext = false;
    shape.world_ext = words({kFollowUp, 2, 0x1234});
    shape.a.standard_ext = false;
    shape.a.ext = words({kFollowUp, 2, 0x55});
    store32(kSectorFollowId, 9), store32(kWorldFollowId, 9);  // stale values are cleared first
    const GuestVa w = read(bytes_of(shape));
    ASSERT_NE(w, 0u);
    const GuestVa a = load32(load32(w + kWorldRoot) + kPlaneLeft);
    EXPECT_EQ(follow_calls, (std::vector<FollowCall>{{kSectorRegistry, 2, a, 0x55}, {kWorldRegistry, 2, w, 0x1234}}));
    destroy(w);
    // Without follow-ups: no call.
    follow_calls.clear();
    const GuestVa plain = read(bytes_of(WorldShape{}));
    ASSERT_NE(plain, 0u);
    EXPECT_TRUE(follow_calls.empty());
    destroy(plain);
}

TEST_F(WorldReadTest, MalformedChunksAreRefusedAndEverythingMadeIsReleased) {
    Bytes deep_field(384, 0);
    for (uint32_t node : {1u, 2u, 4u, 8u, 16u, 32u, 64u}) deep_field[3 * node] = 0x80;  // reaches node 128
    Bytes full_field(384, 0);
    for (uint32_t node = 1; node < 64; ++node) full_field[3 * node] = 0x80;  // nodes up to 127: fits
    // What goes wrong beside the bytes: the numbered extension read, the mesh build, the block.
    struct Trouble {
        int ext_read = 0;
        bool build = false;
        uint32_t alloc_from = 0;
    };
    struct Case {
        const char* what;
        std::function<void(WorldShape&)> make;
        bool reads = false;
        Trouble trouble = {};
    };
    auto none = [](WorldShape&) {};
    const Case cases[] = {
        {"vertex total one short: a take would pass the block",
         [](WorldShape& s) { s.patch = [](WorldRecord& r) { r.vertices -= 1; }; }},
        {"collision bytes short", [](WorldShape& s) { s.patch = [](WorldRecord& r) { r.collision -= 4; }; }},
        {"block size beyond 32 bits", [](WorldShape& s) { s.patch = [](WorldRecord& r) { r.triangles = 0x20000000; }; }},
        {"nine texture sets", [](WorldShape& s) { s.flags = (s.flags & ~0xFF0000u) | 9u << 16; }},
        {"a tree reaching node 128", [&](WorldShape& s) { s.a.field = deep_field; }},
        {"a tree of 128 nodes", [&](WorldShape& s) {
             s.a.field = full_field;
             s.patch = [](WorldRecord& r) { r.collision = 384; };
         }, true},
        {"65536 vertices in a leaf", [](WorldShape& s) { s.b.record_n = 0x10000; }},
        {"65536 triangles in a leaf", [](WorldShape& s) { s.b.record_t = 0x10000; }},
        {"split axis 12", [](WorldShape& s) { s.axis = 12; }},
        {"63 planes deep", [](WorldShape& s) { s.planes = 63; }, true},
        {"64 planes deep", [](WorldShape& s) { s.planes = 64; }},
        {"no material list", [](WorldShape& s) { s.materials = false; }},
        {"the record says the root is a leaf", [](WorldShape& s) { s.patch = [](WorldRecord& r) { r.root_leaf = 1; }; }},
        {"leaf A's extension unreadable", none, false, {.ext_read = 1}},
        {"leaf B's extension unreadable", none, false, {.ext_read = 2}},
        {"the world's extension unreadable", none, false, {.ext_read = 3}},
        {"the meshes cannot be built", none, false, {.build = true}},
        {"no memory for the block", none, false, {.alloc_from = 400}},
    };
    warm_up();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldShape shape;
        c.make(shape);
        ext_reads = 0;
        fail_ext_read_at = c.trouble.ext_read;
        fail_build = c.trouble.build;
        fail_alloc_from = c.trouble.alloc_from;
        released_unlisted = false;
        reports.clear();
        const Bytes b = bytes_of(shape);
        const uint32_t blocks = live_blocks();
        const GuestVa w = read(b);
        EXPECT_EQ(w != 0, c.reads);
        // A failed mesh build ends in the world's destroy, which unlists the world first.
        if (!c.reads && !fail_build) {
            EXPECT_FALSE(released_unlisted);
        }
        if (w != 0) destroy(w);
        EXPECT_TRUE(alive.empty()) << alive.size() << " objects not released";
        EXPECT_EQ(live_blocks(), blocks);
        if (fail_alloc_from != 0) {
            EXPECT_EQ(reports, (std::vector<world_test::Report>{{2, kOutOfMemory, refused_bytes}}));
        }
        alive.clear();
    }
}

TEST_F(WorldReadTest, EveryTruncationFailsWithoutLeaks) {
    WorldShape shape;
    shape.planes = 0;
    shape.a.n = 1;
    const Bytes b = bytes_of(shape);
    warm_up();
    const uint32_t blocks = live_blocks();
    for (size_t length = 0; length < b.size(); ++length) {
        SCOPED_TRACE(length);
        ASSERT_EQ(read(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length))), 0u);
        ASSERT_TRUE(alive.empty());
        ASSERT_EQ(live_blocks(), blocks);
    }
    const GuestVa w = read(b);
    ASSERT_NE(w, 0u);
    // A root leaf: record word 0 was 1, and the root is the leaf itself.
    EXPECT_EQ(load32(load32(w + kWorldRoot)), 0xFFFFFFFFu);
    destroy(w);
}
