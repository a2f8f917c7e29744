// The storage queries of the save screens over the storage manager's own look-ups and counters:
// a unit's listing placed as the manager keeps it, texts faked by id.
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/save_names.h"
#include "title/files/storage_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

using namespace screens::profile;
using namespace storage;

namespace {
constexpr GuestVa kTable = 0x500000, kSaves = 0x510000, kTexts = 0x540000;
constexpr uint32_t kSaveBytes = 0x400;
constexpr GuestVa kOut = kScreenScratch, kCategory = kScreenScratch + 0x100, kIndex = kScreenScratch + 0x104;

class SaveQueries : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        test_guest_clear(kUnitLists, kListBytes * 9);
        test_guest_clear(kTable, 0x80000);
        test_guest_clear(0x36D200, 0x40);
        store32(kSelectUnit, 0x101);  // the low byte names the unit
        store32(kSelectIndex, 0);
        // Texts by id: "T<id>/<form>", codes "C<code>", names "N<id>".
        trace.fake(gva::GetText, 0,
                   [] { cpu.eax = text("T" + std::to_string(stack_arg32(0)) + "/" + std::to_string(stack_arg32(1))); });
        trace.fake(gva::LookupTextByCode, 0, [] { cpu.eax = text("C" + std::to_string(stack_arg32(0))); });
        trace.fake(gva::GetNameText, 0, [] {
            cpu.eax = stack_arg32(0) == 99 ? text(std::string(100, 'n')) : text("N" + std::to_string(stack_arg32(0)));
        });
        put_text(0x2B3CFC, "<%s");  // four bytes before the next text
        put_text(0x2B3CF0, "ta");
        put_text(0x2B3D10, "fb[%s]");
        put_text(0x2B3D00, "tb");
    }
    static GuestVa text(const std::string& s) {
        static uint32_t next = 0;
        const GuestVa va = kTexts + 0x100 * (next++ % 64);
        put_text(va, s);
        return va;
    }
    // Unit 1 listed with n saves, each usable and unnamed parts.
    static void list_unit(uint32_t unit, uint32_t n) {
        const GuestVa list = unit_list(unit);
        store32(list + kListPresent, 1);
        store32(list + kListSettled, 1);
        store32(list + kListListed, 1);
        store32(list + kListCount, n);
        store32(list + kListTable, kTable);
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa s = save(i);
            test_guest_clear(s, kSaveBytes);
            put_text(s, "SAVE" + std::to_string(i));
            store32(s + kHdrKey, 100 + i);
            store32(s + kHdrLoadState, 1);
            store32(kTable + saves::kListEntryBytes * i + saves::kEntryHeader, s);
        }
    }
    static GuestVa save(uint32_t i) { return kSaves + kSaveBytes * i; }
    static void part(uint32_t i, const std::string& name) { put_text(header_slot(save(0), i), name); }

    // Every line DescribeSaveContentLine gives, up to the first empty one.
    std::vector<std::tuple<uint32_t, uint32_t, std::string>> lines() {
        std::vector<std::tuple<uint32_t, uint32_t, std::string>> out;
        for (uint32_t n = 0; n < 80; ++n) {
            put_text(kOut, "old");
            store32(kCategory, 0xEE);
            store32(kIndex, 0xEE);
            call_guest_v(gva::DescribeSaveContentLine, {n, kOut, kCategory, kIndex});
            if (text_at(kOut).empty()) {
                EXPECT_EQ(load32(kCategory), 0xEEu);
                EXPECT_EQ(load32(kIndex), 0xEEu);
                break;
            }
            out.emplace_back(load32(kCategory), load32(kIndex), text_at(kOut));
        }
        return out;
    }
};

TEST_F(SaveQueries, UnitTests) {
    struct Case {
        uint32_t present, settled, listed, result, ready, is_listed;
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1, 1}, {1, 1, 0, 0, 1, 0},  // known, no listing yet: ready only
        {1, 1, 1, 7, 0, 0},                      // the last listing failed
        {0, 1, 1, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 1, 1, 8, 1, 1},
    };
    for (const Case& c : cases) {
        const GuestVa list = unit_list(4);
        store32(list + kListPresent, c.present);
        store32(list + kListSettled, c.settled);
        store32(list + kListListed, c.listed);
        store32(list + kListResult, c.result);
        EXPECT_EQ(call_guest(gva::IsStorageUnitReady, {4}), c.ready) << c.present << c.settled << c.listed << c.result;
        EXPECT_EQ(call_guest(gva::IsStorageUnitListed, {4}), c.is_listed)
            << c.present << c.settled << c.listed << c.result;
    }
}

// The one rule of a usable save, and a unit that is not listed.
TEST_F(SaveQueries, ReadableRule) {
    list_unit(1, 5);
    store32(kTable + saves::kListEntryBytes * 1 + saves::kEntryHeader, 0);
    store32(save(2) + kHdrLoadState, 2);
    store32(save(3) + kHdrKey, 0);
    store8(save(4), 0);
    const uint32_t want[6] = {1, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(call_guest(gva::IsSaveReadable, {1, i}), want[i]) << i;
    store32(unit_list(1) + kListResult, 7);
    EXPECT_EQ(call_guest(gva::IsSaveReadable, {1, 0}), 0u);
}

TEST_F(SaveQueries, StepStopsAtTheEndsAndAnswersStartWhenNothingLies) {
    list_unit(1, 6);
    store8(save(4), 0);
    store8(save(5), 0);
    store8(save(1), 0);
    struct Case {
        int32_t start, step, want;
    };
    for (const Case& c : {Case{0, 1, 2}, Case{2, 1, 3}, Case{3, 1, 3}, Case{3, -1, 2}, Case{2, -1, 0}, Case{0, -1, 0},
                          Case{5, 1, 5}, Case{4, 1, 4}})
        EXPECT_EQ(static_cast<int32_t>(call_guest(gva::StepToReadableSave,
                                                  {static_cast<uint32_t>(c.start), static_cast<uint32_t>(c.step)})),
                  c.want)
            << c.start << " " << c.step;
    store32(unit_list(1) + kListCount, 0);
    EXPECT_EQ(call_guest(gva::StepToReadableSave, {3, 1}), 3u);
    EXPECT_EQ(call_guest(gva::StepToReadableSave, {3, 0xFFFFFFFF}), 3u);
}

// All categories in their order; list codes hidden, formatted and looked up; element indices at
// each list's own slots.
TEST_F(SaveQueries, LinesInOrder) {
    list_unit(1, 1);
    part(0, "settings");
    part(1, "one");
    part(2, "cup");
    part(3, "three");
    part(4, "TEAM A");
    part(5, "TEAM B");
    const uint32_t list_a[] = {0x22, 0x20, 0, 0x28, 0x31, 0x23, 0x24, 0x40};
    for (uint32_t i = 0; i < 8; ++i) store32(save(0) + kListA + 4 * i, list_a[i]);
    store32(save(0) + kListB + 0, 77);
    store32(save(0) + kListB + 4 * 9, 78);
    using L = std::tuple<uint32_t, uint32_t, std::string>;
    const std::vector<L> want = {L{0, 0, "T506/1"}, L{1, 0, "T507/0"}, L{2, 0, "T512/0"}, L{3, 0, "T418/0"},
                                 L{4, 0, "TEAM A"}, L{4, 1, "TEAM B"}, L{5, 1, "<ta"},    L{5, 3, "fb[tb]"},
                                 L{5, 4, "C49"},    L{5, 7, "C64"},    L{5, 0, "N77"},    L{5, 9, "N78"}};
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(call_guest(gva::CountSaveContentLines, {}), want.size());

    // Without part 3 the lines of parts 1 and 2 move up; an empty name makes the save unusable.
    part(3, "");
    EXPECT_EQ(std::get<2>(lines().at(1)), "T512/0");
    store8(save(0), 0);
    EXPECT_EQ(call_guest(gva::CountSaveContentLines, {}), 0u);
    EXPECT_TRUE(lines().empty());
}

// Names from save data stop at the line buffer's 63 characters.
TEST_F(SaveQueries, SaveTextsStopAtTheBuffer) {
    list_unit(1, 1);
    // A part entry holds 32 bytes of name; an unterminated one runs on into the entry's words
    // and the next entry, as a save file may have it.
    for (uint32_t b = 0; b < 44 * 3; ++b) store8(header_slot(save(0), 4) + b, 'x');
    store32(save(0) + kListB, 99);
    test_guest_clear(kOut, 0x100);
    for (uint32_t b = 64; b < 0x100; ++b) store8(kOut + b, 0xCC);
    call_guest_v(gva::DescribeSaveContentLine, {0, kOut, kCategory, kIndex});
    EXPECT_EQ(text_at(kOut), std::string(63, 'x'));
    EXPECT_EQ(load8(kOut + 64), 0xCCu);
    const uint32_t n = call_guest(gva::CountSaveContentLines, {});
    call_guest_v(gva::DescribeSaveContentLine, {n - 1, kOut, kCategory, kIndex});
    EXPECT_EQ(text_at(kOut), std::string(63, 'n'));
    EXPECT_EQ(load8(kOut + 64), 0xCCu);
}

// The count equals the lines described, over random descriptors.
TEST_F(SaveQueries, CountMatchesTheLinesDescribed) {
    list_unit(1, 1);
    std::mt19937 rng(187);
    const uint32_t codes[] = {0, 0, 0x20, 0x22, 0x23, 0x24, 0x28, 0x31};
    for (int round = 0; round < 40; ++round) {
        for (uint32_t i = 0; i < 16; ++i) {
            put_text(header_slot(save(0), i), rng() % 2 ? "p" + std::to_string(i) : "");
            store32(save(0) + kListA + 4 * i, codes[rng() % 8]);
            store32(save(0) + kListB + 4 * i, rng() % 3 == 0 ? 50 + i : 0);
        }
        // Entries 4..15 are filled from the first without gaps.
        const uint32_t teams = rng() % 13;
        for (uint32_t i = 0; i < 12; ++i) put_text(header_slot(save(0), 4 + i), i < teams ? "t" : "");
        EXPECT_EQ(call_guest(gva::CountSaveContentLines, {}), lines().size()) << round;
    }
}
}  // namespace
