#pragma once
// What the tests of mode 1's list screens share: a tournament record placed at its word, the
// drawing, sound, screen and effect neighbours faked, and items by key whose drawn strings are kept.
#include <cstdint>
#include <map>
#include <string>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/tournament_mode_names.h"

GUEST_EXTERN(PlaySfx, 0x137A0E)

class ModeOneListTest : public ScreenTest {
protected:
    static constexpr GuestVa kRecord = 0x600000, kItemsAt = 0x5D0000, kCursor = 0x34AFCC;
    CallTrace trace;
    std::map<uint32_t, GuestVa> items;
    std::map<uint32_t, std::string> drawn;  // by item key
    void SetUp() override {
        ScreenTest::SetUp();
        test_guest_clear(kRecord, 0x4000);
        store32(0x292664, kRecord);
        for (GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaption, gva::DrawScreenTitle,
                           gva::PlaySfx, gva::RequestScreen, gva::ResetSquadStatsArrows, gva::ResetGroupTableArrows,
                           gva::ResetStageFixturesArrows, gva::ResetTeamFixturesArrows, gva::SetScreenItemShown,
                           gva::CopyScreenItemPosition, gva::PrepareEntryRecord0, gva::SetEffectPos})
            trace.fake(va);
        trace.fake(gva::IsValidEffectId, 0);
        fake_screen_items(trace, items);
        trace.fake(gva::DrawScreenItemString, 0, [this] {
            for (const auto& [key, va] : items)
                if (va == stack_arg32(0)) drawn[key] = text_at(stack_arg32(1));
        });
    }
    // Key 16 and the rows' keys 0xA00 + 16 x row + column, 0x20 bytes apart.
    void place_items(uint32_t rows, uint32_t columns) {
        uint32_t n = 0;
        items[16] = kItemsAt + 0x20 * n++;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < columns; ++c) items[0xA00 + 16 * r + c] = kItemsAt + 0x20 * n++;
    }
    // Slot s of the record's groups: group s / 4, entry s % 4.
    static GuestVa entry(uint32_t slot) { return kRecord + 3916 + 1584 * (slot / 4) + 396 * (slot % 4); }
};
