#pragma once
// The library's drawing state: render and texture-stage states, transforms, lights and the
// material, vertex formats and shaders, program constants and streams, and the step that turns
// what changed into methods before each draw.
//
// Deferred states. Render states 83-117 and texture-stage states 0-21 are stored by the title
// itself in the library data below, which also ORs a group's bit into GfxDirtyFlags; the bits
// come from two tables of the title image. Before each draw every dirty group becomes methods
// once and the word is cleared. Groups:
//   bits 0-3    texture stage 0-3: address modes, filters (states 0-11)
//   kDirtyTransform   the composite and model-view matrices, the viewport constants, the
//                     transform mode (also set when a pre-transformed format is left)
//   kDirtyLights      lights, their enable mask, the material, the lighting switch, scene ambient
//   kDirtyCombiners   the register combiners from the colour and alpha operations (12-20)
//   kDirtyTextureShader  the texture program of every stage (bump-mapping operations, bindings)
// Which bit the title's tables give the fog states, the lighting switch, scene ambient and the
// stage operations is theirs to say: whenever the word is not 0, the fog, light and combiner
// groups also go out when the states they are made of changed since they were last sent.
// Bits the library sets itself (transforms, lights, bindings) are ORed into the same word.
#include <cstdint>
#include <vector>

#include "host/core/translated.h"
#include "title/gfxlib/gfxlib_internal.h"

namespace guest::gfxlib {

// ---- Library data the title writes itself -----------------------------------------------------
inline constexpr GuestVa kGfxDirtyFlags = 0x1FE528;
inline constexpr GuestVa kGfxTextureStageArray = 0x1FE530;  // [stage][32 states]
inline constexpr GuestVa kGfxRenderStateArray = 0x1FE730;   // [state], 0..117
inline constexpr GuestVa kGfxSimpleStateMethods = 0x231020;
inline constexpr GuestVa kGfxDeferredStateDirtyBits = 0x230E34;
inline constexpr GuestVa kGfxTextureStageDirtyBits = 0x230F28;

inline GuestVa stage_state_va(uint32_t stage, uint32_t state) { return kGfxTextureStageArray + 128 * stage + 4 * state; }
inline uint32_t stage_state(uint32_t stage, uint32_t state) { return load32(stage_state_va(stage, state)); }
inline uint32_t render_state(uint32_t state) { return load32(kGfxRenderStateArray + 4 * state); }

inline constexpr uint32_t kDirtyStages = 0x000F;
inline constexpr uint32_t kDirtyLights = 0x0100;
inline constexpr uint32_t kDirtyTransform = 0x0400;
inline constexpr uint32_t kDirtyCombiners = 0x0800;
inline constexpr uint32_t kDirtyTextureShader = 0x4000;
inline void mark_dirty(uint32_t bits) { store32(kGfxDirtyFlags, load32(kGfxDirtyFlags) | bits); }

// Render-state numbers the library gives a meaning (the others are stored and sent as given).
enum RenderState : uint32_t {
    kRsFogEnable = 83,
    kRsFogTableMode = 84,  // 0 none, 1 exp, 2 exp2, 3 linear
    kRsFogStart = 85,
    kRsFogEnd = 86,
    kRsFogDensity = 87,
    kRsLighting = 93,
    kRsAmbient = 106,
    kRsFirstComplex = 118,
    kRsLastComplex = 146,
};
// Texture-stage state numbers.
enum StageState : uint32_t {
    kTssAddressU = 0,
    kTssAddressV = 1,
    kTssAddressW = 2,
    kTssMagFilter = 3,
    kTssMinFilter = 4,
    kTssMipFilter = 5,
    kTssLodBias = 6,
    kTssMaxLevel = 7,
    kTssColorOp = 12,
    kTssColorArg0 = 13,
    kTssColorArg1 = 14,
    kTssColorArg2 = 15,
    kTssAlphaOp = 16,
    kTssAlphaArg0 = 17,
    kTssAlphaArg1 = 18,
    kTssAlphaArg2 = 19,
    kTssResultArg = 20,
    kTssTexCoordIndex = 28,
    kTssBorderColour = 29,
    kTssColourKey = 30,
};

// ---- Host-side record -------------------------------------------------------------------------
inline constexpr uint32_t kTransforms = 7;  // 0 view, 1 projection, 2-5 texture stages, 6 world
inline constexpr uint32_t kTransformView = 0, kTransformProjection = 1, kTransformWorld = 6;
inline constexpr uint32_t kLightSlots = 32;   // descriptions kept
inline constexpr uint32_t kGpuLights = 8;     // enabled at once
inline constexpr uint32_t kLightBytes = 104;
inline constexpr uint32_t kMaterialFloats = 17;  // diffuse, ambient, specular, emissive, power
inline constexpr uint32_t kStreams = 16;
inline constexpr uint32_t kArrays = 16;
inline constexpr uint32_t kConstants = 192;     // GPU constants; register r is r + 96
inline constexpr uint32_t kProgramSlots = 136;

// What a vertex format or a declaration makes of the 16 attribute arrays: for each, the stream,
// the byte offset in a vertex of that stream and the GPU's format byte (size << 4 | type); size
// 0 means unused.
struct VertexLayout {
    uint8_t stream[kArrays] = {};
    uint16_t offset[kArrays] = {};
    uint8_t format[kArrays] = {};
    uint16_t stride[kStreams] = {};  // bytes of a vertex, per stream
    bool pretransformed = false;
    bool has_diffuse = false;
};

struct VertexShader {
    bool live = false;
    VertexLayout layout;
    uint32_t program_words = 0;  // 0: fixed function with this declaration
    std::vector<uint32_t> program;
};

struct Stream {
    GuestVa buffer = 0;
    uint32_t stride = 0;
};

struct DrawState {
    float transform[kTransforms][16] = {};
    uint8_t light[kLightSlots][kLightBytes] = {};
    uint32_t light_on = 0;  // bit i: light i enabled
    float material[kMaterialFloats] = {};
    uint32_t vertex_shader = 0;  // vertex format code (even) or shader handle (odd)
    VertexLayout layout;         // of vertex_shader
    uint32_t pixel_shader = 0;
    uint32_t program_start = 0;  // the selected program's start slot (a program is running)
    bool program_selected = false;
    uint32_t resident = 0;       // the shader whose own program is in the slots from 0 (0: none)
    uint32_t constant_mode = 0;
    uint32_t constants[kConstants][4] = {};  // what was loaded, for read-back
    uint32_t own_constants[4][4] = {};       // the library's constants 56-59
    Stream stream[kStreams];
    GuestVa texture[4] = {};
    GuestVa palette[4] = {};
    uint32_t complex[kRsLastComplex - kRsFirstComplex + 1] = {};
    // The deferred states the fog, light and combiner groups were last sent with.
    uint32_t sent_lighting = ~0u, sent_ambient = ~0u, sent_fog = ~0u;
    uint32_t sent_fog_states[5] = {~0u, ~0u, ~0u, ~0u, ~0u};  // 83-87
    uint32_t sent_ops[4][9] = {};                              // stage states 12-20
    std::vector<VertexShader> shaders;  // handle 2n + 1 is shaders[n]
};
DrawState& draw_state();
// Back to the start state (a new device).
void draw_state_reset();

// ---- Steps shared by the routines -----------------------------------------------------------------
// Bytes of one element of an array of GPU format byte `format_byte` (size << 4 | type).
inline uint32_t attribute_bytes(uint32_t format_byte) {
    const uint32_t type = format_byte & 0xF, size = format_byte >> 4 & 0xF;
    switch (type) {
    case 0: case 6: return 4;
    case 1: case 5: return 2 * size;
    case 4: return size;
    default: return 4 * size;
    }
}
// The groups as methods (push_dirty_groups calls them for what is dirty).
void push_transform_group(PbWriter& w);
void push_lighting_group(PbWriter& w);
void push_fog_group(PbWriter& w);
// Words pending_groups may write at most.
inline constexpr uint32_t kGroupWords = 1024;
// Every dirty group as methods; clears GfxDirtyFlags.
void push_dirty_groups(PbWriter& w);
// The layout of a vertex format code (bit 0 clear) or of a created shader; false for an
// unknown handle.
bool layout_of_format(uint32_t fvf, VertexLayout* out);
// The register combiners of the fixed stages for the states the title set (words 0x0260 ...).
void push_fixed_combiners(PbWriter& w);
// The texture program word (0x1E70) for the bound textures.
uint32_t texture_program_word();
// The library's constants 56-59 as it set them last.
void note_own_constant(uint32_t gpu_register, const float v[4]);
// The viewport changed: the composite matrix follows.
void viewport_changed();
// Logs a message once per key.
void log_once(uint32_t key, const char* message, uint32_t value);

}  // namespace guest::gfxlib
