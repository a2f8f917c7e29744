// Fixture labels: team names (bounded to the 64-byte buffer), the placeholders of undecided
// participants, dates, venues and the team test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/guest_text.h"
#include "tests/title/text/tournament_mode_fixture.h"

namespace {
// Feeds the label routines with texts that identify themselves: every faked text carries its id or
// a letter, so a result shows both which text was chosen and which number was put into it.
class TournamentLabelsTest : public TournamentModeTest {
protected:
    static constexpr GuestVa kTexts = 0x00520000, kOut = 0x00530000;
    void SetUp() override {
        TournamentModeTest::SetUp();
        // Texts lie 32 bytes apart, so each id has its own address and room for a short format.
        log.fake(gva::GetText, [](const CallLog::Call& c) { return kTexts + 32 * c.arg[0]; });
        for (uint32_t id : {376u, 377u, 378u}) put_text(kTexts + 32 * id, "[" + std::to_string(id) + ":%d]");
        put_text(0x292684, "a%d");
        put_text(0x29268C, "b%d");
        put_text(0x292694, "c%d");
    }
    static std::string home_label(uint32_t k) {
        // Filled beforehand so that a call which writes nothing can be told from one that writes
        // an empty label.
        put_text(kOut, "unchanged");
        call_guest_v(gva::FormatFixtureHomeName, {k, kOut});
        return text_at(kOut);
    }
    static std::string away_label(uint32_t k) {
        put_text(kOut, "unchanged");
        call_guest_v(gva::FormatFixtureAwayName, {k, kOut});
        return text_at(kOut);
    }
};

TEST_F(TournamentLabelsTest, ParticipantsAreNamedOrLabelledByTheirCodes) {
    struct Case {
        uint32_t code;
        const char* label;
    };
    // The high digit of the code picks the text and the low byte gives the number. 0x1003 gives 65
    // + 3 = 68 and 0x2000 gives 65, both letter codes, while 0x4030 gives 0x30 + 1 = 49. Code 0
    // leaves the buffer as it was.
    const Case cases[] = {
        {0x1003, "[376:68]"}, {0x2000, "[377:65]"}, {0x4030, "[378:49]"}, {0, "unchanged"},
    };
    for (const Case& c : cases) {
        store32(fixture(50) + 24, c.code);
        store32(fixture(50) + 28, c.code);
        EXPECT_EQ(home_label(50), c.label);
        EXPECT_EQ(away_label(50), c.label);
    }
    // A known team is named, codes or not.
    put_text(kNameTexts + 12, "Twelve");
    put_text(kNameTexts + 44, "Forty-four");
    set_fixture(50, 0xFFFFFFFF, 12, 44);
    EXPECT_EQ(home_label(50), "Twelve");
    EXPECT_EQ(away_label(50), "Forty-four");
    EXPECT_EQ(log.calls_of(gva::GetNameText).back().arg[0], 44u);
}

TEST_F(TournamentLabelsTest, LongNamesStopAt63Characters) {
    const std::string long_name(100, 'n');
    put_text(kNameTexts + 0xA004, long_name);
    set_fixture(3, 0, 0xA004, 0);
    // A marker just past the 64-byte buffer: 63 characters and the terminator fill it exactly, so
    // one byte more would change the marker.
    store8(kOut + 64, 0x5A);
    call_guest_v(gva::FormatFixtureHomeName, {3, kOut});
    EXPECT_EQ(text_at(kOut), long_name.substr(0, 63));
    EXPECT_EQ(load8(kOut + 64), 0x5A);
}

TEST_F(TournamentLabelsTest, DatesVenuesAndTeams) {
    // The expected numbers are day + 31 for a, day + 1 for b and day - 28 for c; b covers days 1
    // to 29. 0x7FFFFFE1 + 31 wraps to the smallest integer, which then counts as within the first
    // month.
    struct Case {
        int32_t day;
        const char* date;
    };
    // Past the largest day the sums wrap, as the guest's: the date is of the first month then.
    const Case cases[] = {{-1, "a30"},          {0, "a31"},
                          {1, "b2"},            {29, "b30"},
                          {30, "c2"},           {31, "c3"},
                          {0x7FFFFFE0, "c2147483588"}, {0x7FFFFFE1, "a-2147483648"},
                          {INT32_MAX, "a-2147483618"}, {INT32_MIN, "a-2147483617"}};
    for (const Case& c : cases) {
        store32(fixture(7) + 4, static_cast<uint32_t>(c.day));
        call_guest_v(gva::FormatFixtureDate, {7, kOut});
        EXPECT_EQ(text_at(kOut), c.date) << c.day;
    }
    log.fake(gva::LookupTextByCode, [](const CallLog::Call& c) { return 0x00540000 + c.arg[0]; });
    store32(fixture(7) + 56, 35);
    EXPECT_EQ(call_guest(gva::GetFixtureVenueText, {7}), 0x00540000u + 35);

    // Only the home side is set. Team 0 matches because the away word is 0, and stops matching
    // once both sides are known.
    set_fixture(7, 0xFFFFFFFF, 21, 0);
    EXPECT_EQ(call_guest(gva::FixtureHasTeam, {7, 21}), 1u);
    EXPECT_EQ(call_guest(gva::FixtureHasTeam, {7, 0}), 1u);   // the undecided side
    EXPECT_EQ(call_guest(gva::FixtureHasTeam, {7, 22}), 0u);
    set_fixture(7, 0xFFFFFFFF, 21, 22);
    EXPECT_EQ(call_guest(gva::FixtureHasTeam, {7, 22}), 1u);
    EXPECT_EQ(call_guest(gva::FixtureHasTeam, {7, 0}), 0u);
}
}  // namespace
