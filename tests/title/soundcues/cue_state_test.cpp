/*
 * Checks the routines that reset the cue state by filling that state with recognisable words,
 * calling one routine, and comparing memory afterwards. The fixture marks each word from
 * kCueStateFirst up to kCueStateEnd, so a word the routine skipped still shows its mark. The match
 * start test compares the whole range, while the others call a narrower reset and check what it
 * sets and what it leaves. Random draws are queued before the resets that take them, because the
 * expected countdowns are worked out from those draws.
 */
#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// A word of the state as the title image leaves it before the reset: its own address marked.
uint32_t stale_word(GuestVa at) { return 0x5A000000u | (at & 0xFFFFFu); }

class CueStateTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        write_cue_constants();
        // Each mark depends on its address: 0x3B3FA8 gets 0x5A0B3FA8. A word copied from elsewhere
        // in the state therefore shows up as well as one wrongly written.
        for (GuestVa at = kCueStateFirst; at < kCueStateEnd; at += 4) store32(at, stale_word(at));
        // The menu sound level from its setting and the sound object's word, as their routines
        // do it.
        answer(gva::UpdateMenuSoundLevel, [](const Call&) {
            guest::HostRoutine rt;
            guest::level_of_setting(rt, kMenuSoundSetting, gva::UpdateMenuSoundLevel);
            // The pop also narrows the level to a float, which is why the match start test casts
            // its double result before comparing.
            rt.fstp_f32(kMenuSoundLevelWord);
            return 0u;
        });
        answer(gva::SetSoundObjectWord476, [](const Call& c) {
            // The write goes through the pointer word, so the reset must have stored the object's
            // address there before it makes this call.
            if (load32(kSoundObjectWord) != 0) store32(load32(kSoundObjectWord) + 476, c.arg[0]);
            return 0u;
        });
    }
    // The fifteen draws of the countdowns: each differs in its low three bits.
    void queue_countdown_draws() {
        // 0x40 and 0x100 * k leave the low three bits clear, so those bits are (k * 5) % 8. For k
        // = 3 the draw is 0x347 and the countdown is 7 plus the constant at 0x231288.
        for (uint32_t k = 0; k < 15; ++k) queue_rand({0x40u + 0x100u * k + (k * 5) % 8});
    }
    static float drawn_countdown(uint32_t k) { return static_cast<float>((k * 5) % 8) + cue_constant(0x231288); }
};

// Every word of the state after a match start: what the reset sets, and every other word as the
// title image left it.
TEST_F(CueStateTest, AMatchStartSetsEveryWordOfTheStateAndLeavesTheOthers) {
    sound_on();
    const GuestVa held[] = {make_instance(1), make_instance(2), make_instance(3), make_instance(4)};
    const GuestVa held_at[] = {0x3B436C, 0x3B4370, 0x3B4374, 0x3B4378};
    for (unsigned i = 0; i < 4; ++i) store32(held_at[i], held[i]);
    // With every bit set beforehand, the expected word shows exactly which bits the reset clears:
    // 0x42, leaving 0xFFFFFFBD.
    store32(kCueFlagsWord, 0xFFFFFFFFu);
    store32(kMenuSoundSetting, 60);
    storef32(kSoundObjectRecord + 476, 0.25f);
    // Each held sound flagged to be freed before every sound is stopped.
    answer(gva::SndBankStopAll, [&](const Call& c) {
        // Checked inside the fake because only there is the order visible; after the reset
        // returns, a flag set too late would look the same.
        for (const GuestVa inst : held) EXPECT_EQ(load32(inst + snd::kInstFlags) & 1, 1u);
        EXPECT_EQ(c.arg[0], kSoundObjectRecord);
        return 0u;
    });
    queue_countdown_draws();
    call_guest_v(gva::ResetAudioCueState, {});
    // All fifteen draws are used up, even though countdowns 4, 5, 8, 9 and 14 end on fixed values.
    EXPECT_TRUE(rand_answers.empty());
    EXPECT_EQ(count(gva::SndBankStopAll), 1u);

    std::map<GuestVa, uint32_t> expected;
    // Start from the marks and overwrite only what the reset sets, so an unexpected write anywhere
    // in the range fails the final loop.
    for (GuestVa at = kCueStateFirst; at < kCueStateEnd; at += 4) expected[at] = stale_word(at);
    auto f = [](float v) { return f32_bits(v); };
    expected[0x3B3FA8] = f(0.92f);
    for (unsigned k = 0; k < 15; ++k) {
        const GuestVa slot = cue_slot_address(k);
        for (const uint32_t word : {0u, 4u, 8u, 12u, 16u, 20u, 24u, 40u}) expected[slot + word] = 0;
        expected[slot + 32] = 0xFFFFFFFFu;  // +28 and +36 kept
    }
    for (const GuestVa at : {0x3B4244u, 0x3B4248u, 0x3B424Cu, 0x3B4260u, 0x3B4264u, 0x3B4268u, 0x3B4344u, 0x3B4348u, 0x3B434Cu})
        expected[at] = 0;
    expected[kCueFlagsWord] = 0xFFFFFFFFu & ~0x42u;
    // This word holds the integer -9999, not a float like the elapsed times below.
    expected[0x3B425C] = static_cast<uint32_t>(-9999);
    for (const GuestVa at : {0x3B426Cu, 0x3B4284u, 0x3B4290u, 0x3B4334u, 0x3B4350u, 0x3B4358u}) expected[at] = 0xFFFFFFFFu;
    for (const GuestVa at : {0x3B42C8u, 0x3B42CCu, 0x3B42D0u}) expected[at] = 0;
    expected[0x3B42DC] = f(0.92f);
    for (const GuestVa at : held_at) expected[at] = 0;
    for (unsigned k = 0; k < 10; ++k) expected[elapsed_at(k)] = f(k == 1 || k == 2 || k == 7 ? -9999.0f : 9999.0f);
    // Must come before the fixed values that follow, which replace five of these entries.
    for (unsigned k = 0; k < 15; ++k) expected[countdown_at(k)] = f(drawn_countdown(k));
    expected[countdown_at(4)] = f(9999.0f);
    expected[countdown_at(5)] = f(2.0f);
    expected[countdown_at(8)] = f(0.0f);
    expected[countdown_at(9)] = f(0.0f);
    expected[countdown_at(14)] = f(5.0f);
    expected[kSoundObjectWord] = kSoundObjectRecord;
    for (const auto& [at, word] : expected) EXPECT_EQ(load32(at), word) << "word 0x" << std::hex << at;

    // A setting of 60 lies four steps below the top level.
    EXPECT_EQ(loadf32(kMenuSoundLevelWord), static_cast<float>(kLevelTop - static_cast<double>(kLevelPerStep) * 4.0));
    // The record held 0.25 before, so 1.0 proves that the last call reached it through the new
    // pointer.
    EXPECT_EQ(loadf32(kSoundObjectRecord + 476), 1.0);
    EXPECT_EQ(order().back(), gva::SetSoundObjectWord476);
}

// The clocks alone leave the time since the last goal, the repeat-team clock and the reaction
// countdown to the match reset.
TEST_F(CueStateTest, TheClockResetAloneLeavesTheMatchResetsClocks) {
    queue_countdown_draws();
    call_guest_v(gva::ResetCueTimers, {});
    for (const GuestVa at : {elapsed_at(6), elapsed_at(9)}) EXPECT_EQ(load32(at), stale_word(at));
    for (unsigned k = 0; k < 15; ++k) {
        // Countdown 4 keeps its draw here, 4 plus the constant, whereas a match start puts 9999 in
        // it.
        const float want = k == 5 ? 2.0f : k == 8 || k == 9 ? 0.0f : k == 14 ? 5.0f : drawn_countdown(k);
        EXPECT_EQ(loadf32(countdown_at(k)), want) << "countdown " << k;
    }
    EXPECT_EQ(load32(0x3B425C), stale_word(0x3B425C));
    EXPECT_EQ(load32(0x3B42DC), stale_word(0x3B42DC));
    EXPECT_EQ(loadf32(0x3B3FA8), 0.92f);
}

// With sound off nothing is stopped, but the held words and the slots are cleared all the same.
TEST_F(CueStateTest, ReleasingWithSoundOffStillClearsTheHeldWordsAndTheSlots) {
    sound_off();
    const GuestVa inst = make_instance(9);
    store32(0x3B4370, inst);
    call_guest_v(gva::ReleaseHeldCueSounds, {});
    EXPECT_EQ(count(gva::SndBankStopAll), 0u);
    // The held instance is still flagged to be freed, although nothing is stopped.
    EXPECT_EQ(load32(inst + snd::kInstFlags), 1u);
    for (const GuestVa at : {0x3B436Cu, 0x3B4370u, 0x3B4374u, 0x3B4378u}) EXPECT_EQ(load32(at), 0u);
    for (unsigned k = 0; k < 15; ++k) {
        const CueSlot s = read_cue_slot(k);
        // The sound number and word36 keep their marks, since the release does not write slot
        // offsets +28 and +36.
        EXPECT_EQ(s, (CueSlot{.mark = 0, .state = 0, .instance = 0, .cue = 0, .category = 0, .delay = 0.0f, .priority = 0,
                              .sound_word = static_cast<int32_t>(stale_word(cue_slot_address(k) + 28)), .tag = -1,
                              .word36 = static_cast<int32_t>(stale_word(cue_slot_address(k) + 36)), .level = 0.0f}))
            << "slot " << k;
    }
    EXPECT_EQ(load32(kZoneWord), 0u);
    EXPECT_EQ(loadf32(countdown_at(5)), 2.0f);
}

TEST_F(CueStateTest, TheFlagsResetLeavesExactlyTheLastMinuteBit) {
    // Starting from 0 shows that bit 0 is set rather than merely kept; 0x7FE and all ones show
    // that the other bits are cleared.
    for (const uint32_t before : {0u, 1u, 0x7FEu, 0xFFFFFFFFu}) {
        store32(kCueFlagsWord, before);
        call_guest_v(gva::ResetCueFlags, {});
        EXPECT_EQ(load32(kCueFlagsWord), 1u) << std::hex << before;
    }
    for (const GuestVa at : {0x3B4258u, 0x3B428Cu, 0x3B4354u, 0x3B4254u, 0x3B4280u}) EXPECT_EQ(load32(at), 0u);
    EXPECT_EQ(load32(0x3B42C0), 0xFFFFFFFFu);
    // The word right after the one set to -1 keeps its mark, so that write is one word wide.
    EXPECT_EQ(load32(0x3B42C4), stale_word(0x3B42C4));
}

TEST_F(CueStateTest, ClearingTheClocksShutsEveryCountdownAndPutsEveryElapsedTimeFarBack) {
    call_guest_v(gva::ClearCueTimers, {});
    for (unsigned k = 0; k < 15; ++k) EXPECT_EQ(loadf32(countdown_at(k)), 99999.0f);
    for (unsigned k = 0; k < 10; ++k) EXPECT_EQ(loadf32(elapsed_at(k)), -99999.0f);
    // The words just past the fifteen countdowns and ten elapsed times keep their marks, which
    // catches a loop running one entry too far.
    EXPECT_EQ(load32(countdown_at(15)), stale_word(countdown_at(15)));
    EXPECT_EQ(load32(elapsed_at(10)), stale_word(elapsed_at(10)));
}

}  // namespace
