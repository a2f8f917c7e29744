#pragma once
// The current tournament record and its entries, for the tournament's routines: every access
// reads the record's word anew. And the bounded copy into its 64-byte name fields.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/match_setup_block.h"

namespace guest {
namespace tournament_access {
using namespace tournament;

inline GuestVa record() { return load32(kRecordWord); }
inline GuestVa user(uint32_t k) { return record() + kUsers + kUserBytes * k; }
inline GuestVa match(uint32_t m) { return record() + kMatches + kMatchBytes * m; }
inline GuestVa team(uint32_t i) { return record() + kTeams + kTeamBytes * i; }
inline uint32_t user_count() { return load32(record() + kUserCount); }
inline uint32_t user_team(uint32_t k) { return load32(user(k) + kUserTeamId); }

// The team id is some user's team (users 0 .. userCount - 1).
inline bool is_user_team(uint32_t team_id) {
    for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(user_count()); ++k)
        if (user_team(k) == team_id) return true;
    return false;
}

// Copies a text into a 64-byte name field: at most 63 characters and a terminator, whatever the
// source's length (names come from save profiles).
inline void copy_name(GuestVa to, GuestVa from) {
    uint32_t i = 0;
    for (; i < kNameBytes - 1; ++i) {
        const uint8_t c = load8(from + i);
        store8(to + i, c);
        if (c == 0) return;
    }
    store8(to + i, 0);
}
}  // namespace tournament_access
}  // namespace guest
