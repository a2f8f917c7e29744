/*
 * Drives the title's sound start and stop routines and its bank load, unload and name routines
 * through call_guest, with the hook and engine calls answered by fakes. What a routine did is read
 * from two places: the words it left in guest memory (hook words, sound object, bank table, load
 * marker) and the recorded list of calls, with their order and arguments. The switch tests begin
 * from a hooks record and start sound themselves, while the bank tests begin with sound already
 * on. Tests that loop over cases clear the recorded calls on each pass, because both the counts
 * and the create answers depend on that list.
 */
#include <string>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_voice.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(TaskWait, 0x12BD95)

using namespace cuefix;

namespace {
// The hooks record and the two routines it names (free title addresses, faked).
constexpr GuestVa kHooks = kScratch + 0x3F000;
constexpr GuestVa kCreate = 0x137380, kDestroy = 0x1373A0;
constexpr GuestVa kCreateWord = 0x3B4274, kDestroyWord = 0x3B4278;

// Fixture for starting and stopping sound. It writes the hooks record as two words, create at
// offset 0 and destroy at offset 4, and leaves sound unstarted so that a test chooses what create
// answers first.
class SoundSwitchTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        store32(kHooks, kCreate);
        store32(kHooks + 4, kDestroy);
        // A call is already recorded when its answer is worked out, so the first create sees a
        // count of 1 and takes made[0]. A test that fills made must therefore give it one entry
        // for each create since calls was last cleared; an empty list answers 0 for each create.
        answer(kCreate, [this](const Call&) { return made.empty() ? 0u : made[count(kCreate) - 1]; });
        answer(kDestroy, 0);
    }
    std::vector<GuestVa> made;  // what the n-th create call answers
};

TEST_F(SoundSwitchTest, StartKeepsTheHooksAndRunsTheCreateRoutineAgainWithoutARecord) {
    // One answer for each of the three starts below: a first object, a second that replaces it,
    // and 0 for a create that fails.
    made = {0x00610000, 0x00620000, 0};
    EXPECT_EQ(call_guest(gva::AudioSystemStart, {kHooks}), 1u);
    EXPECT_EQ(load32(kCreateWord), kCreate);
    EXPECT_EQ(load32(kDestroyWord), kDestroy);
    EXPECT_EQ(load32(kSoundObjectWord), 0x00610000u);
    EXPECT_EQ(call_guest(gva::IsSoundOn, {}), 1u);

    store32(kHooks, 0x137390);  // a record not handed over again is not read again
    EXPECT_EQ(call_guest(gva::AudioSystemStart, {0}), 1u);
    EXPECT_EQ(load32(kSoundObjectWord), 0x00620000u) << "replaced by the second create";
    EXPECT_EQ(load32(kCreateWord), kCreate);
    EXPECT_EQ(count(kCreate), 2u);

    // The failed create also overwrites the second object, so sound reads as off afterwards
    // instead of keeping the object it had.
    EXPECT_EQ(call_guest(gva::AudioSystemStart, {0}), 0u) << "a create that makes no object";
    EXPECT_EQ(call_guest(gva::IsSoundOn, {}), 0u);
}

TEST_F(SoundSwitchTest, StartWithoutAnyHooksLeavesSoundOff) {
    // No earlier start has kept a create routine here, so a null record leaves nothing to run and
    // the start answers 0 without a create call.
    EXPECT_EQ(call_guest(gva::AudioSystemStart, {0}), 0u);
    EXPECT_EQ(count(kCreate), 0u);
    EXPECT_EQ(load32(kSoundObjectWord), 0u);
}

// SoundStop: every bank released first, then the destroy routine, the hooks cleared; the
// object goes only when the engine's shutdown answers 0; the answer is the releases' result.
TEST_F(SoundSwitchTest, StopReleasesTheBanksRunsTheDestroyHookAndShutsTheEngineDown) {
    // In the last row the engine refuses each release with 2, yet all 312 are still attempted, the
    // destroy hook and the shutdown still run, and the object word still goes to 0. Only the
    // result changes, from 1 to 0.
    struct Case {
        uint32_t shutdown, release;
        GuestVa object_after;
        uint32_t result;
    } cases[] = {{0, 0, 0, 1}, {1, 0, kSoundObjectRecord, 1}, {0, 2, 0, 0}};
    for (const Case& c : cases) {
        // This also restarts the create count. Without it the second pass would see a count of 2
        // and index made[1], past the single entry set below.
        calls.clear();
        made = {kSoundObjectRecord};
        call_guest(gva::AudioSystemStart, {kHooks});
        // All 312 entries must be filled, because an unloaded bank counts as a failed release and
        // would turn the expected result of 1 into 0.
        for (uint32_t b = 0; b < 312; ++b) set_bank(b, bank_object(b));
        shutdown_answer = c.shutdown;
        release_answer = c.release;
        EXPECT_EQ(call_guest(gva::SoundStop, {}), c.result);
        EXPECT_EQ(count(gva::SndSetDestroy), 312u);
        EXPECT_EQ(load32(kCreateWord), 0u);
        EXPECT_EQ(load32(kDestroyWord), 0u);
        EXPECT_EQ(load32(kSoundObjectWord), c.object_after) << "shutdown answer " << c.shutdown;
        const std::vector<Call> shutdowns = calls_of(gva::SndBankShutdown);
        ASSERT_EQ(shutdowns.size(), 1u);
        EXPECT_EQ(shutdowns[0].arg[0], kSoundObjectRecord);
        const std::vector<GuestVa> seen = order();
        // The checks below index back from the end; with fewer than three calls the unsigned
        // size() - 3 would wrap to a huge index.
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[seen.size() - 3], gva::SndSetDestroy);
        EXPECT_EQ(seen[seen.size() - 2], kDestroy);
        EXPECT_EQ(seen.back(), gva::SndBankShutdown);
    }
}

TEST_F(SoundSwitchTest, StopWithSoundOffStillRunsTheDestroyHook) {
    made = {0};
    // The create answers 0, so sound stays off, but the start has still kept the hook words. That
    // is why the stop below finds a destroy routine to run while the engine itself is not called.
    call_guest(gva::AudioSystemStart, {kHooks});
    EXPECT_EQ(call_guest(gva::SoundStop, {}), 0u) << "no bank could be released";
    EXPECT_EQ(count(kDestroy), 1u);
    EXPECT_EQ(count(gva::SndBankShutdown), 0u);
    EXPECT_EQ(count(gva::SndSetDestroy), 0u);
}

// Fixture for the bank routines. Sound is on from the start, so a refusal in a test comes from the
// bank, the marker or the engine unless the test turns sound off itself.
class SoundBankTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        sound_on();
    }
    // Takes a signed id so that a test can pass -1, which reaches the guest as the word
    // 0xFFFFFFFF.
    uint32_t load(int32_t bank) { return call_guest(gva::SoundBankLoad, {static_cast<uint32_t>(bank)}); }
};

TEST_F(SoundBankTest, LoadsThatStartNothing) {
    // Each row breaks one condition for a load. A marker of 0xFFFFFFFF means no load is in
    // progress; another value, such as 9, is the id of the bank being loaded and blocks a load of
    // bank 7 too.
    struct Case {
        const char* what;
        int32_t bank;
        bool sound;
        uint32_t marker;
        bool loaded;
    } cases[] = {
        {"sound off", 7, false, 0xFFFFFFFFu, false},
        {"id 312", 312, true, 0xFFFFFFFFu, false},
        {"id -1", -1, true, 0xFFFFFFFFu, false},
        {"a load in progress", 7, true, 9, false},
        {"a loaded bank", 7, true, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.sound ? sound_on() : sound_off();
        store32(kBankLoadMarker, c.marker);
        // Entry 7 is also checked in the rows for ids 312 and -1, where it must stay empty.
        set_bank(7, c.loaded ? bank_object(7) : 0);
        EXPECT_EQ(load(c.bank), 0u) << c.what;
        EXPECT_TRUE(calls.empty()) << c.what;
        EXPECT_EQ(load32(kBankLoadMarker), c.marker) << c.what;
        EXPECT_EQ(bank_loaded(7), c.loaded ? bank_object(7) : 0u) << c.what;
    }
}

// The path is formatted into a 132-byte buffer of the load's own frame, and the engine calls
// the completion before it returns: no task wait.
TEST_F(SoundBankTest, ALoadFormatsThePathAndStoresTheBankTheCompletionIsHanded) {
    // 311 is the highest valid id and fills all three digits of the file name; the load of bank 0
    // further down shows the padding with zeros.
    EXPECT_EQ(load(311), 1u);
    const std::vector<Call> loads = calls_of(gva::SndSetLoad);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].arg[0], kSoundObjectRecord);
    EXPECT_EQ(loads[0].text, "snd311.bnk");
    EXPECT_EQ(loads[0].arg[2], 0x137616u);
    const GuestVa path = loads[0].arg[1];
    // Below the load's return address and saved frame pointer lie its 132 bytes of path.
    EXPECT_LE(path + 132, kStackTop - 4 - 4 - 4);
    // With the bound above, this places the buffer within 0x200 bytes of the stack top, so the
    // path is on the guest stack and not in a static buffer.
    EXPECT_GT(path, kStackTop - 0x200);
    // One entry means the completion ran exactly once, and its 1 means that it accepted the bank.
    EXPECT_EQ(completion_answers, std::vector<uint32_t>{1});
    EXPECT_EQ(bank_loaded(311), last_loaded_object);
    EXPECT_NE(last_loaded_object, 0u);
    EXPECT_EQ(load32(kBankLoadMarker), 0xFFFFFFFFu);
    EXPECT_EQ(count(gva::TaskWait), 0u);
    EXPECT_EQ(load(0), 1u) << "the next load goes ahead";
    EXPECT_EQ(calls_of(gva::SndSetLoad).back().text, "snd000.bnk");
}

// A completion seen after n task waits; one never made (or made at the last wait) is given
// 1,024 and the load fails with the bank still marked as loading, which refuses later loads.
TEST_F(SoundBankTest, TheLoadWaitsAtMost1024TaskStepsForItsCompletion) {
    // A completion during wait 1023 is still seen and the load answers 1. During wait 1024 it
    // clears the marker, but the load has run out of waits and answers 0. The kNever row must stay
    // last, because the check after the loop relies on the marker it leaves at 20.
    struct Case {
        LoadCompletion completion;
        unsigned at_wait, waits;
        uint32_t result, marker_after;
    } cases[] = {{LoadCompletion::kAtWait, 3, 3, 1, 0xFFFFFFFFu},
                 {LoadCompletion::kAtWait, 1023, 1023, 1, 0xFFFFFFFFu},
                 {LoadCompletion::kAtWait, 1024, 1024, 0, 0xFFFFFFFFu},
                 {LoadCompletion::kNever, 0, 1024, 0, 20}};
    for (const Case& c : cases) {
        calls.clear();
        store32(kBankLoadMarker, 0xFFFFFFFFu);
        // An earlier case may have filled the entry, and a loaded bank would refuse the load
        // before any wait.
        set_bank(20, 0);
        load_completion = c.completion;
        complete_at_wait = c.at_wait;
        EXPECT_EQ(load(20), c.result) << c.at_wait;
        EXPECT_EQ(count(gva::TaskWait), c.waits);
        for (const Call& w : calls_of(gva::TaskWait)) EXPECT_EQ(w.arg[0], 1u);
        EXPECT_EQ(load32(kBankLoadMarker), c.marker_after);
    }
    calls.clear();
    EXPECT_EQ(load(21), 0u) << "bank 20 is still marked as loading";
    EXPECT_EQ(count(gva::SndSetLoad), 0u);
}

// A load whose engine built no bank completes (the mark is cleared, the entry stays empty) but
// is reported as failed, so the preload does not count it; the bank can be loaded again.
TEST_F(SoundBankTest, ALoadThatBuiltNoBankFails) {
    load_builds_bank = false;
    EXPECT_EQ(load(42), 0u);
    EXPECT_EQ(completion_answers, std::vector<uint32_t>{1});
    EXPECT_EQ(bank_loaded(42), 0u);
    EXPECT_EQ(load32(kBankLoadMarker), 0xFFFFFFFFu);
    // The failed load left the entry empty and the marker clear, the two conditions a new load of
    // the same bank needs.
    load_builds_bank = true;
    EXPECT_EQ(load(42), 1u);
    EXPECT_NE(bank_loaded(42), 0u);
}

TEST_F(SoundBankTest, ACompletionOnlyFillsTheEmptyEntryOfTheBankBeingLoaded) {
    // The completion is not told which bank it serves: it takes the id from the marker, so the
    // test sets the marker by hand in place of a running load.
    store32(kBankLoadMarker, 8);
    set_bank(8, bank_object(8));
    EXPECT_EQ(call_guest(gva::SoundBankLoadDone, {0x00650000}), 0u) << "entry filled";
    EXPECT_EQ(bank_loaded(8), bank_object(8));
    EXPECT_EQ(load32(kBankLoadMarker), 8u);
    store32(kBankLoadMarker, 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::SoundBankLoadDone, {0x00650000}), 0u) << "no load in progress";
    store32(kBankLoadMarker, 9);
    // A null object is accepted for the empty entry 9, and the marker is cleared. This is how a
    // load that built no bank can complete and still leave its entry empty.
    EXPECT_EQ(call_guest(gva::SoundBankLoadDone, {0}), 1u) << "stored as it comes";
    EXPECT_EQ(load32(kBankLoadMarker), 0xFFFFFFFFu);
}

TEST_F(SoundBankTest, UnloadReleasesOnlyALoadedBank) {
    // A release answer of 0 means success and empties the entry; the 3 in the second row is a
    // refusal, so the bank stays loaded and can be unloaded later.
    struct Case {
        const char* what;
        int32_t bank;
        bool sound, loaded;
        uint32_t release, result;
        bool kept;
    } cases[] = {
        {"released", 5, true, true, 0, 1, false},
        {"engine refuses", 5, true, true, 3, 0, true},
        {"not loaded", 5, true, false, 0, 0, false},
        {"sound off", 5, false, true, 0, 0, true},
        {"id 312", 312, true, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.sound ? sound_on() : sound_off();
        set_bank(5, c.loaded ? bank_object(5) : 0);
        release_answer = c.release;
        EXPECT_EQ(call_guest(gva::SoundBankUnload, {static_cast<uint32_t>(c.bank)}), c.result) << c.what;
        // The engine is reached only when sound is on, the id is valid and its entry is filled; in
        // the other rows not even an attempt may be made.
        const bool called = c.sound && c.loaded && c.bank == 5;
        ASSERT_EQ(count(gva::SndSetDestroy), called ? 1u : 0u) << c.what;
        if (called) {
            EXPECT_EQ(calls_of(gva::SndSetDestroy)[0].arg[0], bank_object(5));
        }
        EXPECT_EQ(bank_loaded(5), c.kept ? bank_object(5) : 0u) << c.what;
    }
}

TEST_F(SoundBankTest, UnloadAllTriesEveryBankInOrderAndFailsWhenAnyOneFails) {
    for (uint32_t b = 0; b < 312; ++b) set_bank(b, bank_object(b));
    EXPECT_EQ(call_guest(gva::SoundBankUnloadAll, {}), 1u);
    const std::vector<Call> all = calls_of(gva::SndSetDestroy);
    ASSERT_EQ(all.size(), 312u);
    for (uint32_t b = 0; b < 312; ++b) EXPECT_EQ(all[b].arg[0], bank_object(b));

    // Banks 3 and 200 loaded, bank 3's release refused: 200 is still released.
    calls.clear();
    set_bank(3, bank_object(3));
    set_bank(200, bank_object(200));
    answer(gva::SndSetDestroy, [](const Call& c) { return c.arg[0] == bank_object(3) ? 1u : 0u; });
    // Both the refusal for bank 3 and the 310 unloaded banks count as failures, and none of them
    // ends the pass early.
    EXPECT_EQ(call_guest(gva::SoundBankUnloadAll, {}), 0u);
    ASSERT_EQ(count(gva::SndSetDestroy), 2u);
    EXPECT_EQ(bank_loaded(3), bank_object(3));
    EXPECT_EQ(bank_loaded(200), 0u);

    calls.clear();
    set_bank(7, bank_object(7));
    answer(gva::SndSetDestroy, 0);
    EXPECT_EQ(call_guest(gva::SoundBankUnloadAll, {}), 0u) << "the other banks are not loaded";
    // Bank 3 kept its object after the refused release above, so it is released now together with
    // bank 7, which makes two calls.
    EXPECT_EQ(count(gva::SndSetDestroy), 2u);
}

TEST_F(SoundBankTest, BankNamesNeedAValidIdButNotSound) {
    set_bank(311, 0, 0x00123456);
    set_bank(0, 0, 0x00654321);
    sound_off();
    EXPECT_EQ(call_guest(gva::SoundBankName, {311}), 0x00123456u);
    EXPECT_EQ(call_guest(gva::SoundBankName, {0}), 0x00654321u);
    sound_on();
    // Entries are 8 bytes, so valid ids 0 to 311 end just before offset 2496. The nonzero word
    // there would come back as a name if id 312 were looked up.
    store32(kBankTable + 8 * 312, 0x00777777);  // the word after the table
    EXPECT_EQ(call_guest(gva::SoundBankName, {312}), 0u);
    EXPECT_EQ(call_guest(gva::SoundBankName, {0xFFFFFFFFu}), 0u);
}
}  // namespace
