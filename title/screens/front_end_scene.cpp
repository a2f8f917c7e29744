// The front end's 3-D scene: fifty team objects in a row behind the menus, the first seven of
// them scene models, each team's texture looked up by name in a pack of the title's files and
// moved into the texture dictionary that object slot 7 keeps while the front end runs. Each call
// pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "host/kernel/guest_printf.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_b_names.h"
#include "title/setup/setup_names.h"

// Routines of the flow, which stands beside this one in the layer order, and of families not
// built yet: named here rather than by including their headers.
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)

namespace guest {
namespace {
constexpr GuestVa kSceneLoaded = 0x34AF64, kAttractNextTeam = 0x28B3A0, kRowPlaces = 0x342950;
constexpr GuestVa kPackName = 0x28B84C, kRowPackFormat = 0x28B860, kRowTextureFormat = 0x28B868,
                  kExtraPackFormat = 0x28B870, kExtraTextureFormat = 0x28B878, kExtraTeams = 0x28B810;
constexpr GuestVa kScaleDivisor = 0x23122C, kScaleBase = 0x231238, kRowStep = 0x232038;
constexpr uint32_t kFirstId = 101, kLastId = 150, kLastModel = 107, kExtras = 15;
constexpr uint32_t kDictionarySlot = 7, kLoadSlot = 8, kModelIndex = 3, kObjectKind = 3;
constexpr uint32_t kStartY = 0xC3FA0000, kOne = 0x3F800000, kNinety = 0x42B40000;  // -500, 1, 90

// The frame's locals: the place, the two axes, the scale, a pack entry and a name.
struct Locals {
    GuestVa place, axis_y, axis_z, scale, entry, name;
};
constexpr uint32_t kNameBytes = 64;

// The engine's sprintf (buffer, format, name), bounded to the name's 64 bytes in the frame: the
// name is the team record's, which a saved custom team sets, and a longer one is cut.
void format_name(GuestVa buffer, GuestVa format, uint32_t name) {
    push32(name);
    guest_barrier();
    guest_vsnprintf(buffer, kNameBytes, format, cpu.esp);
    guest_barrier();
    pop_args(4);
}

// Team t's texture, found by name in the pack and in the object loaded from it, moved into the
// dictionary (and put on scene model `model` when that is nonzero). Any failed lookup skips it.
void team_texture(Routine& rt, uint32_t t, GuestVa pack, GuestVa dict, GuestVa pack_format, GuestVa texture_format,
                  uint32_t model, const Locals& l, GuestVa self) {
    if (call_cdecl(rt, gva::IsValidTeamId, self, {t}) == 0) return;
    const uint32_t name = call_cdecl(rt, gva::TeamGetField04, self, {t});
    if (name == 0) return;
    format_name(l.name, pack_format, name);
    call_cdecl_indirect(rt, load32(eng::kStrToLower), self, {l.name});
    if (call_cdecl(rt, gva::PackFindEntry, self, {pack, l.name, l.entry}) == 0) return;
    const uint32_t object = call_cdecl(rt, gva::SlotObjectLoad, self, {kLoadSlot, kObjectKind, l.entry});
    if (object == 0) return;
    format_name(l.name, texture_format, name);
    call_cdecl_indirect(rt, load32(eng::kStrToUpper), self, {l.name});
    const uint32_t texture = call_cdecl(rt, gva::EngTexDictFindTexture, self, {object, l.name});
    if (texture != 0) {
        call_cdecl(rt, gva::EngTexDictRemoveTexture, self, {texture});
        call_cdecl(rt, gva::EngTexDictAddTexture, self, {dict, texture});
        if (model != 0) call_cdecl(rt, gva::SetSceneModelFlagTexture, self, {model, texture});
    }
    call_cdecl(rt, gva::SlotObjectRelease, self, {kLoadSlot});
}

void vec3(GuestVa at, uint32_t x, uint32_t y, uint32_t z) {
    store32(at, x);
    store32(at + 4, y);
    store32(at + 8, z);
}
}  // namespace
}  // namespace guest

// (): built once while the front end runs. A pack that cannot be loaded leaves every team without
// a texture (its lookups would read a pack record at address 0).
GUEST_FUNCTION(LoadFrontEndScene, 0x0AE540) {
    constexpr GuestVa self = gva::LoadFrontEndScene;
    if (load32(kSceneLoaded) == 1) return ret();
    frame_enter(192);
    const Locals l{cpu.ebp - 12, cpu.ebp - 24, cpu.ebp - 36, cpu.ebp - 40, cpu.ebp - 104, cpu.ebp - 168};
    store32(kAttractNextTeam, 7);
    vec3(l.place, 0, kStartY, 0);
    vec3(l.axis_y, 0, kOne, 0);
    vec3(l.axis_z, 0, 0, kOne);
    bool models = true;
    const uint32_t pack = call_cdecl(*this, gva::PackLoadInMemory, self, {kPackName});
    const uint32_t dict = call_cdecl(*this, gva::EngTexDictCreate, self);
    call_cdecl(*this, gva::SlotObjectReplace, self, {kDictionarySlot, dict});
    for (uint32_t id = kFirstId; id <= kLastId; ++id) {
        store32(kRowPlaces + 4 * (id - kFirstId), load32(l.place + 4));
        if (id > kLastModel) models = false;
        if (models) {
            store32(l.scale, call_cdecl(*this, gva::CrtRand, self) % 35);
            fild32(l.scale);
            fdiv(K(kScaleDivisor));
            fadd(K(kScaleBase));
            fstp_f32(l.scale);
            call_cdecl(*this, gva::CreateSceneModel, self, {id, kModelIndex, load32(l.scale), l.axis_y, 0, l.place, 0, 0});
        }
        if (pack != 0)
            team_texture(*this, id - 100, pack, dict, kRowPackFormat, kRowTextureFormat, models ? id : 0, l, self);
        if (models) {
            fld_f32(l.place + 4);
            fsub(K(kRowStep));
            fstp_f32(l.place + 4);
            call_cdecl(*this, gva::RotateSceneModel, self, {id, l.axis_y, kNinety, 0});
            call_cdecl(*this, gva::RotateSceneModel, self, {id, l.axis_z, kNinety, 2});
        }
    }
    if (pack != 0) {
        for (uint32_t k = 0; k < kExtras; ++k)
            team_texture(*this, load32(kExtraTeams + 4 * k), pack, dict, kExtraPackFormat, kExtraTextureFormat, 0, l,
                         self);
        call_cdecl(*this, gva::PackFree, self, {pack});
    }
    call_cdecl(*this, gva::SetScreenCamera, self);
    store32(kSceneLoaded, 1);
    frame_leave();
    ret();
}
