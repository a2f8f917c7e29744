// Animation script sets: the four slots shared by reference count, the registration of a set's
// animation names with one pool reservation, its parts and mirror partners, the system reset,
// and the refusal of files whose tables do not lie inside them.
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/animation/anim_script_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
// Set files are built in memory by SetWriter, stored under a name with write_set and loaded
// through calls to guest functions by address. The tests then read the resulting slot straight
// from guest memory, at kSets plus a multiple of kSetBytes. Fixture counters for file opens,
// closes and live heap blocks show what a load costs and what a release or refusal gives back.
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

// Each part is a partner index and a name: 0xFFFF gives root no partner, while left (index 1) and
// right (index 2) point at each other.
SetWriter small_set() {
    SetWriter w;
    w.script().op(kOpStop);
    w.anims = {"walk", "run"};
    w.parts = {{0xFFFF, "root"}, {2, "left"}, {1, "right"}};
    return w;
}

class AnimSetsTest : public AnimScriptTest {
protected:
    void SetUp() override {
        AnimScriptTest::SetUp();
        write_set("a.asd", small_set());
    }
    GuestVa acquire(const std::string& name) { return call(gva::AnimSetAcquire, {text(name)}); }
};
}  // namespace

TEST_F(AnimSetsTest, ASetIsSharedByNameAndFreedWithItsLastReference) {
    const GuestVa set = acquire("a.asd");
    ASSERT_EQ(set, kSets);
    EXPECT_EQ(acquire("a.asd"), set);
    EXPECT_EQ(load16(set + kSetRefs), 2u);
    // The second acquire was answered from the slot, without opening the file.
    EXPECT_EQ(opens, 1u);
    EXPECT_EQ(text_at(set + kSetName), "a.asd");
    EXPECT_EQ(load32(set + kSetScriptCount), 1u);
    // With one script the table of starts is a single 4-byte word, so the code begins right after
    // it.
    EXPECT_EQ(load32(set + kSetCode), load32(set + kSetData) + kSetFileStarts + 4);

    call(gva::AnimSetRelease, {set});
    // The count only drops from 2 to 1 here, so the data must stay.
    EXPECT_NE(load32(set + kSetData), 0u);
    call(gva::AnimSetRelease, {set});
    for (uint32_t at = 0; at < kSetBytes; at += 4) EXPECT_EQ(load32(set + at), 0u) << "+" << at;
    EXPECT_EQ(live_blocks(), 1u) << "the name pool";
    EXPECT_EQ(acquire("a.asd"), set);
    EXPECT_EQ(opens, 2u) << "an empty name loads the file again";
}

TEST_F(AnimSetsTest, AFifthSetFindsNoSlot) {
    for (int i = 0; i < 4; ++i) {
        write_set("s" + std::to_string(i), small_set());
        EXPECT_EQ(acquire("s" + std::to_string(i)), kSets + kSetBytes * i);
    }
    // This file exists but is not loaded yet, so the 0 comes from the full slots; a name already
    // loaded would be shared instead.
    EXPECT_EQ(acquire("a.asd"), 0u);
    EXPECT_EQ(acquire("missing.asd"), 0u);
}

// The unknown names are reserved in one go; every entry gets its record index, a name some
// earlier set registered too.
TEST_F(AnimSetsTest, TheSetsAnimationNamesAreRegisteredWithOneReservation) {
    // Registered in capitals before the load, so the set's "run" must match it regardless of case
    // and reuse its index.
    const uint32_t run = add_name("RUN");
    std::vector<uint32_t> reserved;
    // Looked up before the fake is installed, so that pass_on reaches the real function and not
    // the fake itself.
    const GuestFn reserve = dispatch_lookup(gva::AnimNamePoolReserve);
    ScopedFake count(gva::AnimNamePoolReserve, [&] {
        // At entry esp points to the return address, so the first argument is 4 bytes above it.
        reserved.push_back(load32(cpu.esp + 4));
        pass_on(reserve);
    });
    SetWriter w = small_set();
    w.anims = {"walk", "run", "jump"};
    write_set("b.asd", w);
    const GuestVa set = acquire("b.asd");
    ASSERT_NE(set, 0u);
    // "walk" and "jump" take 5 bytes each with their terminators; "run" is already known and adds
    // nothing. The single element also proves there was one call.
    EXPECT_EQ(reserved, (std::vector<uint32_t>{5 + 5}));
    EXPECT_EQ(load32(set + kSetAnimCount), 3u);
    EXPECT_EQ(call(gva::AnimSetGetAnimId, {set, 1}), run);
    EXPECT_EQ(call(gva::AnimSetGetAnimId, {set, 0}), 1u);
    EXPECT_EQ(call(gva::AnimSetAnimAt, {set, 0xFFFF0002u}), 2u) << "the index is its low 16 bits";
    EXPECT_EQ(call(gva::AnimFindName, {text("jump")}), 2u);
}

TEST_F(AnimSetsTest, PartsAndTheirMirrorPartners) {
    const GuestVa set = acquire("a.asd");
    EXPECT_EQ(load32(set + kSetPartCount), 3u);
    EXPECT_EQ(load32(load32(set + kSetParts) + 8 * 2 + 4), 2u) << "the entry's own index";
    EXPECT_EQ(call(gva::AnimSetGetPartPartner, {set, 0}) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(call(gva::AnimSetGetPartPartner, {set, 1}) & 0xFFFF, 2u);
    EXPECT_EQ(text_at(call(gva::AnimSetGetPartName, {set, 2})), "right");
    // Only the low 16 bits of the flag count, so 0x10000 acts like 0. A nonzero flag asks for the
    // partner: left gives 2, and root, having none, gives -1. Unlike animation names, part names
    // are case-sensitive, so "Right" is not found.
    const struct {
        const char* name;
        uint32_t flag, want;
    } cases[] = {{"root", 0, 0}, {"root", 1, kMinus1}, {"left", 0, 1}, {"left", 0x10000, 1},
                 {"left", 1, 2}, {"right", 1, 1},       {"Right", 1, kMinus1}};
    for (const auto& c : cases)
        EXPECT_EQ(call(gva::AnimSetFindPart, {set, text(c.name), c.flag}), c.want) << c.name << " " << c.flag;
}

TEST_F(AnimSetsTest, TheSystemResetClearsTheCustomOpcodesAndTheSetsData) {
    const GuestVa set = acquire("a.asd");
    // 159 and 255 lie just outside the cleared range 160 to 254 and must keep their value.
    for (uint32_t op : {159u, 160u, 200u, 254u, 255u}) store32(kOpcodeTable + 4 * op, 0x1234);
    call(gva::AnimSystemReset);
    EXPECT_EQ(load32(kOpcodeTable + 4 * 159), 0x1234u);
    EXPECT_EQ(load32(kOpcodeTable + 4 * 160), 0u);
    EXPECT_EQ(load32(kOpcodeTable + 4 * 254), 0u);
    EXPECT_EQ(load32(kOpcodeTable + 4 * 255), 0x1234u);
    for (uint32_t field : {kSetData, kSetSize, kSetStarts, kSetCode}) EXPECT_EQ(load32(set + field), 0u);
    EXPECT_EQ(text_at(set + kSetName), "a.asd");
    EXPECT_EQ(load16(set + kSetRefs), 1u);
    EXPECT_EQ(load32(set + kSetPartCount), 3u);
}

// A file whose tables do not lie inside it or overlap where the loader writes (its entries'
// second words would change a checked offset, partner or name), that cannot be read whole or
// whose block cannot be had is refused with the slot as it was and nothing kept.
TEST_F(AnimSetsTest, ASetFileThatDoesNotHoldItsTablesIsRefused) {
    const std::vector<uint8_t> good = small_set().bytes();
    auto word = [](const std::vector<uint8_t>& b, uint32_t at) {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    };
    auto with_word = [&](uint32_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const uint32_t anims = word(good, kFileAnims), parts = word(good, kFileParts);
    std::vector<uint8_t> unterminated = good;
    // Drops the final byte, which is the terminator of the last name.
    unterminated.resize(unterminated.size() - 1);
    std::vector<uint8_t> far_partner = good;  // the root's partner: part 5 of 3
    // The part table is a count word and three 8-byte entries, so root's record starts at parts +
    // 4 + 24, with its partner in the first two bytes, low byte first.
    far_partner[parts + 4 + 8 * 3] = 5;
    far_partner[parts + 4 + 8 * 3 + 1] = 0;
    // Name offsets count from the end of the entry table, here anims + 4 + 16. The last case
    // therefore aims the name at parts + 8, the second word of the first part entry, where the
    // loader stores the index.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"shorter than its header", {good.begin(), good.begin() + 20}},
        {"script count beyond the file", with_word(kFileScriptCount, 0x40000000)},
        {"code beyond the file", with_word(kFileCode, 0x1000)},
        {"animation table beyond the file", with_word(kFileAnims, 0xFFFFFFF0u)},
        {"animation count beyond the file", with_word(anims, 1000)},
        {"animation name beyond the file", with_word(anims + 4, 0x100000)},
        {"part count beyond the file", with_word(parts, 0x20000000)},
        {"part record beyond the file", with_word(parts + 4 + 8, 0x7FFFFFFF)},
        {"last name unterminated", unterminated},
        {"partner beyond the parts", far_partner},
        {"part table over the animation table", with_word(kFileParts, anims)},
        {"animation table over the header", with_word(kFileAnims, 8)},
        {"animation name inside the part table", with_word(anims + 4, parts + 8 - (anims + 4 + 8 * 2))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("bad.asd", c.file);
        const size_t blocks = live_blocks();
        // Loads directly into the second slot, so the fields checked below belong to a slot no
        // acquire has touched.
        EXPECT_EQ(call(gva::AnimSetLoad, {text("bad.asd"), kSets + kSetBytes}), 0u);
        EXPECT_EQ(live_blocks(), blocks);
        EXPECT_EQ(load32(kSets + kSetBytes + kSetData), 0u);
        EXPECT_EQ(load32(kSets + kSetBytes + kSetSize), 0u);
        EXPECT_EQ(opens, closes);
    }
    write_file("bad.asd", good);
    // Cuts the read short of the whole file, although the file itself is good.
    read_cap = 30;
    EXPECT_EQ(acquire("bad.asd"), 0u);
    read_cap = -1;
    heap->refuse = true;
    EXPECT_EQ(acquire("bad.asd"), 0u);
    heap->refuse = false;
    // Not even the name pool exists, so a refused file registers no names.
    EXPECT_EQ(live_blocks(), 0u);
    // The same bytes load once the read cap and heap refusal are lifted, and the first slot is
    // still free.
    EXPECT_EQ(acquire("bad.asd"), kSets);
}
