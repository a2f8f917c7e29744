// The tournament mode's schedule: 48 group fixtures over three rounds with shuffled pairings and
// venues, the knockout phase with the participant codes of teams still to be decided, and up to
// two bonus fixtures for the champion; and the venue, time class, variant and match setup of a
// fixture. The order of the random draws is part of the schedule: a given sequence of draws
// always gives the same tournament.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(RandomBelow, 0x0710C0)
GUEST_EXTERN(SwapTournamentWords, 0x0E14E5)   // the tournament mode's own copy of SwapWords

using namespace guest::tournament_mode;

namespace guest {
namespace {
// The six pairings of a group, home position first.
constexpr uint32_t kPairingHome[6] = {0, 0, 3, 1, 3, 2};
constexpr uint32_t kPairingAway[6] = {1, 2, 0, 2, 1, 3};
constexpr uint32_t kPairings = 6, kVenueIndices = 7;

// Working arrays in the frame: per group its pairing order and venue order, the group order of
// the round of 16 and the eight knockout venue indices.
constexpr uint32_t kPairingOrders = 0, kVenueOrders = kPairingOrders + 4 * kGroups * kPairings,
                   kGroupOrder = kVenueOrders + 4 * kGroups * kVenueIndices,
                   kKnockoutVenues = kGroupOrder + 4 * kGroups, kLocals = kKnockoutVenues + 4 * 8;

// Fixture fields of a time slot k (day k / 4, slot k mod 4).
void set_day_and_slot(GuestVa f, uint32_t k) {
    store32(f + kDay, k / 4);
    store32(f + kSlot, k % 4);
}
}  // namespace
}  // namespace guest

// (): every fixture of a new tournament from the drawn groups, and the fixture count.
GUEST_FUNCTION(BuildTournamentSchedule, 0x0E19DE) {
    constexpr GuestVa self = gva::BuildTournamentSchedule;
    frame_enter(kLocals);
    const GuestVa locals = cpu.ebp - kLocals;
    const GuestVa pairing_orders = locals + kPairingOrders, venue_orders = locals + kVenueOrders;
    const GuestVa group_order = locals + kGroupOrder, knockout_venues = locals + kKnockoutVenues;
    const auto random_below = [&](uint32_t n) { return call_cdecl(*this, gva::RandomBelow, self, {n}); };
    // Every draw covers the whole array.
    const auto shuffle = [&](GuestVa a, uint32_t n) {
        for (uint32_t j = 0; j < n; ++j) {
            const uint32_t r = random_below(n);
            call_cdecl(*this, gva::SwapTournamentWords, self, {a + 4 * j, a + 4 * r});
        }
    };
    const auto assign_setup = [&](GuestVa f, uint32_t venue_index) {
        call_cdecl(*this, gva::AssignFixtureSetup, self, {f, load32(kVenueTable + 4 * venue_index)});
    };
    const auto fresh_venues = [&] {
        for (uint32_t j = 0; j < kVenueIndices; ++j) store32(knockout_venues + 4 * j, j);
        shuffle(knockout_venues, kVenueIndices);
    };
    const auto knockout_venue = [&](uint32_t q) { return load32(knockout_venues + 4 * q); };

    for (uint32_t i = 0; i < kFixtureSlots; ++i) {
        const GuestVa f = fixture(i);
        for (uint32_t w = 0; w < kFixtureBytes; w += 4) store32(f + w, 0);
        store32(f + kGroup, kKnockout);
        store32(f + kVenue, kNoVenue);
    }
    for (uint32_t g = 0; g < kGroups; ++g)
        for (uint32_t j = 0; j < kPairings; ++j) store32(pairing_orders + 4 * (kPairings * g + j), j);
    for (uint32_t g = 0; g < kGroups; ++g) shuffle(pairing_orders + 4 * kPairings * g, kPairings);
    for (uint32_t g = 0; g < kGroups; ++g)
        for (uint32_t j = 0; j < kVenueIndices; ++j) store32(venue_orders + 4 * (kVenueIndices * g + j), j);
    for (uint32_t g = 0; g < kGroups; ++g) shuffle(venue_orders + 4 * kVenueIndices * g, kVenueIndices);

    // Group stage: each group twice in every 16 fixtures; now and then a slot stays empty.
    uint32_t venues_used[kGroups] = {}, pairings_used[kGroups] = {};
    uint32_t k = 3;
    for (uint32_t i = 0; i < kGroupFixtures; ++i) {
        const GuestVa f = fixture(i);
        const uint32_t g = (i / 4) % 4 + 4 * (i % 2);
        store32(f + kGroup, g);
        if (k % 4 != 3 && random_below(100) < 25) ++k;
        set_day_and_slot(f, k);
        ++k;
        store32(f + kIndex, i);
        assign_setup(f, load32(venue_orders + 4 * (kVenueIndices * g + venues_used[g]++)));
        const uint32_t m = load32(pairing_orders + 4 * (kPairings * g + pairings_used[g]++));
        store32(f + kHome, load32(group_entry(g, kPairingHome[m]) + kTeamId));
        store32(f + kAway, load32(group_entry(g, kPairingAway[m]) + kTeamId));
    }

    for (uint32_t g = 0; g < kGroups; ++g) store32(group_order + 4 * g, g);
    shuffle(group_order, kGroups);

    // A knockout fixture in slot k, at a venue of the knockout list.
    const auto knockout_fixture = [&](uint32_t i, uint32_t venue) {
        const GuestVa f = fixture(i);
        store32(f + kGroup, kKnockout);
        set_day_and_slot(f, k);
        store32(f + kIndex, i);
        assign_setup(f, knockout_venue(venue));
        return f;
    };
    // Round of 16: the winner of a group against the runner-up of its paired group, at the seven
    // venues and a repeat of one of the first three; slots 1 and 3 of consecutive days.
    fresh_venues();
    store32(knockout_venues + 4 * 7, knockout_venue(random_below(3)));
    k = 4 * (k / 4) + 5;
    for (uint32_t q = 0; q < 8; ++q) {
        const GuestVa f = knockout_fixture(kGroupFixtures + q, q);
        k += 2;
        const uint32_t g = load32(group_order + 4 * q);
        store32(f + kHomeCode, kGroupWinnerCode | g);
        store32(f + kAwayCode, kRunnerUpCode | load32(kRoundOf16Pairs + 4 * g));
    }
    // Quarter-finals and semi-finals (the latter in slot 3 of two days) between the winners of the
    // fixtures their tables name.
    fresh_venues();
    k = 4 * (k / 4) + 9;
    for (uint32_t q = 0; q < 4; ++q) {
        const GuestVa f = knockout_fixture(56 + q, q);
        k += 2;
        store32(f + kHomeCode, kFixtureWinnerCode | load32(kQuarterHome + 4 * q));
        store32(f + kAwayCode, kFixtureWinnerCode | load32(kQuarterAway + 4 * q));
    }
    fresh_venues();
    k = 4 * (k / 4) + 11;
    for (uint32_t s = 0; s < 2; ++s) {
        const GuestVa f = knockout_fixture(60 + s, s);
        k += 4;
        store32(f + kHomeCode, kFixtureWinnerCode | load32(kSemiHome + 4 * s));
        store32(f + kAwayCode, kFixtureWinnerCode | load32(kSemiAway + 4 * s));
    }
    // The final and the bonus fixtures have venues and setups of their own.
    const auto fixed_fixture = [&](uint32_t i, uint32_t kind, uint32_t slot, uint32_t venue, uint32_t time_class,
                                   uint32_t setup) {
        const GuestVa f = fixture(i);
        store32(f + kGroup, kind);
        store32(f + kDay, k / 4);
        store32(f + kSlot, slot);
        store32(f + kIndex, i);
        store32(f + kVenue, venue);
        store32(f + kVariant, 0);
        store32(f + kTimeClass, time_class);
        store32(f + kSetupId, setup);
        return f;
    };
    uint32_t i = 62;
    k = 4 * (k / 4) + 11;
    GuestVa f = fixed_fixture(i, kKnockout, 3, 11, 2, 35);
    store32(f + kHomeCode, kFixtureWinnerCode | 60);
    store32(f + kAwayCode, kFixtureWinnerCode | 61);
    // The champion away at 55, then at 57 or 58, never against its own team.
    if (user_team() != kBonusTeam) {
        ++i;
        k = 4 * (k / 4) + 11;
        f = fixed_fixture(i, kBonus, 0, 12, 0, 37);
        store32(f + kHome, kBonusTeam);
        store32(f + kAwayCode, kFixtureWinnerCode | (i - 1));
    }
    if (user_team() != kBonusPairA && user_team() != kBonusPairB) {
        ++i;
        k = 4 * (k / 4) + 11;
        f = fixed_fixture(i, kBonus, 0, 6, 0, 19);
        store32(f + kHome, random_below(2) != 0 ? kBonusPairA : kBonusPairB);
        store32(f + kAwayCode, kFixtureWinnerCode | (i - 1));
    }
    store32(block() + kFixtureCount, i + 1);
    frame_leave();
    ret();
}

// (fixture, venue id): the venue, the time class of the fixture's slot, a variant one time in
// ten (never in the evening slot) and the setup the venue has for them, or its first setup.
GUEST_FUNCTION(AssignFixtureSetup, 0x0E2989) {
    constexpr GuestVa self = gva::AssignFixtureSetup;
    frame_enter();
    const GuestVa f = arg32(0);
    store32(f + kVenue, arg32(1));
    store32(f + kVariant, 0);
    const uint32_t slot = load32(f + kSlot);
    const uint32_t time_class = slot == 2 ? 1 : slot == 3 ? 2 : 0;
    if (time_class != 2 && call_cdecl(*this, gva::RandomBelow, self, {10}) == 0) store32(f + kVariant, 1);
    store32(f + kTimeClass, time_class);
    const uint32_t entry =
        kSetupsPerVenue * load32(f + kVenue) + kSetupsPerClass * load32(f + kTimeClass) + load32(f + kVariant);
    store32(f + kSetupId, static_cast<uint32_t>(load_s16(kFixtureSetupTable + 2 * entry)));
    if (static_cast<int32_t>(load32(f + kSetupId)) == -1) {
        store32(f + kSetupId, static_cast<uint32_t>(load_s16(kFixtureSetupTable + 2 * kSetupsPerVenue * arg32(1))));
        store32(f + kVariant, 0);
        store32(f + kTimeClass, 0);
    }
    frame_leave();
    ret();
}
