/*
 * Checks the routines that give a pipeline node its own copy of a definition and that add, rename
 * or look up declarations. An added declaration goes into a clone: the first word of the node is
 * switched to the new copy, and a static definition stays as it was. Declarations are 12-byte
 * records, counted in word 32 of a definition and listed through word 36, with their flag words in
 * the list at word 40. The tests compare raw guest words with the expected layout.
 */
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

using namespace engine_test;
using namespace pipeline_test;

GUEST_EXTERN(EngPipelineNodeDefClone, 0x1B6B71)
GUEST_EXTERN(EngPipelineDeclFind, 0x1B6FDB)
GUEST_EXTERN(EngPipelineNodeAddArrayDecl, 0x1B6B12)
GUEST_EXTERN(EngPipelineAddArrayDecl, 0x1B70FB)
GUEST_EXTERN(EngPipelineRenameArrayDecl, 0x1B71A8)

namespace {
class PipelineDefTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        ASSERT_EQ(open(), kGlobals);
    }
    static std::vector<uint32_t> ids(GuestVa d) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < load32(d + 32); ++i) v.push_back(load32(load32(d + 36) + 12 * i));
        return v;
    }
    static std::vector<uint32_t> words(GuestVa at, uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(load32(at + 4 * i));
        return v;
    }
};

TEST_F(PipelineDefTest, CloneLaysOutOneBlock) {
    const GuestVa old = def({"ab", {5, 6}, {"out"}, 0x1C7100});
    const std::vector<uint32_t> before = words(old, 16);
    const GuestVa p = pipeline({old}, {{-1}}, 1);
    // Emptied so that the list compared below holds the clone's own allocation and nothing from
    // the setup.
    allocations().clear();
    const GuestVa c = call_guest(gva::EngPipelineNodeDefClone, {entry(p, 0), 9});
    ASSERT_NE(c, 0u);
    // The 144 bytes are 64 for the record, 4 for the name with its terminator and padding, 3 * 12
    // for declarations, 3 * 4 for their flags, 12 for the output record, 4 for its name and 3 * 4
    // for its words.
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{144}));
    EXPECT_EQ(load32(entry(p, 0)), c);
    EXPECT_EQ(words(old, 16), before) << "the static definition is untouched";
    EXPECT_EQ(load32(c + 0), c + 64);
    EXPECT_EQ(get_string(c + 64), "ab");
    EXPECT_EQ(load32(c + 4), 0x1C7100u);
    EXPECT_EQ(load32(c + 36), c + 68);
    EXPECT_EQ(words(c + 68, 9), (std::vector<uint32_t>{5, 0x100, 0x200, 6, 0x101, 0x201, 9, 0, 0}));
    EXPECT_EQ(load32(c + 40), c + 104);
    EXPECT_EQ(words(c + 104, 3), (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(load32(c + 44), 1u);
    EXPECT_EQ(load32(c + 48), c + 116);
    EXPECT_EQ(load32(c + 116), c + 128);
    EXPECT_EQ(get_string(c + 128), "out");
    EXPECT_EQ(load32(c + 120), c + 132);
    EXPECT_EQ(words(c + 132, 3), (std::vector<uint32_t>{0x300, 0x301, 0x400}));
    EXPECT_EQ(load32(c + 124), 0x400u);
    // Word 60, the last of these, is the use count. It is 0 in a fresh copy, which is why the next
    // clone may free it.
    EXPECT_EQ(words(c + 52, 3), (std::vector<uint32_t>{8, 1, 0}));

    // Cloning the unused copy frees it.
    const uint32_t live = live_blocks();
    const GuestVa c2 = call_guest(gva::EngPipelineNodeDefClone, {entry(p, 0), 0});
    // The old copy is the source of the new one, so both exist for a moment and cannot share an
    // address. Identifier 0 adds no declaration.
    EXPECT_NE(c2, c);
    EXPECT_EQ(live_blocks(), live);
    EXPECT_EQ(ids(c2), (std::vector<uint32_t>{5, 6, 9}));

    // A failed clone must leave the node on its present definition.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngPipelineNodeDefClone, {entry(p, 0), 4}), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(load32(entry(p, 0)), c2);
}

TEST_F(PipelineDefTest, AddAndRenameDeclarations) {
    const GuestVa old = def({"n", {5, 6}, {}});
    const GuestVa p = pipeline({old}, {{}}, 1);
    const GuestVa e = entry(p, 0);
    EXPECT_EQ(call_guest(gva::EngPipelineAddArrayDecl, {p, e, 6}), 0u) << "already declared";
    EXPECT_EQ(call_guest(gva::EngPipelineNodeAddArrayDecl, {e, 5}), 0u);
    // A refused add must not clone, so the node still points to the static definition.
    EXPECT_EQ(load32(e), old);
    store32(p, 0);
    EXPECT_EQ(call_guest(gva::EngPipelineAddArrayDecl, {p, e, 7}), 0u) << "not locked";
    store32(p, 1);
    EXPECT_EQ(call_guest(gva::EngPipelineAddArrayDecl, {p, e, 0}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineAddArrayDecl, {p, e, 7}), p);
    const GuestVa d = load32(e);
    EXPECT_EQ(ids(d), (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(load32(load32(d + 40) + 8), 2u) << "added declarations are flagged";

    EXPECT_EQ(call_guest(gva::EngPipelineRenameArrayDecl, {p, e, 8, 9}), 0u) << "no such identifier";
    // Rename, unlike add, accepts an identifier that is already declared. The list then holds 5
    // twice, and the search returns the first match, index 0.
    EXPECT_EQ(call_guest(gva::EngPipelineRenameArrayDecl, {p, e, 7, 5}), p);
    EXPECT_EQ(ids(load32(e)), (std::vector<uint32_t>{5, 6, 5}));
    EXPECT_EQ(call_guest(gva::EngPipelineDeclFind, {load32(e) + 32, 5}), 0u);
    EXPECT_EQ(call_guest(gva::EngPipelineDeclFind, {load32(e) + 32, 7}), 0xFFFFFFFFu);
    // The search takes the address of a count followed by a list pointer, the pair found at word
    // 32 of a definition. With a count of 0 even identifier 0 is not found.
    const GuestVa empty = kScratch + 0xC000;
    store32(empty, 0);
    store32(empty + 4, 0);
    EXPECT_EQ(call_guest(gva::EngPipelineDeclFind, {empty, 0}), 0xFFFFFFFFu);
}
}  // namespace
