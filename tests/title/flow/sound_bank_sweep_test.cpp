/*
 * Runs PreloadSoundBanks with the sound layer faked and checks which bank ids it loads, in which
 * order, and what it reports. Bank 282 comes first, ids 0 to 205 follow whatever the tables say,
 * and ids 206 to 311 go through a jump table that SetUp writes, where a byte per id selects the
 * skip or the load address. The failing set and sound_on decide what a load answers, and the
 * closing DebugFormat call carries the summary that the tests read.
 */
#include <set>
#include <string>

#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
// Byte i at kCaseIndex belongs to bank id 206 + i.
constexpr GuestVa kCaseTable = 0x071B9C, kCaseIndex = 0x071BA4;

class SoundBankSweepTest : public FlowTest {
protected:
    CallLog log;
    bool sound_on = true;
    std::set<uint32_t> failing;  // bank ids whose load answers 0

    void SetUp() override {
        FlowTest::SetUp();
        store32(kCaseTable, 0x071B21);      // index 0: skip
        store32(kCaseTable + 4, 0x071B23);  // index 1: load
        // The 106 bytes cover ids 206 to 311. Id 282 has the even offset 76 and is skipped here,
        // so its separate first load stays the only one.
        for (uint32_t i = 0; i < 106; ++i) store8(kCaseIndex + i, i % 2);  // odd ids 207.. loaded
        store32(0x389AF0, 1);
        // This word points at the text that CrtSprintf must receive as its third argument.
        store32(0x2B79FC + 4, kScratch);
        put_text(kScratch, "stream");
        log.fake(gva::IsSoundOn, [this](const CallLog::Call&) { return sound_on ? 1u : 0u; });
        log.fake(gva::CrtSprintf);
        log.fake(gva::WrapString);
        log.fake(gva::SndOpenArchive, 1);
        log.fake(gva::SoundBankName, 0x5000);
        log.fake(gva::DebugFormat, 1);
        log.fake(gva::SoundBankLoad, [this](const CallLog::Call& c) {
            // A load that answers 0 is still logged, so attempts and successes can be told apart.
            return sound_on && !failing.count(c.arg[0]) ? 1u : 0u;
        });
    }
    std::vector<uint32_t> loads() const {
        std::vector<uint32_t> v;
        for (const auto& c : log.calls_of(gva::SoundBankLoad)) v.push_back(c.arg[0]);
        return v;
    }
    // The last DebugFormat call is the summary if the routine ran to its end. At least one call
    // must have been logged, since back() needs an element.
    CallLog::Call summary() const { return log.calls_of(gva::DebugFormat).back(); }
};

TEST_F(SoundBankSweepTest, LoadsBank282FirstThenTheFilteredIds) {
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 1u);
    std::vector<uint32_t> want = {282};
    for (uint32_t id = 0; id < 206; ++id) want.push_back(id);
    // 207 to 311 in steps of 2 gives 53 ids, which with the 206 before them makes the 259 of the
    // summary.
    for (uint32_t id = 207; id < 312; id += 2) want.push_back(id);
    EXPECT_EQ(loads(), want);

    auto sprintf = log.calls_of(gva::CrtSprintf);
    ASSERT_EQ(sprintf.size(), 1u);
    EXPECT_EQ(sprintf[0].arg[0], 0x34E138u);
    EXPECT_EQ(sprintf[0].arg[1], 0x2492A8u);
    EXPECT_EQ(sprintf[0].arg[2], kScratch);
    auto wrap = log.calls_of(gva::WrapString)[0];
    EXPECT_EQ(wrap.arg[1], 0x34E138u);
    EXPECT_EQ(log.calls_of(gva::SndOpenArchive)[0].arg[0], wrap.arg[0]);
    auto first = log.calls_of(gva::DebugFormat)[0];
    EXPECT_EQ(first.arg[0], 0x2492B8u);
    EXPECT_EQ(first.arg[1], 0x5000u);
    EXPECT_EQ(log.calls_of(gva::SoundBankName)[0].arg[0], 282u);

    // The count excludes bank 282; the total is 312 whatever was attempted.
    EXPECT_EQ(summary().arg[0], 0x2492E0u);
    EXPECT_EQ(summary().arg[1], 206u + 53u);
    EXPECT_EQ(summary().arg[2], 312u);
    EXPECT_EQ(summary().arg[3], 0x2492DCu);
}

TEST_F(SoundBankSweepTest, FailuresClearTheResultButNot282) {
    // A failure of bank 282 changes neither the result nor the count, while a failure of id 5
    // lowers the count to 258 and turns the result to 0.
    failing = {282};
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 1u);
    EXPECT_EQ(summary().arg[1], 206u + 53u);
    failing = {5};
    log.clear();
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 0u);
    EXPECT_EQ(summary().arg[1], 206u + 53u - 1u);

    // Only one id attempted, and it loads: the singular suffix.
    failing = {};
    for (uint32_t i = 0; i < 106; ++i) store8(kCaseIndex + i, 0);
    // Ids 0 to 205 are tried whatever the table holds, so they are made to fail. Id 300, at byte
    // 94, is then the single success.
    for (uint32_t id = 0; id < 206; ++id) failing.insert(id);
    store8(kCaseIndex + (300 - 206), 1);
    log.clear();
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 0u);
    EXPECT_EQ(summary().arg[1], 1u);
    EXPECT_EQ(summary().arg[3], 0x339B2Cu);
}

TEST_F(SoundBankSweepTest, SoundOffOpensNoStreamAndAnswersZero) {
    sound_on = false;
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 0u);
    EXPECT_EQ(log.count(gva::SndOpenArchive), 0u);
    EXPECT_EQ(log.count(gva::CrtSprintf), 0u);
    // All 260 loads are still attempted with the sound off; they just count as none loaded.
    EXPECT_EQ(loads().size(), 1u + 206u + 53u);
    EXPECT_EQ(summary().arg[1], 0u);
}

TEST_F(SoundBankSweepTest, AnUnknownCaseEndsTheRoutineAsAnUnresolvedJump) {
    // Index 2 reads the word after the two cases: the first four bytes of the byte table,
    // 0x01000100 here, which is no code address.
    store8(kCaseIndex + (210 - 206), 2);
    EXPECT_EQ(call_guest(gva::PreloadSoundBanks, {}), 0u);  // the caller's stack is intact
    // Id 210 leaves the loop before its load. The one DebugFormat call left is the message for
    // bank 282.
    EXPECT_EQ(loads().back(), 209u);
    EXPECT_EQ(log.count(gva::DebugFormat), 1u);  // no summary
}
}  // namespace
