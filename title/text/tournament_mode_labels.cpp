// The screens' texts of a tournament fixture: its participants' names (a team's name, or the
// winner or runner-up of a group, or the winner of an earlier fixture), its date and its venue,
// and whether a team plays in it.
// Mend over the title: a participant's name is copied into the 64-byte label buffer with at most
// 63 characters (custom team names are the user's own text; the title copies them whole).
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/text/tournament_mode_block.h"
#include "title/text/tournament_mode_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetNameText, 0x0EAB28)
GUEST_EXTERN(LookupTextByCode, 0x0EABDE)

using namespace guest::tournament_mode;

namespace guest {
namespace {
// Label texts: winner of a group, its runner-up, winner of a fixture (one integer each).
constexpr uint32_t kGroupWinnerText = 376, kRunnerUpText = 377, kFixtureWinnerText = 378;
constexpr uint32_t kLabelBytes = 64;
// Date formats of days 0 and before, 1..29, and 30 on.
constexpr GuestVa kDateFormats[3] = {0x292684, 0x29268C, 0x292694};

// Copies a name text into a label buffer: at most 63 characters and a terminator.
void copy_label(GuestVa to, GuestVa from) {
    uint32_t i = 0;
    for (; i < kLabelBytes - 1; ++i) {
        const uint8_t c = load8(from + i);
        store8(to + i, c);
        if (c == 0) return;
    }
    store8(to + i, 0);
}

// (k, out) of both name routines: the team's name, or the label its participant code gives; an
// undecided participant without a code leaves the buffer as it was.
void format_participant(Routine& rt, uint32_t id_field, uint32_t code_field, GuestVa self) {
    const GuestVa f = fixture(stack_arg32(0)), out = stack_arg32(1);
    const uint32_t id = load32(f + id_field);
    if (id != 0) {
        copy_label(out, call_cdecl(rt, gva::GetNameText, self, {id}));
        return;
    }
    const uint32_t code = load32(f + code_field), n = code & ~kCodeKinds;
    uint32_t text = 0, value = 0;
    if (code & kFixtureWinnerCode) {
        text = kFixtureWinnerText;
        value = n + 1;   // fixtures numbered from 1
    } else if (code & kGroupWinnerCode) {
        text = kGroupWinnerText;
        value = n + 'A';
    } else if (code & kRunnerUpCode) {
        text = kRunnerUpText;
        value = n + 'A';
    } else {
        return;
    }
    const GuestVa format = call_cdecl(rt, gva::GetText, self, {text, 0});
    call_cdecl(rt, gva::CrtSprintf, self, {out, format, value});
}
}  // namespace
}  // namespace guest

// (k, out): the home participant's label.
GUEST_FUNCTION(FormatFixtureHomeName, 0x0E0AE5) {
    format_participant(*this, kHome, kHomeCode, gva::FormatFixtureHomeName);
    ret();
}

// (k, out): the away participant's label.
GUEST_FUNCTION(FormatFixtureAwayName, 0x0E0BE0) {
    format_participant(*this, kAway, kAwayCode, gva::FormatFixtureAwayName);
    ret();
}

// (k): the name text of the fixture's venue, by its setup id.
GUEST_FUNCTION(GetFixtureVenueText, 0x0E0CDB) {
    call_cdecl(*this, gva::LookupTextByCode, gva::GetFixtureVenueText, {load32(fixture(stack_arg32(0)) + kSetupId)});
    ret();
}

// (k, out): the fixture's date, day 0 being the 31st of the first month. The day word comes
// with a save: its sums are the guest's, wrapping in 32 bits before the signed compares.
GUEST_FUNCTION(FormatFixtureDate, 0x0E0CF9) {
    constexpr GuestVa self = gva::FormatFixtureDate;
    const uint32_t day = load32(fixture(stack_arg32(0)) + kDay);
    const GuestVa out = stack_arg32(1);
    if (static_cast<int32_t>(day + 31) <= 31)
        call_cdecl(*this, gva::CrtSprintf, self, {out, kDateFormats[0], day + 31});
    else if (static_cast<int32_t>(day + 1) <= 30)
        call_cdecl(*this, gva::CrtSprintf, self, {out, kDateFormats[1], day + 1});
    else
        call_cdecl(*this, gva::CrtSprintf, self, {out, kDateFormats[2], day - 28});
    ret();
}

// (k, team id): 1 when the team is the fixture's home or away team (0 for an undecided side).
GUEST_FUNCTION(FixtureHasTeam, 0x0E0D8A) {
    const GuestVa f = fixture(stack_arg32(0));
    cpu.eax = (load32(f + kHome) == stack_arg32(1) || load32(f + kAway) == stack_arg32(1)) ? 1 : 0;
    ret();
}

