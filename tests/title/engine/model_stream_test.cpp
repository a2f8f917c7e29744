/*
 * Round-trips models and model groups through the guest stream routines and checks both the bytes
 * written and the objects read back. A test builds guest objects, writes them through the
 * fixture's `write`, splits the bytes with the chunk helpers, then reads them again and inspects
 * the result. A chunk is a 12-byte header, its first two words being type and length, followed by
 * a body that can hold further chunks. Later tests rebuild or damage such bytes to see how the
 * readers react. Leak checks compare fixture and freelist counts, so their baselines have to be
 * taken just before the read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/title/engine/model_fixture.h"
#include "title/engine/core/stream/stream_names.h"

// The post-read test puts a ScopedFake at this address, so that reading extension data can leave a
// request behind without a real extension.
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)

using namespace eng_world;
using model_test::kRoutine;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
// Little-endian, the order put_word writes. The top byte is cast before its shift because an int
// shifted by 24 could reach the sign bit. The caller must leave four bytes from `at` on.
uint32_t word_at(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place, so chunk offsets stay valid after a test damages one word.
void put_word(Bytes& b, size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (8 * i));
}
// The length leaves out the 12-byte header: a body runs from at + 12 to at + 12 + length, and the
// next header follows directly.
struct Chunk {
    uint32_t type;
    size_t at, length;  // at: the header's offset
};
// The chunks one after another from `at` up to `end`.
std::vector<Chunk> chunks(const Bytes& b, size_t at, size_t end) {
    std::vector<Chunk> out;
    // A header must fit whole before it is read. A chunk of length 0 still advances by 12.
    while (at + 12 <= end) {
        out.push_back({word_at(b, at), at, word_at(b, at + 4)});
        at += 12 + word_at(b, at + 4);
    }
    // EXPECT and not ASSERT, because gtest's fatal macros need a void function. A length running
    // past the parent leaves `at` beyond `end`; a tail too short for a header leaves it below.
    EXPECT_EQ(at, end) << "chunks overrun their parent";
    return out;
}
std::vector<uint32_t> types(const std::vector<Chunk>& c) {
    std::vector<uint32_t> t;
    for (const auto& x : c) t.push_back(x.type);
    return t;
}
}  // namespace

class ModelStreamTest : public ModelTest {
protected:
    // gtest runs the constructor before SetUp, so the switch is already off by then.
    ModelStreamTest() { world_matrix_fake = false; }

    // For writers that should succeed: they answer with the object itself. A refusing writer
    // answers 0, so the tests of refusals open and close the stream on their own.
    Bytes write(GuestVa routine_va, GuestVa object) {
        const GuestVa out = open_write();
        EXPECT_EQ(call_guest(routine_va, {object, out}), object);
        return close_written(out);
    }
    // A group on a root with two children; models A, B, C added in that order (C first in the
    // list), on the root, child 1 and child 2, with geometries ga, gb, ga.
    void build_group() {
        ga = create(3, 1, 0x04);
        gb = create(4, 2, 0);
        // Stored before new_model, since a model copies the sphere when its geometry is set.
        put_floats(morph(ga, 0) + kMtSphere, {1, 2, 3, 4});
        root = new_node();
        child1 = new_node(root);
        child2 = new_node(root);
        group = call_guest(gva::EngModelGroupCreate, {});
        store32(group + kGroupRoot, root);
        a = new_model(ga, root);
        b = new_model(gb, child1);
        c = new_model(ga, child2);
        store8(a + kModelFlags, 0x0A), store8(b + kModelFlags, 0x0B), store8(c + kModelFlags, 0x0C);
        // A model is added at the head of the list, so adding a, b, c leaves c, b, a.
        for (GuestVa m : {a, b, c}) call_guest(gva::EngModelGroupAddModel, {group, m});
        // Drops the creating references. The models now keep the geometries alive: ga with two
        // references, from a and c, and gb with one.
        call_guest(gva::EngGeometryDestroy, {ga});
        call_guest(gva::EngGeometryDestroy, {gb});
    }
    // Filled by build_group. gtest makes a new fixture object for each test, so they are 0 in a
    // test that does not call it.
    GuestVa ga = 0, gb = 0, root = 0, child1 = 0, child2 = 0, group = 0, a = 0, b = 0, c = 0;
};

TEST_F(ModelStreamTest, StandAloneModelRoundTrip) {
    const GuestVa g = create(3, 1, 0x04);
    put_floats(positions(g, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    put_floats(morph(g, 0) + kMtSphere, {4, 5, 6, 7});
    const GuestVa m = new_model(g);
    // The model's own reference keeps g alive, so its positions can still be compared after the
    // read.
    call_guest(gva::EngGeometryDestroy, {g});
    store8(m + kModelFlags, 0x35);
    // Unlike the geometry's {4, 5, 6, 7}. The model read back has the latter, which shows that the
    // stream does not carry these nines.
    put_floats(m + kModelLocalSphere, {9, 9, 9, 9});
    ext_bytes = 8;
    const Bytes bytes = write(gva::EngModelStreamWrite, m);
    // The size routine leaves out the outer header, hence the 12 added here.
    EXPECT_EQ(bytes.size(), 12 + call_guest(gva::EngModelStreamGetSize, {m}));
    const auto top = chunks(bytes, 0, bytes.size());
    ASSERT_EQ(types(top), (std::vector<uint32_t>{kChunkModel}));
    // Offset 12 steps over the model chunk's header. The struct chunk's header then takes 12 to
    // 24, so its record starts at 24.
    const auto inner = chunks(bytes, 12, bytes.size());
    EXPECT_EQ(types(inner), (std::vector<uint32_t>{1, kChunkGeometry, 3}));
    EXPECT_EQ(inner[0].length, 16u);
    EXPECT_EQ(word_at(bytes, 24 + kRecFlags), 0x35u);
    EXPECT_EQ(word_at(bytes, 24 + 12), 0u);
    EXPECT_EQ(inner[2].length, 8u);

    const GuestVa back = call_guest(gva::EngModelStreamRead, {inside(bytes, kChunkModel)});
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load8(back + kModelFlags), 0x35u);
    EXPECT_EQ(load32(back + kModelNode), 0u);
    const GuestVa rg = load32(back + kModelGeometry);
    ASSERT_NE(rg, 0u);
    EXPECT_NE(rg, g);
    EXPECT_EQ(geo_refs(rg), 1) << "the reader's own reference was given back";
    EXPECT_EQ(floats(positions(rg, 0), 9), floats(positions(g, 0), 9));
    EXPECT_EQ(floats(back + kModelLocalSphere, 4), (std::vector<float>{4, 5, 6, 7})) << "from the read geometry";
    for (GuestVa x : {m, back}) call_guest(gva::EngModelDestroy, {x});

    // A model without a geometry has nothing to store.
    const GuestVa empty = new_model();
    // Opened by hand because `write` would expect the object back.
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngModelStreamWrite, {empty, out}), 0u);
    close_written(out);
    call_guest(gva::EngModelDestroy, {empty});
}

TEST_F(ModelStreamTest, GroupRoundTripReversesTheModelsAndSharesGeometries) {
    build_group();
    ext_bytes = 4;
    const Bytes bytes = write(gva::EngModelGroupStreamWrite, group);
    EXPECT_EQ(bytes.size(), 12 + call_guest(gva::EngModelGroupStreamGetSize, {group}));
    const auto body = chunks(bytes, 12, bytes.size());
    ASSERT_EQ(types(body), (std::vector<uint32_t>{1, kChunkNodeList, kChunkGeometryList, kChunkModel, kChunkModel,
                                                  kChunkModel, 3}));
    EXPECT_EQ(word_at(bytes, 24), 3u) << "the model count";
    // The geometry list holds ga once and gb: C (ga) is met first, then B (gb).
    const Chunk& list = body[2];
    // The list's body starts 12 past its header. entries[0] is the struct with the count, so the
    // geometries begin at entries[1].
    const auto entries = chunks(bytes, list.at + 12, list.at + 12 + list.length);
    EXPECT_EQ(types(entries), (std::vector<uint32_t>{1, kChunkGeometry, kChunkGeometry}));
    EXPECT_EQ(word_at(bytes, entries[0].at + 12), 2u);
    // Models in list order C, B, A: node indexes (depth first: root 0, then the children) and
    // geometry indexes.
    const uint32_t node_of[3] = {word_at(bytes, body[3].at + 24), word_at(bytes, body[4].at + 24),
                                 word_at(bytes, body[5].at + 24)};
    EXPECT_EQ(word_at(bytes, body[3].at + 24 + 4), 0u);
    EXPECT_EQ(word_at(bytes, body[4].at + 24 + 4), 1u);
    EXPECT_EQ(word_at(bytes, body[5].at + 24 + 4), 0u);
    EXPECT_EQ(node_of[2], 0u) << "A on the root";
    // B and C hang on different children. The order of the siblings is left open, so their indexes
    // need only differ.
    EXPECT_NE(node_of[0], node_of[1]);
    // ga has three vertices and gb four, yet the three chunks are equally long: the geometry data
    // is in the group's list, and A's size holds for B and C too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(body[3 + i].length, call_guest(gva::EngModelStreamGetSharedSize, {a}));
    EXPECT_EQ(geo_refs(ga), 2) << "the writer's list references are given back";

    // Earlier reports are dropped so that the check below covers this read alone.
    reports.clear();
    const GuestVa back = call_guest(gva::EngModelGroupStreamRead, {inside(bytes, kChunkModelGroup)});
    ASSERT_NE(back, 0u);
    EXPECT_TRUE(reports.empty());
    // The reader takes C, B, A in stream order and each goes to the head, so the new list is A, B,
    // C, the reverse of the source's.
    const std::vector<GuestVa> got = models_of(back);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(load8(got[0] + kModelFlags), 0x0Au);
    EXPECT_EQ(load8(got[1] + kModelFlags), 0x0Bu);
    EXPECT_EQ(load8(got[2] + kModelFlags), 0x0Cu);
    const GuestVa new_root = load32(back + kGroupRoot);
    EXPECT_EQ(load32(got[0] + kModelNode), new_root);
    // Word +4 of a node is its parent.
    EXPECT_EQ(load32(load32(got[1] + kModelNode) + 4), new_root);
    EXPECT_EQ(load32(load32(got[2] + kModelNode) + 4), new_root);
    // A and C both stored geometry index 0 and must end up with one common geometry again. B's is
    // another one, with gb's four vertices.
    const GuestVa shared = load32(got[0] + kModelGeometry);
    EXPECT_EQ(load32(got[2] + kModelGeometry), shared);
    EXPECT_NE(load32(got[1] + kModelGeometry), shared);
    EXPECT_EQ(geo_refs(shared), 2) << "one reference per model";
    EXPECT_EQ(geo_refs(load32(got[1] + kModelGeometry)), 1);
    EXPECT_EQ(load32(load32(got[1] + kModelGeometry) + kGeoVertCount), 4u);

    // The count alone: the stream after its struct chunk, 12 + its length reported.
    const GuestVa s = inside(bytes, kChunkModelGroup), buffer = engine_test::kScratch + 0x2300;
    const GuestVa size = buffer + 8;
    EXPECT_EQ(call_guest(gva::EngModelGroupStreamReadCount, {s, buffer, size}), buffer);
    EXPECT_EQ(load32(buffer), 3u);
    // The 12-byte header and the 4-byte count.
    EXPECT_EQ(load32(size), 16u);
    // The count reader stops right behind the struct chunk, so the node list is still ahead and
    // can be found.
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {s, kChunkNodeList, 0, 0}), 1u);
    for (GuestVa x : {group, back}) call_guest(gva::EngModelGroupDestroy, {x});
}

TEST_F(ModelStreamTest, GroupWithoutModelsAndWritersThatRefuse) {
    const GuestVa lone = call_guest(gva::EngModelGroupCreate, {});
    EXPECT_EQ(call_guest(gva::EngModelGroupStreamGetSize, {lone}), 0u) << "no root, nothing to write";
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngModelGroupStreamWrite, {lone, out}), 0u);
    // A refused group puts out nothing at all, not even a header.
    EXPECT_TRUE(close_written(out).empty());

    // A root is enough to make the group writable; models are not required.
    store32(lone + kGroupRoot, new_node());
    const Bytes bytes = write(gva::EngModelGroupStreamWrite, lone);
    EXPECT_EQ(bytes.size(), 12 + call_guest(gva::EngModelGroupStreamGetSize, {lone}));
    const auto body = chunks(bytes, 12, bytes.size());
    ASSERT_EQ(types(body), (std::vector<uint32_t>{1, kChunkNodeList, kChunkGeometryList, 3}));
    EXPECT_EQ(word_at(bytes, 24), 0u);
    // 12 bytes of struct header and the 4-byte count, with no geometry chunk behind them.
    EXPECT_EQ(body[2].length, 16u) << "an empty geometry list: its count alone";
    const GuestVa back = call_guest(gva::EngModelGroupStreamRead, {inside(bytes, kChunkModelGroup)});
    ASSERT_NE(back, 0u);
    EXPECT_NE(load32(back + kGroupRoot), 0u);
    EXPECT_TRUE(models_of(back).empty());

    // A member without a geometry makes the group's writer answer 0.
    const GuestVa m = new_model(0, load32(lone + kGroupRoot));
    call_guest(gva::EngModelGroupAddModel, {lone, m});
    EXPECT_EQ(call_guest(gva::EngModelGroupStreamGetSize, {lone}), 0u);
    const GuestVa out2 = open_write();
    EXPECT_EQ(call_guest(gva::EngModelGroupStreamWrite, {lone, out2}), 0u);
    close_written(out2);
    for (GuestVa x : {lone, back}) call_guest(gva::EngModelGroupDestroy, {x});
}

TEST_F(ModelStreamTest, ModelStructsOfOtherLengthsAndBadIndexes) {
    const GuestVa g = create(3, 1, 0x04);
    const GuestVa m = new_model(g);
    call_guest(gva::EngGeometryDestroy, {g});
    const Bytes good = write(gva::EngModelStreamWrite, m);
    call_guest(gva::EngModelDestroy, {m});
    // Skips the outer header (12) and the struct chunk (12 + 16 = 28). What remains is the
    // geometry chunk and the extension chunk, reused unchanged behind other structs.
    const Bytes geometry_and_ext(good.begin() + 12 + 28, good.end());
    // The body is put together first because the outer header needs its final length. The record
    // may have any size, as its own header is made from it.
    auto with_struct = [&](const Bytes& record) {
        Bytes body = world_test::chunk_header(1, static_cast<uint32_t>(record.size()));
        append(body, record);
        append(body, geometry_and_ext);
        Bytes b = world_test::chunk_header(kChunkModel, static_cast<uint32_t>(body.size()));
        append(b, body);
        return b;
    };
    // The writer's record has 16 bytes with the flags in the third word. One case stops after the
    // flags; in the other, 0xDEAD lies past the 16 known bytes.
    const struct {
        const char* what;
        Bytes record;
        uint8_t flags;
    } cases[] = {
        {"12 bytes: word +12 read as 0", words({0, 0, 0x21}), 0x21},
        {"20 bytes: the tail skipped", words({0, 0, 0x22, 0, 0xDEAD}), 0x22},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const GuestVa back = call_guest(gva::EngModelStreamRead, {inside(with_struct(k.record), kChunkModel)});
        ASSERT_NE(back, 0u);
        EXPECT_EQ(load8(back + kModelFlags), k.flags);
        // A geometry was found, so the reader moved on from the real end of the struct and not
        // from a fixed 16 bytes.
        EXPECT_NE(load32(back + kModelGeometry), 0u);
        call_guest(gva::EngModelDestroy, {back});
    }

    // Indexes outside the lists fail the read with (2, 0x8000001A) and leave no model.
    const GuestVa lists = engine_test::kScratch + 0x2400, node = new_node();
    const GuestVa node_array = lists + 0x20;
    store32(node_array, node);
    store32(lists + 0, node_array), store32(lists + 4, 1);    // one node
    store32(lists + 8, node_array), store32(lists + 12, 0);   // no geometry list
    // With one node only index 0 exists. 1 is the first past the end, and 0xFFFFFFFF is -1 when
    // taken as signed.
    for (uint32_t bad : {1u, 0xFFFFFFFFu}) {
        reports.clear();
        // Constructed minus destroyed gives the models alive, so a model built and then dropped
        // during the failure leaves it unchanged.
        const int models = model_ctors - model_dtors;
        EXPECT_EQ(call_guest(gva::EngModelStreamReadEx, {inside(with_struct(words({bad, 0, 5, 0})), kChunkModel),
                                                         lists, lists + 8}),
                  0u);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports[0].error_class, 2u);
        EXPECT_EQ(reports[0].code, kErrMissingChunk);
        EXPECT_EQ(model_ctors - model_dtors, models);
    }
    store32(lists + 4, 0xFFFFFFFF);  // a negative count names nothing
    // Index 0 would pass if the count were compared as unsigned; as -1 it admits no index.
    EXPECT_EQ(call_guest(gva::EngModelStreamReadEx, {inside(with_struct(words({0, 0, 5, 0})), kChunkModel), lists,
                                                     lists + 8}),
              0u);
    call_guest(gva::EngNodeDestroy, {node});
}

TEST_F(ModelStreamTest, PostReadRequestGivesThePipelineBack) {
    const GuestVa g = create(3, 1, 0x04);
    const GuestVa m = new_model(g);
    call_guest(gva::EngGeometryDestroy, {g});
    const Bytes bytes = write(gva::EngModelStreamWrite, m);
    call_guest(gva::EngModelDestroy, {m});
    // The extension chunk's reader of extension 0x1F stores the id and argument it read.
    bool request = true;
    ScopedFake ext_read(gva::EngRegistryStreamRead, [&] {
        // Fetched before the pushes below, which move the stack that stack_arg32 reads from.
        const GuestVa s = stack_arg32(1);
        // Reads for other registries pass through here without leaving a request.
        if (stack_arg32(0) == kModelRegistry && request) {
            store32(kPostReadId, 0x77);
            store32(kPostReadArgument, 0xA1);
        }
        // Pushed last to first, this is EngStreamFindChunk(s, 3, 0, 0), which finds the extension
        // chunk. Popping the 16 bytes makes stack_arg32(0) the fake's own first argument again.
        push32(0), push32(0), push32(3), push32(s);
        call(gva::EngStreamFindChunk, 0);
        pop_args(16);
        answer_eax(stack_arg32(0));
        ret();
    });
    // Ties kRoutine to 0x77, the id the fake stores. The call answers with the extension's offset.
    ASSERT_EQ(call_guest(gva::EngModelSetExtCallbackB, {0x77, kRoutine}), model_test::kModelExtOffset);
    std::vector<std::vector<uint32_t>> calls;
    routine = [&] {
        calls.push_back({stack_arg32(0), stack_arg32(3)});  // (model, offset, size, argument)
        answer_eax(stack_arg32(0));
        ret();
    };
    const GuestVa back = call_guest(gva::EngModelStreamRead, {inside(bytes, kChunkModel)});
    ASSERT_NE(back, 0u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][0], back);
    EXPECT_EQ(calls[0][1], 0xA1u);
    call_guest(gva::EngModelDestroy, {back});

    // On the second read the fake stores nothing, so the stale id is all there is and the call
    // count must stay at one.
    request = false;
    store32(kPostReadId, 0x55);  // left over from elsewhere: cleared before the read
    const GuestVa plain = call_guest(gva::EngModelStreamRead, {inside(bytes, kChunkModel)});
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(calls.size(), 1u);
    call_guest(gva::EngModelDestroy, {plain});
}

TEST_F(ModelStreamTest, FailedGroupReadsLeaveNothingBehind) {
    build_group();
    const Bytes good = write(gva::EngModelGroupStreamWrite, group);
    // The source is destroyed before the baselines are taken, so the counts below include none of
    // its objects.
    call_guest(gva::EngModelGroupDestroy, {group});
    const auto body = chunks(good, 12, good.size());
    // Word +4 of the node freelist is its number of free records; a node that a failed read kept
    // would lower it.
    const uint32_t nodes_free = load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4);
    const uint32_t groups_free = free_groups(), models_free = free_models(), blocks = live_blocks();

    std::vector<Bytes> damaged;
    // The second model's node index outside the list.
    damaged.push_back(good);
    // The list holds three nodes, indexes 0 to 2. C comes before this model and is intact, so the
    // failure strikes partway through the models.
    put_word(damaged.back(), body[4].at + 24, 7);
    // The third model's struct missing (its chunk renamed).
    damaged.push_back(good);
    // Offset 12 is the type word of the struct chunk inside the model. Its length is kept, so the
    // chunk can still be stepped over.
    put_word(damaged.back(), body[5].at + 12, 0x55);
    // A model count above the models stored.
    damaged.push_back(good);
    // Three models are stored, so the search for a fourth finds no model chunk.
    put_word(damaged.back(), 24, 4);
    // The geometry list cut short: its second geometry's chunk renamed.
    damaged.push_back(good);
    // entries[0] is the count and entries[1] the first geometry. The count still says 2 while one
    // geometry chunk is left.
    const auto entries = chunks(good, body[2].at + 12, body[2].at + 12 + body[2].length);
    put_word(damaged.back(), entries[2].at, 0x55);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        reports.clear();
        EXPECT_EQ(call_guest(gva::EngModelGroupStreamRead, {inside(damaged[i], kChunkModelGroup)}), 0u);
        // The stream's own report of the end of data may come first (a pending error stays).
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                                [](const auto& r) { return r.error_class == 2 && r.code == kErrMissingChunk; }));
        // Groups, models, nodes, geometries and heap blocks must be back at their baselines after
        // each damaged stream, which also gives the next one a level start.
        EXPECT_EQ(free_groups(), groups_free);
        EXPECT_EQ(free_models(), models_free);
        EXPECT_EQ(load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4), nodes_free);
        EXPECT_EQ(constructed, destructed);
        EXPECT_EQ(live_blocks(), blocks);
    }
}

TEST_F(ModelStreamTest, GroupWithAnEmptyNodeListHasNoRoot) {
    auto chunk = [](uint32_t type, const Bytes& body) {
        Bytes b = world_test::chunk_header(type, static_cast<uint32_t>(body.size()));
        append(b, body);
        return b;
    };
    // One 16-byte chunk holding the count 0 serves as the struct of the group and of both lists.
    const Bytes count0 = chunk(1, words({0}));
    Bytes body = count0;
    append(body, chunk(kChunkNodeList, count0));
    append(body, chunk(kChunkGeometryList, count0));
    append(body, chunk(3, {}));
    const GuestVa back = call_guest(gva::EngModelGroupStreamRead, {inside(chunk(kChunkModelGroup, body), kChunkModelGroup)});
    ASSERT_NE(back, 0u);
    // The reader accepts what the writer refuses: a group without a root cannot be written, but an
    // empty node list reads back as one.
    EXPECT_EQ(load32(back + kGroupRoot), 0u);
    EXPECT_TRUE(models_of(back).empty());
    call_guest(gva::EngModelGroupDestroy, {back});
}
