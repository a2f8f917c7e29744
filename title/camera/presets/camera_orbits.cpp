// The ten-point orbits: camera positions round a centre (a player's model part 0, a point, or a
// spot given by value) at a fixed height, turning three quarters round it, with every look-at
// point on the centre at height 20. Callers refill them every frame so that the orbit follows a
// moving player; a refill keeps the record's segment and frame counter.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/presets/presets_names.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"

// Routines of the match code, beside this family: named here.
GUEST_EXTERN(GetPlayer, 0x08AEC0)        // (index) -> the player record, 0 outside 0..21
GUEST_EXTERN(GetModelPartPos, 0x08F330)  // (object, part, out)
GUEST_EXTERN(IsPlayer, 0x0DC99A)         // (record) -> non-zero for a player

namespace guest::presets {
namespace {
// The title's zero, the fourth offset of both orbit patterns.
constexpr GuestVa kOrbitOffsetD = 0x2311D8;
constexpr uint32_t kPoints = 10, kOrbitKind = 3, kLastPlayer = 21, kPointFrames = 50;
constexpr float kCameraHeight = 50.0f, kLevelHeight = 20.0f, kLookHeight = 20.0f;

// The pattern's offsets of camera position j, as (offset, sign) for dx and dz: 0 to 2 are the
// first three offsets, 3 the title's zero.
struct Offset {
    uint8_t which;
    bool minus;
};
constexpr Offset kPattern[kPoints][2] = {
    {{0, false}, {3, false}}, {{1, false}, {2, false}}, {{2, false}, {1, false}}, {{3, false}, {0, false}},
    {{2, true}, {1, false}},  {{1, true}, {2, false}},  {{0, true}, {3, false}},  {{1, true}, {2, true}},
    {{2, true}, {1, true}},   {{3, false}, {0, true}},
};

// c + the offset, rounded to single at the store.
void offset_into(Routine& rt, GuestVa out, GuestVa c, const Offset& o, const float abc[3]) {
    rt.fld_f32(c);
    if (o.which == 3) {
        if (o.minus)
            rt.fsub(K(kOrbitOffsetD));
        else
            rt.fadd(K(kOrbitOffsetD));
    } else if (o.minus) {
        rt.fsub(abc[o.which]);
    } else {
        rt.fadd(abc[o.which]);
    }
    rt.fstp_f32(out);
}

// The orbit's header written into the record: count, frames, kind 3.
void write_header(Routine& rt, GuestVa self, uint32_t record, uint32_t frames) {
    call_cdecl(rt, gva::SetCameraRecordPointCount, self, {record, kPoints});
    call_cdecl(rt, gva::SetCameraRecordStepFrames, self, {record, frames});
    call_cdecl(rt, gva::SetCameraRecordKind, self, {record, kOrbitKind});
}

// The orbit's points round (the x at cx, the z at cz) written into the record: the ten camera
// positions at `height`, the ten look-at points on the centre.
void write_points(Routine& rt, GuestVa self, uint32_t record, GuestVa cx, GuestVa cz, float height,
                  const float abc[3]) {
    const GuestVa dx = cpu.ebp - 24, dz = cpu.ebp - 28;
    for (uint32_t j = 0; j < kPoints; ++j) {
        offset_into(rt, dx, cx, kPattern[j][0], abc);
        offset_into(rt, dz, cz, kPattern[j][1], abc);
        call_cdecl(rt, gva::SetCameraRecordPoint, self, {record, 1, j, load32(dx), float_arg(height), load32(dz)});
    }
    for (uint32_t j = 0; j < kPoints; ++j)
        call_cdecl(rt, gva::SetCameraRecordPoint, self, {record, 2, j, load32(cx), float_arg(kLookHeight), load32(cz)});
}

// The whole orbit round (the x at cx, the z at cz): header, then points.
void write_orbit(Routine& rt, GuestVa self, uint32_t record, uint32_t frames, GuestVa cx, GuestVa cz, float height,
                 const float abc[3]) {
    write_header(rt, self, record, frames);
    write_points(rt, self, record, cx, cz, height, abc);
}

// (record, player, frames): the orbit round the player's model part 0; a player outside 0..21
// is player 21, or with `valid_only` no player and the record left alone.
void player_orbit(Routine& rt, GuestVa self, const float abc[3], bool valid_only) {
    frame_enter(28);
    const GuestVa player = cpu.ebp - 4, c = cpu.ebp - 16;
    if (!valid_only && arg32(1) > kLastPlayer) store32(cpu.ebp + 12, kLastPlayer);
    store32(player, call_cdecl(rt, gva::GetPlayer, self, {arg32(1)}));
    if (valid_only && call_cdecl(rt, gva::IsPlayer, self, {load32(player)}) == 0) return frame_leave();
    write_header(rt, self, arg32(0), arg32(2));
    call_cdecl(rt, gva::GetModelPartPos, self, {load32(player), 0, c});
    write_points(rt, self, arg32(0), c + 0, c + 8, kCameraHeight, abc);
    frame_leave();
}
}  // namespace
}  // namespace guest::presets

GUEST_FUNCTION(SetCameraRecordPlayerOrbit, 0x143755) {
    guest::presets::player_orbit(*this, gva::SetCameraRecordPlayerOrbit, guest::presets::kOrbitOffsetsABC, false);
    ret();
}

// The same orbit on the second set of offsets; one routine serves both its entries.
GUEST_FUNCTION(SetUpPlayerCloseUp, 0x144157, 0x1444C9) {  // SetCameraRecordPlayerOrbitAlt
    guest::presets::player_orbit(*this, gva::SetUpPlayerCloseUp, guest::presets::kOrbitOffsetsEFG, false);
    ret();
}

GUEST_FUNCTION(SetUpCameraFollowB, 0x14483B) {  // SetCameraRecordValidPlayerOrbitAlt
    guest::presets::player_orbit(*this, gva::SetUpCameraFollowB, guest::presets::kOrbitOffsetsEFG, true);
    ret();
}

// (record, point): the orbit round the point's x and z, 50 frames a segment.
GUEST_FUNCTION(SetCameraRecordPointOrbit, 0xFE130014) {
    using namespace guest::presets;
    frame_enter(28);
    write_orbit(*this, gva::SetCameraRecordPointOrbit, arg32(0), kPointFrames, arg32(1) + 0, arg32(1) + 8,
                kCameraHeight, kOrbitOffsetsABC);
    frame_leave();
    ret();
}

// (record, x, y, z): the orbit round (x, z) by value at camera height 20; y is not read.
GUEST_FUNCTION(SetCameraRecordLevelOrbit, 0xFE130018) {
    using namespace guest::presets;
    frame_enter(28);
    write_orbit(*this, gva::SetCameraRecordLevelOrbit, arg32(0), kPointFrames, arg_addr(1), arg_addr(3), kLevelHeight,
                kOrbitOffsetsABC);
    frame_leave();
    ret();
}
