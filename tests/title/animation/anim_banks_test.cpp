// The bank slots: loading links the registered names, unloading unlinks them and releases the
// bank's four blocks and its name copy, shutdown empties the table; loads that cannot complete
// keep nothing; the refresh-rate scale.
#include <string>
#include <vector>

#include "title/flow/app_shell_names.h"
#include "tests/title/animation/anim_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

// A bank of animations with these names and frame counts, one type 2 track each.
std::vector<uint8_t> bank_of(const std::vector<std::pair<std::string, int32_t>>& anims) {
    Ani3Writer w;
    for (const auto& [name, frames] : anims)
        w.anims.push_back({name, frames, {track(1, 2, std::vector<uint8_t>(12 * frames, 0))}});
    return w.bytes();
}

class AnimBanksTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        call(gva::AnimBankInit);
        write_file("ANIM/DATA/a.can", bank_of({{"run", 30}, {"jump", 12}, {"walk", 20}}));
    }
    uint32_t load(const std::string& name) { return call(gva::AnimBankLoad, {text(name)}); }
    GuestVa slot_bank(uint32_t s) { return load32(kSlots + kSlotBytes * s + kSlotBank); }
};
}  // namespace

TEST_F(AnimBanksTest, LoadingLinksTheRegisteredNames) {
    const uint32_t walk = add_name("walk"), run = add_name("run");
    EXPECT_EQ(call(gva::AnimGet, {walk}), 0u);
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    EXPECT_EQ(record_slot(walk), 0);
    EXPECT_EQ(record_index(walk), 2);
    EXPECT_EQ(record_slot(run), 0);
    EXPECT_EQ(record_index(run), 0);
    EXPECT_EQ(call(gva::AnimFindName, {text("jump")}), kMinus1);
    EXPECT_EQ(text_at(load32(kSlots + kSlotName)), "ANIM/DATA/a.can");
    EXPECT_EQ(opens, 1u);
    EXPECT_EQ(closes, 1u);

    const GuestVa entries = load32(slot_bank(0) + kBankEntries);
    EXPECT_EQ(call(gva::AnimGet, {walk}), entries + 2 * kEntryBytes);
    EXPECT_EQ(call(gva::AnimGetFrameCount, {walk}), 20u);
    EXPECT_EQ(call(gva::AnimGetFrameCount, {run}), 30u);
    EXPECT_EQ(text_at(call(gva::AnimGetName, {run})), "run");
    ASSERT_EQ(call(gva::AnimBankUnload, {0}), 1u);
    EXPECT_EQ(call(gva::AnimGet, {walk}), 0u);
    EXPECT_EQ(call(gva::AnimGetFrameCount, {walk}), 0u);
    EXPECT_EQ(call(gva::AnimGetName, {walk}), 0u);
    EXPECT_EQ(record_slot(walk), -1);
    EXPECT_EQ(record_index(walk), -1);
}

TEST_F(AnimBanksTest, NamesRegisteredAfterTheLoadStayNotLoaded) {
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(record_slot(i), -1);
    const uint32_t run = add_name("run");
    EXPECT_EQ(record_slot(run), -1);
    EXPECT_EQ(call(gva::AnimGet, {run}), 0u);
}

// The bank linked last wins a shared name, a name the bank holds twice links its later
// animation, and unlinking resets a record whatever bank it pointed at.
TEST_F(AnimBanksTest, TheLastLinkWinsAndAnUnloadResetsEveryNameItHolds) {
    write_file("b.can", bank_of({{"walk", 5}, {"walk", 7}}));
    const uint32_t walk = add_name("walk"), run = add_name("run");
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    EXPECT_EQ(record_slot(run), 1);
    EXPECT_EQ(record_slot(walk), 1);
    ASSERT_EQ(call(gva::AnimBankUnload, {1}), 1u);
    EXPECT_EQ(record_slot(run), -1) << "slot 0 still holds run";
    EXPECT_EQ(record_index(run), -1);
    EXPECT_NE(slot_bank(0), 0u);

    ASSERT_EQ(load("b.can"), 1u);
    EXPECT_EQ(record_slot(walk), 1);
    EXPECT_EQ(record_index(walk), 1);
    EXPECT_EQ(call(gva::AnimGetFrameCount, {walk}), 7u);
}

TEST_F(AnimBanksTest, UnloadsByNameOrSlotRefuseWhatIsNotThere) {
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    EXPECT_EQ(call(gva::AnimBankUnloadByName, {text("anim/data/A.CAN")}), 0u);
    EXPECT_EQ(call(gva::AnimBankUnload, {kMinus1}), 0u);
    EXPECT_EQ(call(gva::AnimBankUnload, {4}), 0u);
    EXPECT_NE(slot_bank(0), 0u);
    EXPECT_EQ(call(gva::AnimFindBank, {text("ANIM/DATA/a.can")}), 0u);
    EXPECT_EQ(call(gva::AnimBankUnloadByName, {text("ANIM/DATA/a.can")}), 1u);
    EXPECT_EQ(slot_bank(0), 0u);
    EXPECT_EQ(call(gva::AnimFindBank, {text("ANIM/DATA/a.can")}), kMinus1);
}

// Each unload frees exactly the bank's four blocks and its name copy; shutdown unloads every
// bank, releases the pool and empties every record and the header.
TEST_F(AnimBanksTest, ShutdownReleasesEverything) {
    add_name("walk");
    add_name("run");
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    EXPECT_EQ(live_blocks(), 1u + 2 * 5) << "the pool, then per bank four blocks and the name";
    const size_t frees_before = heap->calls.size();
    ASSERT_EQ(call(gva::AnimBankUnload, {0}), 1u);
    EXPECT_EQ(heap->calls.size() - frees_before, 5u);
    EXPECT_EQ(live_blocks(), 1u + 5);

    call(gva::AnimBankShutdown);
    EXPECT_EQ(live_blocks(), 0u);
    for (uint32_t s = 0; s < kSlotTotal; ++s) EXPECT_EQ(slot_bank(s), 0u);
    for (uint32_t i : {0u, 1u, 2u, 739u}) {
        EXPECT_EQ(load32(kRecords + kRecordBytes * i + kRecordName), 0u);
        EXPECT_EQ(record_slot(i), -1);
        EXPECT_EQ(call(gva::AnimGet, {i}), 0u);
    }
    for (uint32_t field : {kHeaderCount, kHeaderPoolSize, kHeaderPoolBase, kHeaderPoolCursor})
        EXPECT_EQ(load32(kHeader + field), 0u);
}

TEST_F(AnimBanksTest, ANonAni3FileIsAnEmptyBank) {
    write_file("text.can", {'h', 'e', 'l', 'l', 'o'});
    add_name("run");
    ASSERT_EQ(load("text.can"), 1u);
    EXPECT_EQ(load32(slot_bank(0) + kBankCount), 0u);
    EXPECT_EQ(record_slot(0), -1);
    ASSERT_EQ(call(gva::AnimBankUnload, {0}), 1u);
    EXPECT_EQ(live_blocks(), 1u) << "the pool";
}

// A load that cannot complete keeps nothing and returns 0: a missing file, a short read, a
// refused block, every slot taken.
TEST_F(AnimBanksTest, ALoadThatCannotCompleteKeepsNothing) {
    add_name("run");
    const size_t pool_only = live_blocks();
    EXPECT_EQ(load("ANIM/DATA/none.can"), 0u);
    read_cap = 10;
    EXPECT_EQ(load("ANIM/DATA/a.can"), 0u);
    read_cap = -1;
    EXPECT_EQ(live_blocks(), pool_only);
    EXPECT_EQ(opens, closes);
    // The buffer, the parse's six requests, the name copy.
    for (unsigned k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        refusals.clear();
        refuse_heap_request(k);
        EXPECT_EQ(load("ANIM/DATA/a.can"), 0u);
        EXPECT_EQ(live_blocks(), pool_only);
        EXPECT_EQ(slot_bank(0), 0u);
        EXPECT_EQ(load32(kSlots + kSlotName), 0u);
        EXPECT_EQ(record_slot(0), -1);
    }
    refusals.clear();
    for (int i = 0; i < 4; ++i) ASSERT_EQ(load("ANIM/DATA/a.can"), 1u);
    const size_t four = live_blocks();
    EXPECT_EQ(load("ANIM/DATA/a.can"), 0u);
    EXPECT_EQ(live_blocks(), four);
    EXPECT_EQ(record_slot(0), 3);
}

TEST_F(AnimTest, TheRateScaleIsTheUnitAt60HzAndTheRatioElsewhere) {
    uint32_t rate = 60;
    ScopedFake refresh(gva::GetVideoRefreshRate, [&] {
        answer_eax(rate);
        ret();
    });
    EXPECT_EQ(call_guest_f(gva::RateScale, {}), kOne);
    EXPECT_EQ(call_guest_f(gva::RateScaleInverse, {}), kOne);
    storef32(anim::kUnit, 0.75f);
    EXPECT_EQ(call_guest_f(gva::RateScale, {}), 0.75f) << "the constant itself";
    rate = 50;
    EXPECT_EQ(call_guest_f(gva::RateScale, {}), double{kRateTermA} / kRateTermB);
    EXPECT_EQ(call_guest_f(gva::RateScaleInverse, {}), double{kRateTermB} / kRateTermA);
}
