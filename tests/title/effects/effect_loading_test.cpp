/*
 * Drives the guest's effect loader and descriptor path end to end and checks what each leaves in
 * guest memory. A load by name takes a group record, finds or reads the file's data block, then
 * builds a def and kind table over it, so the tests walk group to def to block. The shared state
 * is the fixture's heap, file counters and texture log together with the guest's free lists, def
 * list and two group lists. Failing loads are judged by comparing that state with the empty one,
 * which is why a test that keeps a group cannot use that check until the group is destroyed.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/effects/effect_file_fixture.h"
#include "title/effects/effect_data_bounds.h"
#include "title/flow/flow_names.h"

using namespace effects;
using namespace effects_test;
using effect_file::bits;
using effect_file::Command;
using effect_file::EffectFile;

namespace {
// Descriptors for groups made without a file are built here in scratch memory, with the texture
// name placed 0x40 bytes further on.
constexpr GuestVa kDesc = effects_test::kScratch + 0x800;

class EffectLoadingTest : public EffectFilesTest {
protected:
    // Neither this nor data_of tests for zero, so the group must have loaded; otherwise the reads
    // start from a small address near 0 and return unrelated words.
    static GuestVa def_of(GuestVa group) { return load32(group + kGroupDef); }
    static GuestVa data_of(GuestVa group) { return load32(def_of(group) + kDefData); }
    // Returns the defs from the head of the list, newest first. The cap of 200 ends the walk if a
    // broken link makes the list circular, so the test fails on a comparison instead of hanging.
    static std::vector<GuestVa> defs() {
        std::vector<GuestVa> out;
        for (GuestVa d = load32(kDefList); d != 0 && out.size() < 200; d = load32(d + kDefNext)) out.push_back(d);
        return out;
    }
    // The bound is one looser than the pool size on purpose: a circular list yields kGroupCount +
    // 1 entries, a length that no list of distinct groups can reach.
    static std::vector<GuestVa> list(GuestVa head) {
        std::vector<GuestVa> out;
        for (GuestVa g = load32(head); g != 0 && out.size() <= kGroupCount; g = load32(g + kGroupNext)) out.push_back(g);
        return out;
    }
    // A file of two kinds with a command each.
    static EffectFile two_kinds() {
        EffectFile f;
        f.kinds = {effect_file::Kind{}, effect_file::Kind{}};
        f.kinds[0].lifetime = 7;
        f.kinds[0].period = 3;
        // This lands behind the params command that the kind already holds, so kind 0 ends up with
        // a count of 2.
        f.kinds[0].program.push_back(Command(0xA00, 28).vec(16, {1, 2, 3}));
        f.kinds[1].word4 = 0x55;
        f.kinds[1].program = {Command(0x1000, 20).f32(16, 0.5f), Command(0xD03)};
        return f;
    }
    // Nothing kept: every group and particle in its pool, no def, no list, no heap block, no stream.
    void expect_nothing_kept(const char* what) {
        // Counting the free lists catches a record that was unlinked but never given back, which
        // the empty list heads below would not show.
        EXPECT_EQ(free_groups(), kGroupCount) << what;
        EXPECT_EQ(free_list().size(), kChildCount) << what;
        EXPECT_TRUE(defs().empty()) << what;
        EXPECT_EQ(load32(kList0), 0u) << what;
        EXPECT_EQ(load32(kList1), 0u) << what;
        EXPECT_TRUE(heap->live.empty()) << what;
        EXPECT_EQ(open_streams, 0u) << what;
    }
};

// The second load must find the block by name and add a reference instead of opening the file
// again. Only the block is shared: each group still gets its own def and kind table.
TEST_F(EffectLoadingTest, OneFileIsReadOnceAndSharedByReference) {
    const EffectFile f = two_kinds();
    write_file("sparks.eff", f);
    const GuestVa a = load("sparks.eff");
    const GuestVa b = load("sparks.eff");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(opens, 1u);
    EXPECT_EQ(open_streams, 0u);
    const GuestVa data = data_of(a);
    EXPECT_EQ(data_of(b), data);
    EXPECT_EQ(load32(data + kDataRefs), 2u);
    EXPECT_EQ(data_block_bytes(data), f.block().size());
    // A new def goes in at the head, so the later load b comes before a.
    EXPECT_EQ(defs(), (std::vector<GuestVa>{def_of(b), def_of(a)}));
    EXPECT_NE(load32(def_of(a) + kDefKinds), load32(def_of(b) + kDefKinds));
    EXPECT_EQ(text_at(def_of(a) + kDefName), "sparks.eff");
    EXPECT_EQ(text_at(def_of(b) + kDefName), "sparks.eff");

    // The def over the block: the kind table copies each entry's head and points at its
    // program, and the params are 4 bytes into entry 0's first command.
    const auto where = effect_file::layout_of(f);
    const GuestVa kinds = load32(def_of(a) + kDefKinds);
    EXPECT_EQ(load32(def_of(a) + kDefParams), data + where.commands[0][0] + kParamsInCommand);
    for (uint32_t i = 0; i < 2; ++i) {
        const GuestVa entry = kinds + kKindBytes * i, head = data + where.entries[i];
        // Steps of two compare the four 16-bit words of the 8-byte entry head. They are copies,
        // while the program is a pointer into the shared block, so the block has to outlive each
        // kind table built over it.
        for (uint32_t w = 0; w < 8; w += 2) EXPECT_EQ(load16(entry + w), load16(head + w)) << i << " " << w;
        EXPECT_EQ(load32(entry + kKindProgram), head + kEntryHead);
    }
    EXPECT_EQ(load16(kinds + kKindCount), 2u);  // the params command and one more
    EXPECT_EQ(load16(kinds + kKindPeriod), 3u);
    EXPECT_EQ(load16(kinds + kKindBytes + kKindWord4), 0x55u);

    // The first destruction takes the count from 2 to 1 and must leave the block on the heap,
    // because b's kind table still points into it.
    call_guest_v(gva::DestroyEffectGroup, {a});
    EXPECT_EQ(load32(data + kDataRefs), 1u);
    EXPECT_EQ(defs(), (std::vector<GuestVa>{def_of(b)}));
    EXPECT_EQ(heap->live.count(data), 1u);
    // The last reference goes from 1 to 0 here, and that is what frees the block.
    call_guest_v(gva::DestroyEffectGroup, {b});
    EXPECT_EQ(data_block_bytes(data), 0u);
    expect_nothing_kept("after both");
}

// Names that differ only in case count as two files: both are opened and each gets its own block.
TEST_F(EffectLoadingTest, NamesAreComparedExactly) {
    write_file("rain.eff", two_kinds());
    write_file("RAIN.eff", two_kinds());
    const GuestVa a = load("rain.eff"), b = load("RAIN.eff");
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(opens, 2u);
    EXPECT_NE(data_of(a), data_of(b));
}

// Shape, blend, draw kind and the second shape word in the params decide the group's type, flags
// and list. The wrap flags depend on the shape as well: the world case carries the same word 3 as
// the first wrapped case but gets neither flag.
TEST_F(EffectLoadingTest, TheGroupTakesItsLooksFromTheParams) {
    struct Case {
        const char* what;
        uint8_t shape;
        int8_t draw_kind;
        uint32_t type6_word;
        uint32_t flags;
        GuestVa list;
    } cases[] = {
        {"world", 3, -2, 3, kFlagOwnPos, kList1},
        {"screen", kTypeScreen, 1, 0, kFlagOwnPos | kFlagScreen, kList0},
        {"wrapped, both bits", kTypeWrapped, 0, 3, kFlagOwnPos | kFlagWrapXZ | kFlagType6Bit1, kList1},
        {"wrapped, bit 1", kTypeWrapped, 0, 2, kFlagOwnPos | kFlagType6Bit1, kList1},
    };
    int n = 0;
    for (const Case& c : cases) {
        EffectFile f;
        f.params.shape = c.shape;
        f.params.blend = 4;
        f.params.draw_kind = c.draw_kind;
        f.params.shape_words[1] = c.type6_word;
        const std::string name = "looks" + std::to_string(n++);
        write_file(name, f);
        // The record holds old data the loader must clear.
        const GuestVa next = load32(kGroupFreeHead);
        // Filling the record up to its link word makes a field the loader skips show as
        // 0xDDDDDDDD. The link itself is spared because the free list still needs it.
        for (uint32_t i = 0; i < kGroupNext; i += 4) store32(next + i, 0xDDDDDDDD);
        const GuestVa g = load(name);
        // The fill only proves something if the loader takes this very record, so the test stops
        // here if it took another.
        ASSERT_EQ(g, next) << c.what;
        EXPECT_EQ(load8(g + kGroupType), c.shape) << c.what;
        EXPECT_EQ(load8(g + kGroupBlend), 4u) << c.what;
        // The signed byte is widened with its sign: -2 has to arrive as 0xFFFFFFFE, not
        // 0x000000FE.
        EXPECT_EQ(load32(g + kGroupDrawKind), static_cast<uint32_t>(int32_t{c.draw_kind})) << c.what;
        EXPECT_EQ(load16(g + kGroupFlags), c.flags) << c.what;
        EXPECT_EQ(load32(g + kGroupTexture), 0u) << c.what;
        // These groups have no texture, so they count as sharing one, and a newcomer is linked in
        // front of its texture twins. That puts the latest group at the front.
        EXPECT_EQ(list(c.list).front(), g) << c.what;
        const bool wrapped = c.shape == kTypeWrapped;
        EXPECT_EQ(load32(g + 0), wrapped ? bits(710.0f) : 0u) << c.what;
        EXPECT_EQ(load32(g + 4), wrapped ? bits(600.0f) : 0u) << c.what;
        EXPECT_EQ(load32(g + 8), wrapped ? 0xDDDDDDDDu : 0u) << c.what;  // left in a wrapped group
        for (uint32_t off : {16u, 20u, 24u, 28u, 36u, 40u, 44u, 52u, 68u}) EXPECT_EQ(load32(g + off), 0u) << c.what << " " << off;
        EXPECT_EQ(load32(g + kGroupWord48), 0u) << c.what;  // +48 and the balance
        EXPECT_EQ(load32(g + kGroupCursor), 0xDDDDDDDDu) << c.what;  // the start clears the cursor
    }
}

// Covers both ways to a texture, the descriptor and the file params, and the global mipmap
// switches that are changed around a read.
TEST_F(EffectLoadingTest, TexturesAreReadWithMipLevelsAndTheSwitchesPutBack) {
    know_texture("spark.tex");
    // The starting values are the opposite of what the read needs, so a missing restore is visible
    // afterwards.
    mipmapping = 0;
    auto_mipmapping = 1;
    store8(kDesc + kDescType, 2);
    store8(kDesc + kDescBlend, 1);
    store8(kDesc + kDescDrawKind, kDrawKindTextured);
    store8(kDesc + kDescFlags, kFlagKind3 | kFlagScreen);
    put_text(kDesc + 0x40, "spark.tex");
    store32(kDesc + kDescTextureName, kDesc + 0x40);
    const GuestVa g = call_guest(gva::CreateEffectGroup, {kDesc});
    ASSERT_NE(g, 0u);
    // The def word holds the caller's descriptor address itself, not a copy, and kFlagDesc marks
    // the group as made this way.
    EXPECT_EQ(load32(g + kGroupDef), kDesc);
    EXPECT_EQ(load16(g + kGroupFlags), kFlagKind3 | kFlagScreen | kFlagOwnPos | kFlagDesc);
    // The descriptor asks for the plain textured kind; kFlagKind3 is what turns it into the third
    // kind.
    EXPECT_EQ(load32(g + kGroupDrawKind), kDrawKindTextured3);
    EXPECT_EQ(list(kList0), (std::vector<GuestVa>{g}));
    const GuestVa tex = load32(g + kGroupTexture);
    ASSERT_EQ(textures_read.size(), 1u);
    EXPECT_EQ(textures_read[0].second, tex);
    EXPECT_EQ(load32(tex + 88), 1u);
    EXPECT_EQ(load32(tex + 92), 1u);
    // The order matters: both switches are saved, set to 1 and 0 for the read, then put back to
    // the saved 0 and 1.
    EXPECT_EQ(mip_calls, (std::vector<std::pair<std::string_view, uint32_t>>{
                             {"get", 0}, {"get-auto", 1}, {"set", 1}, {"set-auto", 0}, {"set", 0}, {"set-auto", 1}}));

    // A file group with draw kind 2 names its texture in the params and never becomes kind 3.
    EffectFile f;
    f.params.draw_kind = kDrawKindTextured;
    f.params.texture = "spark.tex";
    write_file("textured", f);
    const GuestVa h = load("textured");
    EXPECT_EQ(load32(h + kGroupDrawKind), kDrawKindTextured);
    EXPECT_NE(load32(h + kGroupTexture), 0u);
    EXPECT_EQ(textures_read.back().first, "spark.tex");

    // A texture the dictionary does not have: no texture, and nothing written through 0.
    store32(88, 0x1111);
    store32(92, 0x2222);
    put_text(kDesc + 0x40, "missing.tex");
    const GuestVa m = call_guest(gva::CreateEffectGroup, {kDesc});
    EXPECT_EQ(load32(m + kGroupTexture), 0u);
    EXPECT_EQ(load32(88), 0x1111u);
    EXPECT_EQ(load32(92), 0x2222u);
    EXPECT_EQ(load32(m + kGroupDrawKind), kDrawKindTextured3);
    // The switches have to come back even when the lookup finds nothing.
    EXPECT_EQ(mipmapping, 0u);
    EXPECT_EQ(auto_mipmapping, 1u);

    // Other draw kinds read nothing.
    store8(kDesc + kDescDrawKind, 1);
    const size_t reads = textures_read.size();
    const GuestVa plain = call_guest(gva::CreateEffectGroup, {kDesc});
    EXPECT_EQ(load32(plain + kGroupDrawKind), 1u);
    EXPECT_EQ(textures_read.size(), reads);
}

// Mixes shared files, a second file and descriptor groups over both lists, then tears them down
// through ShutdownEffects.
TEST_F(EffectLoadingTest, DestroyAllEffectGroupsEmptiesEverything) {
    know_texture("t");
    EffectFile f = two_kinds();
    f.params.draw_kind = kDrawKindTextured;
    f.params.texture = "t";
    write_file("a", f);
    f.params.shape = kTypeScreen;
    write_file("b", f);
    // Loading "a" twice puts two groups on one block, so the teardown has to count references
    // correctly while it empties the lists.
    std::vector<GuestVa> groups = {load("a"), load("a"), load("b")};
    store8(kDesc + kDescDrawKind, 0);
    store8(kDesc + kDescFlags, kFlagScreen);
    groups.push_back(call_guest(gva::CreateEffectGroup, {kDesc}));
    groups.push_back(call_guest(gva::CreateEffectGroup, {kDesc}));
    for (GuestVa g : groups) {
        ASSERT_NE(g, 0u);
        take(g, 5);
    }
    // List 0 holds "b" and the two descriptor groups, list 1 the two groups of "a".
    EXPECT_EQ(list(kList0).size(), 3u);
    EXPECT_EQ(list(kList1).size(), 2u);
    call_guest_v(gva::ShutdownEffects, {});
    expect_nothing_kept("after the shutdown");
    // One texture for each of the three file groups: sharing a block does not share the texture.
    // The descriptor groups have draw kind 0 and own none.
    EXPECT_EQ(textures_destroyed.size(), 3u);
    // The records are pool memory and stay readable after they are given back. Destruction leaves
    // the reset flag set and the active flag clear.
    for (GuestVa g : groups) EXPECT_EQ(load16(g + kGroupFlags) & (kFlagActive | kFlagReset), kFlagReset);
}

// A group whose flag 0x2 names the other list: the title's unlink walk would run past the end of
// the list it searches; here it is taken out of the list that holds it, and the rest of the
// destruction runs.
TEST_F(EffectLoadingTest, DestroyingAGroupNotInItsFlagsListStopsAtTheEnd) {
    write_file("a", two_kinds());
    const GuestVa world = load("a"), other = load("a");
    // Setting the flag does not move the group, so it stays linked in list 1 while its flags now
    // name list 0.
    call_guest_v(gva::SetEffectFlags, {world, kFlagScreen});
    call_guest_v(gva::DestroyAllEffectGroups, {});
    expect_nothing_kept("mis-flagged group");
    (void)other;

    // In no list at all: the destruction runs, the lists are left.
    write_file("b", two_kinds());
    const GuestVa kept = load("b"), loose = load("b");
    // Unlinks the loose group by hand. Whether it is the list head or follows the kept group, the
    // link that pointed at it takes over its next link.
    store32(load32(kList1) == loose ? kList1 : kept + kGroupNext, load32(loose + kGroupNext));
    ASSERT_EQ(list(kList1), (std::vector<GuestVa>{kept}));
    call_guest_v(gva::DestroyEffectGroup, {loose});
    EXPECT_EQ(list(kList1), (std::vector<GuestVa>{kept}));
    // One record short of the full pool: the loose group's record came back and only the kept one
    // is still out.
    EXPECT_EQ(free_groups(), kGroupCount - 1);
    EXPECT_EQ(defs().size(), 1u);
}

// Files the title would read through or past: each refused with nothing kept.
TEST_F(EffectLoadingTest, BadFilesAreRefusedWithNothingKept) {
    // The table has one 4-byte entry per shape, so this routes shape 5 to the case that reads
    // points.
    store32(kShapeCases + 4 * 5, kPointListCase);  // shape 5 reads a point list
    const EffectFile plain;
    // Edits the structured file before it is laid out. The block_with helper below instead edits
    // raw block bytes and then wraps them in a matching size word, so a refusal comes from the
    // damaged content and not from a wrong size.
    const auto with = [](const std::function<void(EffectFile&)>& change) {
        EffectFile f;
        change(f);
        return f.file();
    };
    const auto block_with = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> b = plain.block();
        change(b);
        return effect_file::with_size_word(b);
    };
    const std::vector<uint8_t> good = plain.file();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"short size word", {1, 0}},
        {"size word above the file", [&] {
             auto f = good;
             f[0] += 1;
             return f;
         }()},
        {"no entry", with([](EffectFile& f) { f.entry_count = 0; })},
        {"entry count above the offsets", with([](EffectFile& f) { f.entry_count = 400; })},
        {"entry offset outside", block_with([](std::vector<uint8_t>& b) { b[9] = 0x7F; })},
        {"command table outside", with([](EffectFile& f) { f.kinds[0].count = 2000; })},
        {"command offset outside", block_with([](std::vector<uint8_t>& b) { b[8 + 2 + 8 + 1] = 0x7F; })},
        {"params past the end", block_with([](std::vector<uint8_t>& b) { b.resize(b.size() - 1); })},
        {"point list past the end", with([](EffectFile& f) {
             f.params.shape = 5;
             f.params.points = {{1, 2}, {3, 4}};
             f.params.point_count_from_points = false;
             // The count claims three points while only two are stored.
             f.params.shape_words[0] = 3;
         })},
        {"huge point count", with([](EffectFile& f) {
             f.params.shape = 5;
             f.params.point_count_from_points = false;
             f.params.shape_words[0] = 0x20000000;
         })},
        {"texture name without its end", with([](EffectFile& f) {
             f.params.draw_kind = kDrawKindTextured;
             // With 84 characters the name runs to the end of the params and leaves no room for
             // its zero; the 83-character name further down just fits.
             f.params.texture = std::string(84, 'x');
         })},
    };
    for (const Case& c : cases) {
        // The same name is reused each round. This works only because nothing was kept: a def left
        // from an earlier case would let the load share that old block without reading the new
        // file.
        write_file("bad", c.file);
        EXPECT_EQ(load("bad"), 0u) << c.what;
        expect_nothing_kept(c.what);
    }
    // A missing file, and a heap that refuses the block.
    EXPECT_EQ(load("missing"), 0u);
    expect_nothing_kept("missing");
    write_file("good", good);
    heap->refuse = true;
    EXPECT_EQ(load("good"), 0u);
    expect_nothing_kept("refused block");
    heap->refuse = false;
    // What does fit: a point list that ends with the block, a name that ends with the params.
    write_file("points fit", with([](EffectFile& f) {
                   f.params.shape = 5;
                   f.params.points = {{1, 2}, {3, 4}};
               }));
    EXPECT_NE(load("points fit"), 0u);
    write_file("name fits", with([](EffectFile& f) {
                   f.params.draw_kind = kDrawKindTextured;
                   f.params.texture = std::string(83, 'x');
               }));
    EXPECT_NE(load("name fits"), 0u);
}

// The def's name field holds 65 characters; the title's strcpy would run over the def's words.
TEST_F(EffectLoadingTest, ANameLongerThanTheDefsFieldIsRefusedFirst) {
    // The longest name that fits and the first that does not, to pin the limit from both sides.
    const std::string longest(65, 'n'), too_long(66, 'n');
    const EffectFile plain;
    write_file(longest, plain);
    write_file(too_long, plain);
    EXPECT_EQ(load(too_long), 0u);
    // The length is checked before the file is opened, so the refusal has nothing to undo.
    EXPECT_EQ(opens, 0u);
    expect_nothing_kept("too long");
    const GuestVa g = load(longest);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(text_at(def_of(g) + kDefName), longest);
}

// The heap refusing the def or its kind table: the group goes back, a block read for it is
// freed, a shared block keeps its other reference.
TEST_F(EffectLoadingTest, ARefusedDefGivesTheGroupAndItsReferenceBack) {
    write_file("a", two_kinds());
    unsigned allocations = 0, refuse_at = 0;
    std::unique_ptr<ScopedFake> counting;
    // Wraps the guest allocator: the chosen call returns 0 to the guest and the others pass on to
    // the handler that was installed before. The lambda reaches that handler through counting, so
    // the pointer is declared first and captured by reference.
    counting = std::make_unique<ScopedFake>(gva::TitleAlloc, [&] {
        if (++allocations == refuse_at) {
            answer_eax(0);
            ret();
            return;
        }
        counting->previous()();
    });
    // For a file not yet loaded, allocation 1 is the data block, so 2 and 3 hit the steps after it
    // and the block has to be freed again.
    for (unsigned which : {2u, 3u}) {  // the def, its kind table
        allocations = 0;
        refuse_at = which;
        EXPECT_EQ(load("a"), 0u) << which;
        expect_nothing_kept("refused def");
    }
    // The counter is raised before it is compared, so 0 never matches and refusals are off.
    refuse_at = 0;
    const GuestVa first = load("a");
    ASSERT_NE(first, 0u);
    allocations = 0;
    // The block is already loaded and needs no allocation this time, which makes the def the first
    // one.
    refuse_at = 1;
    EXPECT_EQ(load("a"), 0u);
    // The failed load had raised the count to 2 and must bring it back to 1, without freeing the
    // block that the first group uses.
    EXPECT_EQ(load32(data_of(first) + kDataRefs), 1u);
    EXPECT_EQ(defs().size(), 1u);
    EXPECT_EQ(free_groups(), kGroupCount - 1);
}

// Taking the group record comes before any file access, so an empty pool fails both the load and
// the descriptor path with no file opened and no heap block to release.
TEST_F(EffectLoadingTest, WithoutAFreeGroupNothingIsRead) {
    write_file("a", two_kinds());
    store32(kGroupFreeHead, 0);
    EXPECT_EQ(load("a"), 0u);
    EXPECT_EQ(call_guest(gva::CreateEffectGroup, {kDesc}), 0u);
    EXPECT_EQ(opens, 0u);
    EXPECT_TRUE(heap->live.empty());
}
}  // namespace
