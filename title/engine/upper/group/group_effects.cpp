// The material effects of the lit pass. Each mesh's material picks one of three effect records
// {begin, per-material, end} of the title image: the two-texture blend (materials whose effect
// kind is 4), textured, or plain. The end and begin routines run only when the record changes
// from one mesh to the next; the per-material routine runs for every mesh. A per-stage cache
// keeps a texture from being bound twice.
//
// The records' words are the guest addresses of the effect routines; the module's first open
// binds each to the routine below that it stands for.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/common/title_code.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/render/render_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/group/group_model_draw.h"
#include "title/engine/upper/group/group_names.h"

// The group code's copies of the library's state dispatch.
GUEST_EXTERN(EngGroupGfxSetRenderState, 0x17414E)
GUEST_EXTERN(EngGroupGfxSetTextureStageState, 0x174411)

namespace guest::group {
namespace {
using namespace eng_group_draw;

// Library render state 60 and engine render states 10 and 11, which the blend effect changes.
constexpr uint32_t kLibState60 = 60, kState10 = 10, kState11 = 11;
constexpr uint32_t kMaterialTexture = 0, kMaterialColour = 4, kMaterialCoefficient = 20;

using StageSettings = std::initializer_list<std::pair<uint32_t, uint32_t>>;

void stage_states(Routine& rt, uint32_t stage, StageSettings settings, GuestVa self) {
    for (auto [type, value] : settings) call_cdecl(rt, gva::EngGroupGfxSetTextureStageState, self, {stage, type, value});
}
void lib_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::EngGroupGfxSetRenderState, self, {state, value});
}
void engine_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    call_cdecl(rt, gva::EngSetRenderState, self, {state, value});
}
void stage_texture(Routine& rt, GuestVa texture, uint32_t stage, GuestVa self) {
    call_cdecl(rt, gva::EngGroupSetStageTexture, self, {texture, stage});
}
void vertex_shader(Routine& rt, GuestVa handle, GuestVa self) { call_cdecl(rt, gva::EngDriverSetVertexShader, self, {handle}); }
GuestVa member_texture(Routine& rt, GuestVa getter, GuestVa material, GuestVa self) {
    return call_cdecl(rt, getter, self, {material, load32(kDrawnMember)});
}

// Each effect routine's entry is the record word it was bound at.
GuestVa entry(GuestVa record, uint32_t word) { return load32(record + word); }

// The routines the records stand for; per-material routines take (geometry flags, material).
void blend_begin(Routine& rt) {
    const GuestVa self = entry(kBlendRecord, kRecordBegin);
    call_cdecl(rt, gva::GfxGetRenderState, self, {kLibState60, kSavedLibState60});
    call_cdecl(rt, gva::EngGetRenderState, self, {kState10, kSavedState10});
    call_cdecl(rt, gva::EngGetRenderState, self, {kState11, kSavedState11});
    stage_states(rt, 0, {{12, 2}, {14, 2}, {16, 2}, {18, 2}}, self);
    stage_states(rt, 1, {{12, 14}, {14, 2}, {15, 1}, {16, 2}, {18, 2}, {19, 1}}, self);
    stage_states(rt, 2, {{12, 4}, {14, 1}, {15, 0}, {16, 1}}, self);
    stage_states(rt, 3, {{12, 1}, {16, 1}}, self);
    lib_state(rt, kLibState60, 0, self);
    engine_state(rt, kState10, 2, self);
    engine_state(rt, kState11, 1, self);
    store32(kSavedShader, call_cdecl(rt, gva::EngDriverGetVertexShader, self, {}));
    ret();
}

void blend_material(Routine& rt) {
    const GuestVa self = entry(kBlendRecord, kRecordMaterial);
    const uint32_t flags = stack_arg32(0);
    const GuestVa material = stack_arg32(1);
    const GuestVa first = member_texture(rt, gva::EngMaterialGetMemberTexture, material, self);
    const GuestVa second = member_texture(rt, gva::EngMaterialGetMemberTexture2, material, self);
    vertex_shader(rt, load32(flags & kFlagTex2 ? kShaderB : kShaderA), self);
    stage_texture(rt, first, 0, self);
    stage_texture(rt, second, 1, self);
    lib_state(rt, kLibState60, 0, self);
    set_material_color(rt, material, self);
    ret();
}

void blend_end(Routine& rt) {
    const GuestVa self = entry(kBlendRecord, kRecordEnd);
    engine_state(rt, kState10, load32(kSavedState10), self);
    engine_state(rt, kState11, load32(kSavedState11), self);
    lib_state(rt, kLibState60, load32(kSavedLibState60), self);
    for (uint32_t stage = 1; stage < kCachedStages; ++stage) {
        stage_texture(rt, 0, stage, self);
        stage_states(rt, stage, {{12, 1}, {21, 0}, {28, 0}, {16, 1}}, self);
    }
    vertex_shader(rt, load32(kSavedShader), self);
    ret();
}

void textured_begin(Routine& rt) {
    stage_states(rt, 0, {{12, 4}, {14, 0}, {15, 2}, {16, 4}, {18, 0}, {19, 2}}, entry(kTexturedRecord, kRecordBegin));
    ret();
}

void textured_material(Routine& rt) {
    const GuestVa self = entry(kTexturedRecord, kRecordMaterial);
    const GuestVa material = stack_arg32(1);
    stage_texture(rt, member_texture(rt, gva::EngMaterialGetMemberTexture, material, self), 0, self);
    set_material_color(rt, material, self);
    ret();
}

// Through the stage cache, so a later textured material binds its texture again.
void plain_begin(Routine& rt) {
    const GuestVa self = entry(kPlainRecord, kRecordBegin);
    stage_texture(rt, 0, 0, self);
    stage_states(rt, 0, {{12, 2}, {14, 0}, {16, 2}, {18, 0}}, self);
    ret();
}

void plain_material(Routine& rt) {
    set_material_color(rt, stack_arg32(1), entry(kPlainRecord, kRecordMaterial));
    ret();
}

struct EffectWord {
    GuestVa word;
    GuestFn routine;  // null: no routine of this module to stand for
};
constexpr EffectWord kEffectWords[] = {
    {kBlendRecord + kRecordBegin, as_routine<blend_begin>},
    {kBlendRecord + kRecordMaterial, as_routine<blend_material>},
    {kBlendRecord + kRecordEnd, as_routine<blend_end>},
    {kTexturedRecord + kRecordBegin, as_routine<textured_begin>},
    {kTexturedRecord + kRecordMaterial, as_routine<textured_material>},
    {kTexturedRecord + kRecordEnd, nullptr},
    {kPlainRecord + kRecordBegin, as_routine<plain_begin>},
    {kPlainRecord + kRecordMaterial, as_routine<plain_material>},
    {kPlainRecord + kRecordEnd, nullptr},
};
constexpr uint32_t kEffectWordCount = std::size(kEffectWords);
}  // namespace

uint32_t bind_effect_records() {
    static bool reported[kEffectWordCount] = {};
    uint32_t left = 0;
    for (uint32_t i = 0; i < kEffectWordCount; ++i) {
        const EffectWord& e = kEffectWords[i];
        const GuestVa va = load32(e.word);
        if (va == 0) continue;
        const char* why = nullptr;
        if (e.routine == nullptr) {
            why = "stands for no effect routine";
        } else if (va < kTitleCodeFirst || va > kTitleCodeLast) {
            why = "lies outside the title's code";
        } else if (const GuestFn now = dispatch_lookup(va); now == e.routine) {
            continue;
        } else if (now != nullptr) {
            why = "already runs another routine";
        } else {
            dispatch_replace(va, e.routine);
            if (dispatch_lookup(va) != e.routine) why = "could not be bound";
        }
        if (why == nullptr) continue;
        ++left;
        if (!reported[i]) {
            reported[i] = true;
            std::fprintf(stderr, "  [GROUP] effect record word at 0x%06X (0x%08X) %s; left unbound\n", e.word, va,
                         why);
            std::fflush(stderr);
        }
    }
    return left;
}

GuestVa effect_for(Routine& rt, uint32_t geometry_flags, GuestVa material, GuestVa self) {
    if ((geometry_flags & (kFlagTex1 | kFlagTex2)) && load32(material + kMaterialTexture) != 0)
        return call_cdecl(rt, gva::EngEffectGetObjectWord96, self, {material}) == kBlendEffectKind ? kBlendRecord
                                                                                              : kTexturedRecord;
    return kPlainRecord;
}

void select_effect(Routine& rt, uint32_t geometry_flags, GuestVa material, GuestVa self) {
    store32(kChosenEffect, effect_for(rt, geometry_flags, material, self));
    const GuestVa chosen = load32(kChosenEffect), in_force = load32(kEffectInForce);
    if (chosen != in_force) {
        if (in_force != 0 && load32(in_force + kRecordEnd) != 0) call_cdecl_indirect(rt, load32(in_force + kRecordEnd), self, {});
        if (chosen != 0 && load32(chosen + kRecordBegin) != 0) call_cdecl_indirect(rt, load32(chosen + kRecordBegin), self, {});
        store32(kEffectInForce, chosen);
    }
    if (chosen != 0) call_cdecl_indirect(rt, load32(chosen + kRecordMaterial), self, {geometry_flags, material});
}

// Colour bytes (unsigned) times coefficient x K, in single precision.
void set_material_color(Routine& rt, GuestVa material, GuestVa self) {
    AlignedLocals l(16);
    const float s = static_cast<float>(loadf32(material + kMaterialCoefficient)) * static_cast<float>(K(kColourScale));
    for (uint32_t c = 0; c < 4; ++c) storef32(l.at + 4 * c, static_cast<float>(load8(material + kMaterialColour + c)) * s);
    call_stdcall(rt, gva::GfxSetVertexShaderConstant, self, {static_cast<uint32_t>(kMaterialRegister), l.at, 1});
}
}  // namespace guest::group

// (): stages 0-3 unbound and their cache cleared; no effect chosen or in force.
GUEST_FUNCTION(EngGroupResetStages, 0x176CBC) {
    using namespace eng_group_draw;
    for (uint32_t stage = 0; stage < kCachedStages; ++stage) {
        call_cdecl(*this, gva::EngTextureBindStage, gva::EngGroupResetStages, {0, stage});
        store32(kStageTextures + 4 * stage, 0);
    }
    store32(kChosenEffect, 0);
    store32(kEffectInForce, 0);
    ret();
}

// (): the end routine of the effect chosen last. The record in force stays until the next reset.
GUEST_FUNCTION(EngGroupEffectFinish, 0xFE124324) {
    using namespace eng_group_draw;
    const GuestVa chosen = load32(kChosenEffect);
    if (chosen != 0 && load32(chosen + kRecordEnd) != 0) call_cdecl_indirect(*this, load32(chosen + kRecordEnd), gva::EngGroupEffectFinish);
    ret();
}

// (texture or 0, stage): bound only when the stage holds another texture.
GUEST_FUNCTION(EngGroupSetStageTexture, 0x177850) {
    using namespace eng_group_draw;
    const GuestVa texture = stack_arg32(0), slot = kStageTextures + 4 * stack_arg32(1);
    if (load32(slot) != texture) {
        store32(slot, texture);
        call_cdecl(*this, gva::EngTextureBindStage, gva::EngGroupSetStageTexture, {texture, stack_arg32(1)});
    }
    ret();
}

// (model) -> 1 when a material of its geometry carries an effect, else 0.
GUEST_FUNCTION(EngModelHasEffectMaterial, 0xFE124304) {
    frame_enter(4);
    const GuestVa flag = cpu.ebp - 4;
    store32(flag, 0);
    call_cdecl(*this, gva::EngGeometryForAllMaterials, gva::EngModelHasEffectMaterial, {load32(arg32(0) + eng_group::kModelGeometry), gva::EngMaterialTestEffectCb, flag});
    cpu.eax = load32(flag);
    frame_leave();
    ret();
}

// (material, &flag) -> 0 (stop) with the flag set when the material carries an effect, else the
// material (go on).
GUEST_FUNCTION(EngMaterialTestEffectCb, 0xFE124328) {
    const GuestVa material = stack_arg32(0);
    if (call_cdecl(*this, gva::EngEffectGetObjectWord96, gva::EngMaterialTestEffectCb, {material}) != 0) {
        store32(stack_arg32(1), 1);
        cpu.eax = 0;
    } else {
        cpu.eax = material;
    }
    ret();
}
