// The distances between the 22 players, rebuilt once a frame before the per-player match logic,
// which reads them through the player searches: the full three-dimensional length between the
// two positions (a height difference counts), the table symmetric with a zero diagonal. The
// records are addressed directly, not through GetPlayer.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "host/core/translated.h"
#include "title/common/held_calls.h"
#include "title/match/player_record.h"
#include "title/match/players/players_names.h"
#include "title/math/leaf_steps.h"
#include "title/math/math_names.h"

using namespace player_record;

namespace guest {
namespace {
// The callees whose steps the lengths run in place, with those of the length's steps.
constexpr HeldCallee kLengthCallees[] = {
    {guest::Vec3Sub, gva::Vec3Sub},
    {guest::Vec3Length, gva::Vec3Length},
    {guest::Vec3Dot, leafsteps::kVec3Dot},
    {guest::SqrtFast, leafsteps::kSqrtFast},
};
}  // namespace
}  // namespace guest

// (): element (i, i) = 0, then for each j above i: (i, j) and (j, i) = the length of
// pos(i) - pos(j). The subtraction's and the length's steps run in place of their calls: alone
// while the table holds them all (held_calls.h), compiled once for each kind of precision
// control, else as written. The difference goes to a local of this frame, above the
// subtraction's frame, so its stores are not checked against that frame (the _into_local steps).
GUEST_FUNCTION(BuildPlayerDistanceTable, 0x0DD38E) {
    constexpr GuestVa self = gva::BuildPlayerDistanceTable;
    frame_enter(20);
    const GuestVa d = cpu.ebp - 4, diff = cpu.ebp - 20;
    auto lengths = [&](auto held, auto single) {
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            store32(distance_at(i, i), 0);
            for (uint32_t j = i + 1; j < kPlayerCount; ++j) {
                // The table and the precision control, as found before the loop, told again at
                // each length: the loop's guest stores leave the compiler unsure of both.
                if constexpr (decltype(held)::value) {
                    assume_all_held(guest::kLengthCallees);
                    assume_precision(single);
                }
                call_cdecl_held<guest::Vec3Sub, 0, vec3_sub_steps_into_local>(
                    held, *this, gva::Vec3Sub, self, {diff, player_at(i) + kPosition, player_at(j) + kPosition});
                call_cdecl_held<guest::Vec3Length, 1, vec3_length_steps_held<decltype(held)::value>>(
                    held, *this, gva::Vec3Length, self, {diff});
                // The length stored to d and read back twice for the two elements: the value
                // stored serves (the table's stores cannot reach the frame).
                const float length = static_cast<float>(st(0));
                fstp_f32(d);
                store32(distance_at(i, j), std::bit_cast<uint32_t>(length));
                store32(distance_at(j, i), std::bit_cast<uint32_t>(length));
            }
        }
    };
    run_held_precision(guest::kLengthCallees, lengths);
    frame_leave();
    ret();
}
