// The save profiles over the real C run-time: resets, the language table, the unlock flag and
// lists, the copies to the live data and the controller ports, the match length, the look-up
// of a save by name and the starters of the storage dialogs.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/storage_names.h"
#include "title/flow/flow_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

using namespace screens::profile;

namespace {
// The tag text and default button record are planted here by SetUp, and the minute table by its
// own test, so the expected values do not depend on what the guest image holds.
constexpr GuestVa kDefaultTag = 0x2B4E78, kDefaultButtons = 0x243BC0, kMinuteTable = 0x2B4E94;
// The label tables hold code addresses, and the byte table picks a label for each value from 9 to
// 44. The guest routines jump through them, so the tests can rewrite them to show that they are
// really read.
constexpr GuestVa kLanguageLabels = 0x0FF282, kListABytes = 0x0FEF5D, kListALabels = 0x0FEF55;
// Case bodies for console codes 1 to 6 in table order. Left in place they give text languages 0,
// 1, 3, 2, 4 and 0.
constexpr GuestVa kLanguageCases[6] = {0x0FF21D, 0x0FF226, 0x0FF22F, 0x0FF238, 0x0FF241, 0x0FF24A};
// The live competition records the three pointer words name.
constexpr GuestVa kLive1 = 0x600000, kLive2 = 0x610000, kLive3 = 0x620000;
// SetUp's clear from kSlotsVa runs up to but not including kNameVa, so a test must write a name
// there before passing it on.
constexpr GuestVa kSaves = kScreenScratch, kSlotsVa = 0x500000, kCopyVa = 0x510000, kNameVa = 0x520000;

// The fixture runs the real profile routines on cleared guest memory and fakes only the two
// console queries. Tests that need more control add their own fakes on the same trace.
class SaveProfiles : public ScreenTest {
protected:
    CallTrace trace;
    // The fakes read these at call time, so a test can change the console's answers between two
    // calls.
    uint32_t ntsc = 1, language = 1;

    void SetUp() override {
        ScreenTest::SetUp();
        // The clear reaches 0x100 bytes beyond the records on both sides, because the reset test
        // fills those margins with a pattern and checks them.
        test_guest_clear(kProfiles - 0x100, kProfileBytes * kProfileCount + 0x200);
        test_guest_clear(kLiveSettings, kSettingsBytes);
        // live_slots(4) is one past the last port's slots, so this single range covers the
        // controller slots and the live slots of ports 0 to 3.
        test_guest_clear(kControllerSlots, live_slots(4) - kControllerSlots);
        test_guest_clear(kSlotsVa, 0x20000);
        trace.fake(gva::IsVideoNtsc, 0, [this] { cpu.eax = ntsc; });
        trace.fake(gva::SysGetLanguage, 0, [this] { cpu.eax = language; });
        put_text(kDefaultTag, "SETTINGS-TAG");
        // The bytes count up from 0x40, so a copy of the button record that is shifted or cut
        // short shows up in the comparison.
        for (uint32_t b = 0; b < kButtonRecordBytes; ++b) store8(kDefaultButtons + b, static_cast<uint8_t>(0x40 + b));
        for (uint32_t i = 0; i < 6; ++i) store32(kLanguageLabels + 4 * i, kLanguageCases[i]);
        store32(kPart1Pointer, kLive1);
        store32(kPart2Pointer, kLive2);
        store32(kPart3Pointer, kLive3);
        // The three live records lie 0x10000 apart, so one clear of 0x30000 bytes covers them all.
        test_guest_clear(kLive1, 0x30000);
    }
    // A profile counts as in use only with a non-empty name and load state 1, so these two fields
    // are enough to switch it on or off.
    static void name_profile(uint32_t k, const std::string& name, uint32_t state) {
        put_text(descriptor(k), name);
        store32(descriptor(k) + storage::kHdrLoadState, state);
    }
    // A save record in the fixture's area: name, key, state.
    static GuestVa save(uint32_t i, const std::string& name, uint32_t key = 5, uint32_t state = 1) {
        // Records are 0x400 bytes apart, so several can exist at once. The defaults make a usable
        // save; key 0, another state or an empty name makes one the routines pass over.
        const GuestVa s = kSaves + 0x400 * i;
        test_guest_clear(s, 0x400);
        put_text(s, name);
        store32(s + storage::kHdrKey, key);
        store32(s + storage::kHdrLoadState, state);
        return s;
    }
};

// Every word of the reset record: zero but the defaults; the bytes around the record untouched.
TEST_F(SaveProfiles, ResetGivesTheDefaultsAndTouchesNothingElse) {
    for (const uint32_t k : {0u, 3u}) {
        // With everything at 0xA5, a word that should be zero passes only if the reset writes it,
        // and a write outside the record destroys the pattern.
        std::memset(guest_ptr(kProfiles - 0x100), 0xA5, kProfileBytes * kProfileCount + 0x200);
        ntsc = k == 0 ? 1 : 0;
        language = 2;  // console code 2 -> text language 1
        call_guest_v(gva::ResetSaveProfile, {k});
        const GuestVa p = profile(k);
        // Any offset missing from this map must read 0. The refresh word depends on the video
        // answer: 25 for NTSC (k = 0) and 50 otherwise (k = 3).
        std::map<uint32_t, uint32_t> words = {{kLanguage, 1}, {kMatchLength, 1}, {kRefreshWord, k == 0 ? 25u : 50u},
                                              {kWord30, 7},   {kWord34, 100},    {kLanguage2, 1},
                                              {kWord3C, 100}, {kSfxLevel, 100},  {kOptionBits, 0x3F4}};
        EXPECT_EQ(text_at(p), "SETTINGS-TAG");
        for (uint32_t off = 0; off < kProfileBytes; off += 4) {
            if (off < 16) continue;  // the tag
            // These 200 bytes are the default button record repeated back to back, so the offset
            // is reduced modulo one record before comparing.
            if (off >= kButtonRecords && off < kButtonRecords + 200) {
                const uint32_t b = (off - kButtonRecords) % kButtonRecordBytes;
                ASSERT_EQ(load32(p + off), load32(kDefaultButtons + b)) << std::hex << off;
                continue;
            }
            const auto it = words.find(off);
            ASSERT_EQ(load32(p + off), it == words.end() ? 0u : it->second) << "k " << k << " +0x" << std::hex << off;
        }
        EXPECT_EQ(load32(p - 4), 0xA5A5A5A5u);
        EXPECT_EQ(load32(p + kProfileBytes), 0xA5A5A5A5u);
        // The cleared name and load state are what make a freshly reset profile read as not in
        // use.
        EXPECT_EQ(call_guest(gva::IsProfileInUse, {k}), 0u);
    }
}

// Console codes 0..7 through the placed table; a permuted table is followed.
TEST_F(SaveProfiles, LanguageFollowsTheCaseTable) {
    // Codes 0 and 7 lie outside the six-entry table and give 0. Codes 1 and 6 also give 0, but
    // through their own case bodies.
    const uint32_t want[8] = {0, 0, 1, 3, 2, 4, 0, 0};
    for (uint32_t c = 0; c < 8; ++c) {
        language = c;
        // The 0xEE marker proves that a result of 0 was written to both language words and not
        // merely left there.
        store32(profile(2) + kLanguage, 0xEE);
        store32(profile(2) + kLanguage2, 0xEE);
        call_guest_v(gva::SetProfileLanguage, {2});
        EXPECT_EQ(load32(profile(2) + kLanguage), want[c]) << c;
        EXPECT_EQ(load32(profile(2) + kLanguage2), want[c]) << c;
    }
    // Reversed: code 1 reaches the body that gives 0 at the last entry, code 3 the body of 2.
    for (uint32_t i = 0; i < 6; ++i) store32(kLanguageLabels + 4 * i, kLanguageCases[5 - i]);
    // Code 2 now takes entry 1, which holds kLanguageCases[4], the body that normally serves code
    // 5, and so gives 4. Codes 0 and 7 never reach the table and stay 0.
    const uint32_t reversed[8] = {0, 0, 4, 2, 3, 1, 0, 0};
    for (uint32_t c = 0; c < 8; ++c) {
        language = c;
        call_guest_v(gva::SetProfileLanguage, {1});
        EXPECT_EQ(load32(profile(1) + kLanguage), reversed[c]) << c;
    }
}

TEST_F(SaveProfiles, InUseAndUnlockFlag) {
    struct Case {
        std::string name;
        uint32_t state, want;
    };
    // Name and state are both needed: state 1 without a name fails, and so does a name with state
    // 0 or 2.
    for (const Case& c : {Case{"", 1, 0}, Case{"NAME", 2, 0}, Case{"NAME", 0, 0}, Case{"NAME", 1, 1}}) {
        name_profile(3, c.name, c.state);
        EXPECT_EQ(call_guest(gva::IsProfileInUse, {3}), c.want) << c.name << " " << c.state;
    }
    const GuestVa flag = descriptor(0) + kFlagWord;
    ASSERT_EQ(flag, 0x3940A0u);
    // The flag is bit 0 alone. With 0x100 set the test still answers 0, and setting the flag keeps
    // the other bit, returns 0x101 and changes nothing the second time.
    store32(flag, 0x100);
    EXPECT_EQ(call_guest(gva::TestProfileUnlockFlag, {}), 0u);
    EXPECT_EQ(call_guest(gva::SetProfileUnlockFlag, {}), 0x101u);
    EXPECT_EQ(call_guest(gva::TestProfileUnlockFlag, {}), 1u);
    EXPECT_EQ(call_guest(gva::SetProfileUnlockFlag, {}), 0x101u);
}

TEST_F(SaveProfiles, UnlockLists) {
    constexpr GuestVa kListA0 = 0x394014, kListB0 = 0x394054;
    // Value v uses byte v - 9, so 36 bytes cover 9 to 44 and value 20 uses byte 11. A 0 selects
    // the first label, which searches the list; a 1 selects the second, which answers 0 at once.
    for (uint32_t i = 0; i < 36; ++i) store8(kListABytes + i, i == 20 - 9 ? 1 : 0);  // 20 is never locked
    store32(kListALabels, 0x0FEF19);
    store32(kListALabels + 4, 0x0FEF1B);
    // Entries 0 to 2 stay zero, so finding 30 at entry 3 shows that the look-up does not stop at
    // an empty entry, unlike the adder below.
    store32(kListA0 + 4 * 3, 30);
    struct Case {
        uint32_t v, want;
    };
    // An answer of 1 means the value is lockable and absent. 8, 45 and 0xFFFFFFFF fall outside the
    // range, 30 is in the list, and 9 and 44 are the ends of the range, searched and not found.
    for (const Case& c :
         {Case{8, 0}, Case{45, 0}, Case{0xFFFFFFFF, 0}, Case{20, 0}, Case{30, 0}, Case{9, 1}, Case{44, 1}})
        EXPECT_EQ(call_guest(gva::ProfileListALacks, {c.v}), c.want) << c.v;
    // The bytes swapped over the two labels: now 20 is searched and every other value free.
    store32(kListALabels, 0x0FEF1B);
    store32(kListALabels + 4, 0x0FEF19);
    EXPECT_EQ(call_guest(gva::ProfileListALacks, {20}), 1u);
    EXPECT_EQ(call_guest(gva::ProfileListALacks, {9}), 0u);

    // The value sits in the last of the 16 entries, so the search must cover the whole list. Only
    // 51 to 63 are searched; 50 and 64 answer 0 without being listed.
    store32(descriptor(2) + kListB + 4 * 15, 55);
    for (const Case& c : {Case{50, 0}, Case{64, 0}, Case{55, 0}, Case{51, 1}, Case{63, 1}})
        EXPECT_EQ(call_guest(gva::ProfileListLacks, {c.v, 2}), c.want) << c.v;
    EXPECT_EQ(call_guest(gva::ProfileListLacks, {55, 0}), 1u) << "profile 0's list is another";

    // The adder stops at the first empty entry: 30 behind a zero is added a second time.
    store32(kListA0, 12);
    // The list now reads 12, 0, 0, 30. The adder passes 12, meets the zero at entry 1 and writes
    // 30 there, never reaching the one at entry 3.
    call_guest_v(gva::ProfileListAAdd, {30});
    EXPECT_EQ(load32(kListA0 + 4), 30u);
    // Here 12 is met at entry 0, before any empty entry, so nothing is added and entry 2 stays
    // zero.
    call_guest_v(gva::ProfileListAAdd, {12});
    EXPECT_EQ(load32(kListA0 + 8), 0u);
    // Sixteen non-zero entries leave no room, so adding 70, which is not among them, must change
    // nothing.
    for (uint32_t i = 0; i < 16; ++i) store32(kListB0 + 4 * i, 51 + i % 13);
    call_guest_v(gva::ProfileListBAdd, {70});
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(load32(kListB0 + 4 * i), 51 + i % 13) << i;
    EXPECT_EQ(load32(descriptor(0) + kFlagWord), 0u) << "nothing past the full list";
}

// The live copies read their pointer words at each call.
TEST_F(SaveProfiles, CopiesToTheLiveDataFollowThePointerWords) {
    // Marks in the last word of each part, and in the first word of some, show that the copy
    // starts at the right place and runs its full length.
    store32(profile(0) + kSettings, 0x11);
    store32(profile(0) + kSettings + kSettingsBytes - 4, 0x12);
    store32(profile(0) + kPart1, 0x21);
    store32(profile(0) + kPart1 + kPart1Bytes - 4, 0x22);
    store32(profile(0) + kPart2 + kPart2Bytes - 4, 0x32);
    store32(profile(0) + kPart3 + kPart3Bytes - 4, 0x42);
    call_guest_v(gva::ApplyProfileSettings, {});
    EXPECT_EQ(load32(kLiveSettings), 0x11u);
    EXPECT_EQ(load32(kLiveSettings + kSettingsBytes - 4), 0x12u);
    call_guest_v(gva::ApplyProfilePart1, {});
    call_guest_v(gva::ApplyProfilePart2, {});
    call_guest_v(gva::ApplyProfilePart3, {});
    EXPECT_EQ(load32(kLive1 + kPart1Bytes - 4), 0x22u);
    EXPECT_EQ(load32(kLive2 + kPart2Bytes - 4), 0x32u);
    EXPECT_EQ(load32(kLive3 + kPart3Bytes - 4), 0x42u);
    // Moving the pointer word sends the next copy to the new address, and the word just after the
    // part stays zero, so the copy does not run over.
    store32(kPart1Pointer, kSlotsVa);
    call_guest_v(gva::ApplyProfilePart1, {});
    EXPECT_EQ(load32(kSlotsVa), 0x21u);
    EXPECT_EQ(load32(kSlotsVa + kPart1Bytes), 0u);
}

// The port's mark, descriptor copy and side; the slot marks ask whether the profile is in use a
// second time.
TEST_F(SaveProfiles, ProfileToControllerPortInOrder) {
    store32(profile(2) + kSlots, 0xAB);
    store32(profile(2) + kSlots + kSlotsBytes - 4, 0xAC);
    put_text(descriptor(2), "SAVE");
    store32(descriptor(2) + kFlagWord, 0xCD);
    std::vector<std::string> seen;
    unsigned asked = 0;
    // The first question is answered yes and the second no. Each one records the last slot word,
    // the port's descriptor name and its side, which shows what had been written by then: at first
    // only the slots (0xAC is 172), later the name and side too.
    trace.fake(gva::IsProfileInUse, 0, [&] {
        ++asked;
        cpu.eax = asked == 1 ? 1 : 0;
        seen.push_back(std::to_string(load32(kSlotsVa + kSlotsBytes - 4)) + " " +
                       text_at(controller_slot(2) + kControllerDescriptor) + " " +
                       std::to_string(load16(controller_slot(2) + kControllerSide)));
    });
    store16(controller_slot(2) + kControllerSide + 2, 0x7777);
    // The side argument has its upper half set on purpose. Only 1 may be stored, leaving the
    // 0x7777 beside it intact.
    call_guest_v(gva::ApplyProfileToControllerSlot, {2, kSlotsVa, 0xFFFF0001});
    EXPECT_EQ(seen, (std::vector<std::string>{"172  0", "172 SAVE 1"}));
    EXPECT_EQ(load32(kSlotsVa), 0xABu);
    EXPECT_EQ(load16(controller_slot(2)), 6u);
    EXPECT_EQ(load32(controller_slot(2) + kControllerDescriptor + kFlagWord), 0xCDu);
    EXPECT_EQ(load16(controller_slot(2) + kControllerSide + 2), 0x7777u) << "the side's low 16 bits only";
    // Marks are 16 bits each, so +4 is profile 2's. It is 0 because the second question was
    // answered no, although the port's own mark was set after the first.
    EXPECT_EQ(load16(kProfileSlotMarks + 4), 0u);
}

TEST_F(SaveProfiles, StoreSlotsNamesTheDescriptorEntries) {
    // The copy pointer is optional: with 0 only the profile's own descriptor gets the names,
    // otherwise both headers do.
    for (const GuestVa copy : {GuestVa{0}, kCopyVa}) {
        test_guest_clear(kCopyVa, 0x400);
        for (uint32_t i = 0; i < 12; ++i) put_text(kSlotsVa + kSlotBytes * i, "TEAM" + std::to_string(i));
        call_guest_v(gva::StoreProfileSlots, {1, kSlotsVa, copy});
        EXPECT_EQ(text_at(profile(1) + kSlots + kSlotBytes * 11), "TEAM11");
        for (uint32_t i = 0; i < 12; ++i) {
            // Team i goes to header entry 4 + i, so the twelve names fill entries 4 to 15 and
            // entry 3 must stay empty.
            EXPECT_EQ(text_at(storage::header_slot(descriptor(1), 4 + i)), "TEAM" + std::to_string(i));
            EXPECT_EQ(text_at(storage::header_slot(kCopyVa, 4 + i)), copy ? "TEAM" + std::to_string(i) : "");
        }
        EXPECT_EQ(text_at(storage::header_slot(descriptor(1), 3)), "");
    }
}

TEST_F(SaveProfiles, ApplyAndStartUpOrder) {
    // With the callees faked, only their order and arguments are tested here; the copies
    // themselves are covered by the tests above.
    for (GuestVa va : {gva::ApplyProfileSettings, gva::ApplyProfilePart3, gva::ApplyProfilePart1,
                       gva::ApplyProfilePart2, gva::ApplyProfileToControllerSlot, gva::ResetSaveProfile})
        trace.fake(va);
    call_guest_v(gva::ApplyProfile, {3, 1});
    const std::vector<GuestVa> four = {gva::ApplyProfileSettings, gva::ApplyProfilePart3, gva::ApplyProfilePart1,
                                       gva::ApplyProfilePart2};
    std::vector<GuestVa> want = four;
    want.push_back(gva::ApplyProfileToControllerSlot);
    EXPECT_EQ(trace.order(), want);
    const GuestCall port = trace.of(gva::ApplyProfileToControllerSlot).at(0);
    EXPECT_EQ(port.arg[0], 3u);
    // Each port has its own block of 7104 bytes of live slots, so profile 3 gets the fourth block.
    EXPECT_EQ(port.arg[1], 0x3438F0u + 7104 * 3);
    EXPECT_EQ(port.arg[2], 1u);

    trace.clear();
    call_guest_v(gva::InitSaveProfiles, {});
    // All four profiles are reset before profile 0 is applied, so the live data receives finished
    // defaults.
    std::vector<GuestVa> start_up(4, gva::ResetSaveProfile);
    start_up.insert(start_up.end(), want.begin(), want.end());
    EXPECT_EQ(trace.order(), start_up);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(trace.of(gva::ResetSaveProfile)[k].arg[0], k);
    EXPECT_EQ(trace.of(gva::ApplyProfileToControllerSlot)[0].arg[0], 0u);
}

// Profile 0's reset reaches the live data; another profile's leaves it alone.
TEST_F(SaveProfiles, ResetProfileAndPage) {
    for (const uint32_t k : {0u, 2u}) {
        std::memset(guest_ptr(kLiveSettings), 0x5A, kSettingsBytes);
        std::memset(guest_ptr(kLive1), 0x5A, 0x30000);
        name_profile(k, "OLD", 1);
        // The side is given as 0xFFFFFFFF and the port keeps its low half, hence the 0xFFFF
        // expected below for both profiles.
        call_guest_v(gva::ResetProfileAndPage, {k, 0xFFFFFFFF});
        // The live settings mirror the profile from kSettings on, so the default 7 of kWord30
        // appears at the same distance from the start.
        EXPECT_EQ(load32(kLiveSettings + (kWord30 - kSettings)), k == 0 ? 7u : 0x5A5A5A5Au);
        for (const GuestVa live : {kLive1, kLive2, kLive3}) EXPECT_EQ(load32(live), k == 0 ? 0u : 0x5A5A5A5Au);
        EXPECT_EQ(load16(controller_slot(k)), 0u) << "no longer in use";
        EXPECT_EQ(text_at(controller_slot(k) + kControllerDescriptor), "");
        EXPECT_EQ(load16(controller_slot(k) + kControllerSide), 0xFFFFu);
    }
}

TEST_F(SaveProfiles, MatchLengthMinutes) {
    // The table holds signed 16-bit minutes. Live length 2 picks the entry at byte 4, and 0xFFFD
    // must be sign-extended to 0xFFFFFFFD.
    store16(kMinuteTable + 4, 0xFFFD);  // -3
    store32(kLiveMatchLength, 2);
    const GuestVa m = kScreenScratch + 0x100, s = m + 4;
    // If either output pointer is null, nothing is written through the other one either.
    for (const auto& [mo, so] : {std::pair{m, GuestVa{0}}, std::pair{GuestVa{0}, s}}) {
        store32(m, 0xEE);
        store32(s, 0xEE);
        call_guest_v(gva::GetMatchLength, {mo, so});
        EXPECT_EQ(load32(m), 0xEEu);
        EXPECT_EQ(load32(s), 0xEEu);
    }
    call_guest_v(gva::GetMatchLength, {m, s});
    EXPECT_EQ(load32(m), 0xFFFFFFFDu);
    EXPECT_EQ(load32(s), 0u);
}

// A unit's saves as GetUnitSave answers them; the count asked before every step.
class SaveProfilesOnUnit : public SaveProfiles {
protected:
    // An entry of 0, or an index past the end, makes GetUnitSave answer 0, which the routines must
    // take as no save.
    std::vector<GuestVa> saves;
    void SetUp() override {
        SaveProfiles::SetUp();
        trace.fake(gva::CountUnitSaves, 0, [this] { cpu.eax = static_cast<uint32_t>(saves.size()); });
        trace.fake(gva::GetUnitSave, 0,
                   [this] { cpu.eax = stack_arg32(1) < saves.size() ? saves[stack_arg32(1)] : 0; });
    }
};

TEST_F(SaveProfilesOnUnit, SaveNamedIgnoresCaseAndUnusableSaves) {
    // Each entry before the last fails for a different reason: no save at all, key 0, and load
    // state 2. Only entry 3 is usable and matches, so finding it takes four counts, one before
    // each step.
    saves = {0, save(1, "Alpha", 0), save(2, "ALPHA", 5, 2), save(3, "alpha")};
    put_text(kNameVa, "aLpHa");
    EXPECT_EQ(call_guest(gva::UnitHasSaveNamed, {0x101, kNameVa}), 1u);
    EXPECT_EQ(trace.of(gva::CountUnitSaves).size(), 4u);
    EXPECT_EQ(trace.of(gva::CountUnitSaves)[0].arg[0], 1u) << "the unit's low byte";
    EXPECT_EQ(trace.of(gva::GetUnitSave).back().arg[1], 3u);
    saves.pop_back();
    trace.clear();
    EXPECT_EQ(call_guest(gva::UnitHasSaveNamed, {1, kNameVa}), 0u);
    // With three saves left and no match, the count is still asked four times: before entries 0, 1
    // and 2, and once more to end the search.
    EXPECT_EQ(trace.of(gva::CountUnitSaves).size(), 4u);
}

TEST_F(SaveProfilesOnUnit, CreateSaveKeepsTheOldProfileAndSelectsKindOne) {
    saves = {save(0, "TAKEN")};
    name_profile(0, "PLAYER", 1);
    store32(profile(0) + kPart1, 0x1234);
    store32(kVariantKind, 0);
    const GuestVa name = kNameVa;
    put_text(name, "taken");
    // The name is already taken apart from letter case, so the starter answers 0 before touching
    // any profile or selecting a dialog.
    EXPECT_EQ(call_guest(gva::StartCreateSaveDialog, {1, name}), 0u);
    EXPECT_EQ(text_at(descriptor(0)), "PLAYER");
    EXPECT_EQ(load32(kVariantKind), 0u);

    // A 20-character name keeps 19 and its terminator.
    put_text(name, "ABCDEFGHIJKLMNOPQRST");
    store32(kVariantStep, 50);
    // On success the old profile 0 is copied to profile 1, then profile 0 is reset and given the
    // new name and the unit's low byte (0x201 gives 1). The copy has to come before the reset or
    // the player's data would be lost.
    EXPECT_EQ(call_guest(gva::StartCreateSaveDialog, {0x201, name}), 1u);
    EXPECT_EQ(text_at(descriptor(1)), "PLAYER");
    EXPECT_EQ(load32(profile(1) + kPart1), 0x1234u);
    EXPECT_EQ(load32(profile(0) + kPart1), 0u);
    EXPECT_EQ(load32(profile(0) + kWord30), 7u) << "profile 0 reset";
    EXPECT_EQ(text_at(descriptor(0)), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(load32(descriptor(0) + storage::kHdrSize), 0u);
    EXPECT_EQ(load8(descriptor(0) + storage::kHdrUnit), 1u);
    EXPECT_EQ(load32(descriptor(0) + storage::kHdrKey), 0u);
    EXPECT_EQ(load32(kVariantStep), 0u);
    EXPECT_EQ(load32(kVariantKind), 1u);
    EXPECT_EQ(load32(kVariantRequest), 1u);
}

TEST_F(SaveProfilesOnUnit, LoadStarterLeavesItsWordsWhateverItAnswers) {
    saves = {save(0, "GOOD"), save(1, "")};
    // The nameless save goes first, so kind 0 is seen while the starter refuses; the good save
    // then selects kind 2. The load words are written in both cases.
    for (const uint32_t index : {1u, 0u}) {
        store32(kVariantKind, 0);
        EXPECT_EQ(call_guest(gva::StartLoadSaveDialog, {0x100, index, 3, f32_bits(1.5f), f32_bits(-2.0f), 7, 1}),
                  index == 0 ? 1u : 0u);
        EXPECT_EQ(load32(kLoadUnit), 0x100u);
        EXPECT_EQ(load32(kLoadUnitByte), 0x100u);
        EXPECT_EQ(load32(kLoadSaveIndex), index);
        EXPECT_EQ(load32(kLoadProfileIndex), 3u);
        EXPECT_EQ(load32(kLoadDialogX), f32_bits(1.5f));
        EXPECT_EQ(load32(kLoadDialogY), f32_bits(-2.0f));
        EXPECT_EQ(load32(kLoadSide), 7u);
        EXPECT_EQ(load32(kLoadAskFirst), 1u);
        EXPECT_EQ(trace.of(gva::GetUnitSave).back().arg[0], 0u) << "the unit's low byte";
        EXPECT_EQ(load32(kVariantKind), index == 0 ? 2u : 0u);
    }
    EXPECT_EQ(load32(kVariantRequest), 2u);
}

TEST_F(SaveProfiles, SaveStartersNeedProfileZeroInUse) {
    struct Starter {
        GuestVa va;
        uint32_t kind;
    };
    const Starter starters[] = {{gva::StartSaveSettingsDialog, 5},
                                {gva::StartSaveModeOneDialog, 6},
                                {gva::StartSaveModeTwoDialog, 7},
                                {gva::StartSaveModeThreeDialog, 8},
                                {gva::StartSaveAllDialog, 9}};
    for (const Starter& s : starters) {
        for (const uint32_t in_use : {0u, 1u}) {
            name_profile(0, "P", in_use);
            // The marker 77 shows that a refused starter leaves all four words alone.
            for (const GuestVa w : {kVariantStep, kVariantKind, kVariantRequest, kVariantState}) store32(w, 77);
            EXPECT_EQ(call_guest(s.va, {}), in_use) << s.kind;
            EXPECT_EQ(load32(kVariantStep), in_use ? 0u : 77u);
            EXPECT_EQ(load32(kVariantKind), in_use ? s.kind : 77u);
            EXPECT_EQ(load32(kVariantRequest), in_use ? s.kind : 77u);
            // Only the settings starter, kind 5, sets the state word, to 1. The others leave
            // whatever was there, so the marker survives.
            EXPECT_EQ(load32(kVariantState), in_use && s.kind == 5 ? 1u : 77u) << s.kind;
        }
    }
}
}  // namespace
