#pragma once
// The per-model drawing of the group's skinned models: the steps the render callbacks share
// (transform, bone palette, mesh draws, the lit and shadow passes, the planar shadows) and the
// material effects the lit pass chooses per mesh. These steps have no entry of their own in the
// title's dispatch: they are host functions, and `self` is the entry address of the routine that
// runs them, pushed as the return address of every call they make.
//
// Vertex-shader constants of the draw (four floats per register): -36.. the bone palette, three
// rows per bone; 88 the light direction in model space, 89 the directional colour, 90 the ambient
// colour; 91 the material colour; 92..95 the transform.
#include <cstdint>

#include "host/core/translated.h"

namespace eng_group_draw {
// The member the group draw is drawing (published before its model's pipeline runs).
inline constexpr GuestVa kDrawnMember = 0x3F2EFC;

// Light constants the lighting callback fills for each model: the direction (x, y, z, 0), the
// directional colour and the ambient colour, four floats each.
inline constexpr GuestVa kLightDirection = 0x3BA810, kLightColour = 0x3BA820, kAmbientColour = 0x3BA830;

// Vertex shaders of the passes: A (at most one texture set), B (two sets), C (shadow pass).
inline constexpr GuestVa kShaderA = 0x3BA7F4, kShaderB = 0x3BA7F8, kShaderC = 0x3BA80C;

inline constexpr int32_t kPaletteRegister = -36, kLightRegister = 88, kAmbientRegister = 90,
                         kMaterialRegister = 91, kTransformRegister = 92;
// Palette rows stop below the light registers: at most 41 bones of three rows from -36.
inline constexpr uint32_t kMaxPaletteBones = (kLightRegister - kPaletteRegister) / 3;

// Material effects: the three records {begin, per-material, end} of the title image (blend for
// materials whose effect kind is 4, textured, plain), the record chosen for the current material,
// the record in force (its begin has run), the texture cached per stage, and what the blend
// effect saves.
inline constexpr GuestVa kBlendRecord = 0x2FD428, kTexturedRecord = 0x2FD434, kPlainRecord = 0x2FD440;
inline constexpr uint32_t kRecordBegin = 0, kRecordMaterial = 4, kRecordEnd = 8;
inline constexpr GuestVa kChosenEffect = 0x3BA7F0, kEffectInForce = 0x3BA7E4, kStageTextures = 0x3BA7FC;
inline constexpr uint32_t kCachedStages = 4;
inline constexpr GuestVa kSavedLibState60 = 0x3BA7E8, kSavedState10 = 0x3BA7EC, kSavedState11 = 0x3BA7E0,
                         kSavedShader = 0x3BA840;
inline constexpr uint32_t kBlendEffectKind = 4;
// Title constant scaling a material's colour bytes by its third surface coefficient.
inline constexpr GuestVa kColourScale = 0x2313BC;

// EngInstanceHeader and its 28-byte mesh records.
inline constexpr uint32_t kHdrMeshCount = 6, kHdrPrimitive = 8, kHdrStride = 16, kHdrBuffer = 24, kHdrMeshes = 40;
inline constexpr uint32_t kMeshIndexCount = 8, kMeshIndices = 12, kMeshMaterial = 16, kMeshSize = 28;

// Geometry format flags: texture coordinates (one or two sets), lit.
inline constexpr uint32_t kFlagTex1 = 0x04, kFlagTex2 = 0x80, kFlagLit = 0x20;
}  // namespace eng_group_draw

namespace guest::group {
// Guest stack space for a step's locals, 16-byte aligned as the title's vector code keeps them,
// given back at the end of the scope.
struct AlignedLocals {
    explicit AlignedLocals(uint32_t bytes) : saved(cpu.esp), at((cpu.esp - bytes) & ~15u) { cpu.esp = at; }
    ~AlignedLocals() { cpu.esp = saved; }
    AlignedLocals(const AlignedLocals&) = delete;
    AlignedLocals& operator=(const AlignedLocals&) = delete;
    GuestVa saved, at;
};

// Word-by-word copy of `words` 32-bit words.
inline void copy_words(GuestVa dst, GuestVa src, uint32_t words) {
    for (uint32_t w = 0; w < 4 * words; w += 4) store32(dst + w, load32(src + w));
}

// A material callback of the mesh draws: (geometry flags, material).
using MaterialCallback = void (*)(Routine& rt, uint32_t geometry_flags, GuestVa material, GuestVa self);

// The model's 4 x 4 transform for registers 92..95 (projection x mirrored view x transposed
// world) into `out`, 16 floats.
void compute_transform(Routine& rt, GuestVa out, GuestVa model, GuestVa self);
// Registers -36.. from the drawn member's palette, three rows per bone of the model's skin.
void load_bone_palette(Routine& rt, GuestVa model, GuestVa self);
// Registers 92..95 from `transform`, then each mesh: the callback (when given) and its draw.
// Stream 0 to the header's vertex buffer and stride.
void bind_vertex_stream(Routine& rt, GuestVa header, GuestVa self);
void draw_meshes(Routine& rt, GuestVa header, uint32_t geometry_flags, MaterialCallback callback, GuestVa transform,
                 GuestVa self);
void draw_lit_pass(Routine& rt, GuestVa header, GuestVa model, uint32_t geometry_flags, GuestVa transform,
                   GuestVa self);
void draw_shadow_pass(Routine& rt, GuestVa header, uint32_t geometry_flags, GuestVa transform, GuestVa self);
// Every planar shadow of a member (`shadows` = member +60), the model flattened along each
// entry's direction onto the ground plane; the local-frame fields must be the model's frame.
void draw_member_shadow(Routine& rt, GuestVa shadows, GuestVa transform, GuestVa header, uint32_t geometry_flags,
                        GuestVa self);

// The effect record for a material, and the lit pass's material callback that switches to it.
GuestVa effect_for(Routine& rt, uint32_t geometry_flags, GuestVa material, GuestVa self);
void select_effect(Routine& rt, uint32_t geometry_flags, GuestVa material, GuestVa self);
// Register 91 from the material's colour bytes times its third coefficient.
void set_material_color(Routine& rt, GuestVa material, GuestVa self);

// Binds the words of the three effect records to the effect routines they stand for, once per
// word; a word outside the title's code, one whose address already runs another routine, or one
// with no routine of this module to stand for is reported once and left. The number of words
// left.
uint32_t bind_effect_records();
}  // namespace guest::group
