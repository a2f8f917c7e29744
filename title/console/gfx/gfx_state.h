#pragma once
// The graphics library's own state, for its routines: the device, the push buffer, fences and
// resource objects; the resource formats; and the drawing state that becomes methods before
// each draw. The library data the title writes itself is named in gfx_names.h.
//
// Push buffer. The GPU's methods go into a ring in contiguous memory. A routine reserves the
// words it will write (pb_begin), writes them through the PbWriter and ends (pb_end), which
// moves the library's put position and DMA_PUT to the end of what was written. A reservation
// that would not fit before the ring's end writes a jump to the ring's start where the put
// position is and continues there. A reservation never covers a word the walker has not passed
// (DMA_GET): it waits for room instead.
//
// Fences. fence_insert pushes the back-end semaphore release (0x1D70) with the next value and
// stores the value at device +0x30 (the fence mirror reads it there). A fence counts as passed
// once the walker has passed its words; the library then writes its value into the completion
// word (device +0x34 names it), unless the executor already has. Waits share the host's GPU wait
// loop and its stall limit.
//
// Resources. Every resource starts with the 20-byte header that the title's texture-header
// fill writes itself, so a header the title filled binds exactly like a created texture:
//   +0  common word: references in bits 0-15, the resource type in bits 16-19
//   +4  data: physical address of the first texel, vertex or palette entry
//   +8  lock: the fence after the resource's last use by the GPU (0 when never used)
//   +12 format word: the GPU's texture-format word (stage method 0x1B04): DMA context 1,
//       2 dimensions, the format in bits 8-15, the level count in bits 16-19 and, for
//       swizzled and block formats, log2 of width and height in bits 20-23 and 24-27
//   +16 size word of linear formats: width - 1 in bits 0-11, height - 1 in bits 12-23 and
//       pitch / 64 - 1 in bits 24-31; 0 for other formats
// Created objects are kObjectBytes long and come from the library's object pool; the library
// keeps what else it knows of them (sizes, levels, the memory they own) on the host side.
//
// Formats. The library numbers its formats as the GPU numbers its texture
// formats (the format byte of the texture-stage format word): 0x12 is the linear A8R8G8B8 the
// GPU samples as format 0x12. What differs is only what the library can make of each: the
// size of a texel, whether its levels are stored swizzled (Morton order) or in 4 x 4 blocks,
// which surface format the GPU renders it as, and the depth formats, which are never sampled.
//
// Drawing state: render and texture-stage states, transforms, lights and the material, vertex
// formats and shaders, program constants and streams, and the step that turns what changed into
// methods before each draw.
//
// Deferred states. Render states 83-117 and texture-stage states 0-21 are stored by the title
// itself in the library data of gfx_names.h, which also ORs a group's bit into GfxDirtyFlags; the bits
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
#include <memory>
#include <vector>

#include "host/core/gpu_fence_wait.h"
#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"

namespace guest::gfx {

// ---- Results --------------------------------------------------------------------------------
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kErrInvalidCall = 0x8876086C;   // a request the library cannot serve
inline constexpr uint32_t kErrOutOfMemory = 0x8007000E;   // no contiguous memory for it
inline constexpr uint32_t kErrNotFound = 0x88760866;      // nothing of that kind exists

// ---- Resource objects -----------------------------------------------------------------------
inline constexpr uint32_t kHdrCommon = 0, kHdrData = 4, kHdrLock = 8, kHdrFormat = 12, kHdrSize = 16;
inline constexpr uint32_t kHeaderBytes = 20;
inline constexpr uint32_t kObjectBytes = 32;
inline constexpr uint32_t kRefMask = 0xFFFF;

enum ResourceType : uint32_t {
    kTypeVertexBuffer = 1,
    kTypeTexture = 4,
    kTypeSurface = 5,
    kTypePalette = 6,
};
inline constexpr uint32_t common_word(ResourceType type, uint32_t refs) { return uint32_t{type} << 16 | refs; }
inline ResourceType type_of(GuestVa object) { return static_cast<ResourceType>((load32(object) >> 16) & 0xF); }

// The header words of a texture or surface.
uint32_t texture_format_word(uint32_t format, uint32_t levels, uint32_t width, uint32_t height);
uint32_t linear_size_word(uint32_t width, uint32_t height, uint32_t pitch);
// Fills a 20-byte header with one reference: the common body of the header fill and creation.
void header_fill(GuestVa header, ResourceType type, uint32_t data, uint32_t format_word, uint32_t size_word);

// What the library knows of an object it created.
struct Resource {
    ResourceType type = kTypeTexture;
    uint32_t format = 0;       // library format; palettes: the size code
    uint32_t width = 0, height = 0, levels = 1;
    uint32_t pitch = 0;        // bytes per row of level 0 (or of the surface)
    uint32_t bytes = 0;        // bytes of data (every level)
    GuestVa allocation = 0;    // contiguous block the object owns, freed with it (0: none)
    GuestVa parent = 0;        // a texture level's surface: the texture, which it holds a reference on
    uint32_t level = 0;
    uint32_t multisample = 0x11;
};

// The library's record of an object it created; null for any other address (a header the
// title filled, or nothing at all).
Resource* resource_of(GuestVa object);
// A new object from the pool with one reference and its header filled; 0 when the pool cannot
// grow.
GuestVa object_new(const Resource& r, uint32_t data, uint32_t format_word, uint32_t size_word);
// The same over fresh contiguous memory of r.bytes, which the object owns (r.allocation is set
// here); 0 when either the memory or the object is refused. `caller` is the routine's entry.
GuestVa object_with_data(Resource r, uint32_t format_word, uint32_t size_word, GuestVa caller);
// Adds a reference; returns the count.
uint32_t resource_add_ref(GuestVa object);
// Drops a reference; the last one waits for the GPU's last use, frees what the object owns and
// returns the object to the pool. Returns the references left.
uint32_t resource_release(GuestVa object);
// Gives back every object of the pool and the memory each owns, without waiting for the GPU,
// and empties the pool.
void pool_reset(GuestVa caller);

// Contiguous memory through the kernel, as the console library takes it; 0 when refused.
// `caller` is the library routine's own entry address.
GuestVa contiguous_alloc(uint32_t bytes, GuestVa caller);
void contiguous_free(GuestVa va, GuestVa caller);
inline uint32_t physical_of(GuestVa contiguous) { return contiguous - 0x80000000u; }
inline GuestVa contiguous_of(uint32_t physical) { return physical + 0x80000000u; }

// ---- Device -----------------------------------------------------------------------------------
// The guest device object (its address is also at the library's device word, which the boot
// registers with the fence mirror).
inline constexpr GuestVa kDeviceWord = 0x201480;
inline constexpr uint32_t kDevCommon = 0x00, kDevIssuedFence = 0x30, kDevCompletionAddress = 0x34,
                          kDevCompletionWord = 0x38;
inline constexpr uint32_t kMaxBuffers = 3;

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0.0f, max_z = 1.0f;
};

struct Device {
    GuestVa object = 0;  // 0 while there is no device
    uint32_t refs = 0;

    // Push buffer: physical ring [base, end), the put position, bytes pushed and seen passed.
    GuestVa pb_block = 0;
    uint32_t pb_base = 0, pb_end = 0, put = 0;
    uint64_t pushed = 0, passed = 0;

    // Fences issued and passed, and the pending ones in push order: {value, pushed end}.
    uint32_t issued = 0, completed = 0;
    struct Pending {
        uint32_t fence;
        uint64_t end;
    };
    // A ring of pending_slots entries, pending_head .. pending_head + pending_count; taken
    // without exceptions, so a host out of memory answers the creation as out of memory.
    std::unique_ptr<Pending[]> pending;
    uint32_t pending_slots = 0, pending_head = 0, pending_count = 0;

    // Frame buffers: `buffers` blocks of pitch x height, the back buffer at back_index.
    uint32_t width = 0, height = 0, format = 0, pitch = 0, multisample = 0x11;
    uint32_t buffers = 0, back_index = 0;
    GuestVa buffer_block[kMaxBuffers] = {};
    GuestVa back_surface = 0, front_surface = 0, depth_surface = 0;
    GuestVa render_target = 0, depth_target = 0;  // the device holds a reference on each
    uint32_t interval = 0;                         // presentation interval word
    uint32_t presents = 0;
    uint32_t present_fence[2] = {};                // the fences of the last two presents
    Viewport viewport;
    uint8_t gamma[768] = {};
    uint32_t gamma_flags = 0;
};
Device& device();

// Push-buffer size asked for by the command-buffer call (the next device takes it).
uint32_t& push_buffer_size();

// Puts the library back as it is when the console starts: no device, an empty object pool and
// every block of contiguous memory it held given back, the default push-buffer size and wait
// limit, no gamma ramp, every state word at 0 and no message reported yet. Nothing waits for the GPU, which
// a host that starts its graphics afresh has already reset.
void library_reset();

// ---- Push buffer ------------------------------------------------------------------------------
inline constexpr uint32_t method_header(uint32_t method, uint32_t count) { return count << 18 | method; }

struct PbWriter {
    GuestVa at = 0;   // where the next word goes (contiguous window)
    GuestVa end = 0;  // end of the reservation
    void word(uint32_t v) {
        store32(at, v);
        at += 4;
    }
    void f32(float v) { word(f32_bits(v)); }
    // A method header for `count` data words of consecutive methods from `method`.
    void method(uint32_t method, uint32_t count) { word(method_header(method, count)); }
    void one(uint32_t m, uint32_t v) {
        method(m, 1);
        word(v);
    }
};
// Reserves `words` words of the ring; waits while the walker has not passed them. Without a
// device the words go to a scratch block and nothing reaches the GPU.
PbWriter pb_begin(uint32_t words);
// Ends a reservation: the put position and DMA_PUT move to what was written.
void pb_end(const PbWriter& w);

// ---- Fences -----------------------------------------------------------------------------------
// Pushes a fence and returns its value (0 without a device).
uint32_t fence_insert();
// Whether the walker has passed fence f (advancing the completion word first).
bool fence_passed(uint32_t f);
// Waits until fence f is passed, inserting it first when it has not been issued yet.
void fence_wait(uint32_t f);
// Waits until the walker has passed every word pushed so far.
void gpu_idle();
// The GPU uses `object` in work pushed from now on: a later lock waits for the next fence.
inline void resource_mark_used(GuestVa object) { store32(object + kHdrLock, device().issued + 1); }
// Waits for the GPU's last use of `object` (none: returns at once).
void resource_block(GuestVa object);
// Stall limit of the library's waits (tests shorten it).
uint64_t& wait_limit_ms();

// ---- Binding ----------------------------------------------------------------------------------
// Words bind_texture writes at most.
inline constexpr uint32_t kBindTextureWords = 7;
// Points texture stage `stage` (0-3) at the texture described by `header` (a created texture or
// surface, or a header the title filled) and marks it used; the stage's group enables or
// disables the stage.
void bind_texture(PbWriter& w, uint32_t stage, GuestVa header);

// Surface methods 0x0200-0x0214 for the device's current targets, and the viewport: its depth
// range (0x0394, 0x0398) and its constants.
inline constexpr uint32_t kSurfaceWords = 7;
void push_surface(PbWriter& w);
inline constexpr uint32_t kViewportWords = 13;
void push_viewport(PbWriter& w);


// ---- Resource formats ------------------------------------------------------------------------

enum class Layout : uint8_t {
    None,      // not a format the library serves
    Swizzled,  // power-of-two sizes, texels in Morton order, mip levels packed one after another
    Linear,    // rows of `pitch` bytes, one level
    Blocks,    // 4 x 4 texel blocks of 8 or 16 bytes (DXT1, DXT3, DXT5), swizzled sizes
};

struct FormatInfo {
    Layout layout = Layout::None;
    uint8_t bytes = 0;          // bytes per texel; per block for Blocks
    uint8_t surface_color = 0;  // the GPU's surface colour format when it can be rendered to, else 0
    uint8_t zeta = 0;           // the GPU's zeta format (1 16-bit, 2 24-bit with stencil) of depth formats
};

// What the library serves of format `f`; layout None for anything else.
FormatInfo format_info(uint32_t f);

// Depth formats: 0x2A D24S8, 0x2B F24S8, 0x2C D16, 0x2D F16 and their linear forms 0x2E-0x31.
inline bool is_depth_format(uint32_t f) { return f >= 0x2A && f <= 0x31; }

// The largest depth value of a depth format, as the title's own tables give it: 24-bit formats
// count to 16777215, 16-bit to 65535, the float formats to 1e30 and 511.9375.
float depth_format_max(uint32_t f);
// The same for the device's depth target (24-bit without one).
float depth_format_max_of_target();

// Size in bytes of level `level` of a w x h image (sizes never drop below one texel or block).
uint32_t level_bytes(const FormatInfo& fi, uint32_t w, uint32_t h, uint32_t level);
// Bytes from one row to the next in level `level`: texels of a row for swizzled formats, a row of
// blocks for block formats.
uint32_t level_pitch(const FormatInfo& fi, uint32_t w, uint32_t level);
// The pitch of a linear image w texels wide: whole 64-byte units, as the GPU's surfaces need.
inline uint32_t linear_pitch(const FormatInfo& fi, uint32_t w) { return (w * fi.bytes + 63) & ~63u; }

inline uint32_t log2_of(uint32_t v) { return 31u - static_cast<uint32_t>(__builtin_clz(v | 1)); }
inline bool power_of_two(uint32_t v) { return v && !(v & (v - 1)); }

// ---- Drawing state --------------------------------------------------------------------------

// Render-state numbers the library gives a meaning (the others are stored and sent as given).
enum RenderState : uint32_t {
    kRsFogEnable = 83,
    kRsFogTableMode = 84,  // 0 none, 1 exp, 2 exp2, 3 linear
    kRsFogStart = 85,
    kRsFogEnd = 86,
    kRsFogDensity = 87,
    kRsLighting = 93,
    kRsColourVertex = 96,  // the vertex colours may stand for material colours (sources below)
    kRsSpecularSource = 101,  // where each material colour comes from: 0 the material, 1 the
    kRsDiffuseSource = 102,   // vertex's diffuse colour, 2 its specular colour
    kRsAmbientSource = 103,
    kRsEmissiveSource = 104,
    kRsAmbient = 106,
    kRsPointSize = 107,       // floats
    kRsPointSizeMin = 108,
    kRsPointSprite = 109,     // stage 3 reads (0, 0) .. (1, 1) across each point
    kRsPointScale = 110,      // sizes scaled by eye distance (A, B, C below)
    kRsPointScaleA = 111,
    kRsPointScaleB = 112,
    kRsPointScaleC = 113,
    kRsPointSizeMax = 114,
    kRsFirstComplex = 118,
    kRsFogColour = 120,
    kRsNormalizeNormals = 124,
    kRsTextureFactor = 130,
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
    kTssLodBias = 6,      // float
    kTssMaxLevel = 7,
    kTssMaxAnisotropy = 8,
    kTssColourSign = 10,  // bits 28-31: alpha, red, green, blue read as signed
    kTssAlphaKill = 11,   // 1: texels of alpha 0 kill the pixel
    kTssColorOp = 12,
    kTssColorArg0 = 13,
    kTssColorArg1 = 14,
    kTssColorArg2 = 15,
    kTssAlphaOp = 16,
    kTssAlphaArg0 = 17,
    kTssAlphaArg1 = 18,
    kTssAlphaArg2 = 19,
    kTssResultArg = 20,
    kTssTransformFlags = 21,  // coordinates through the stage's matrix: count 1-4, 0x100 projected
    kTssBumpM00 = 22,         // the bump matrix of a bump-environment stage (22 m00, 23 m01,
    kTssBumpLumScale = 26,    // 24 m11, 25 m10), its luminance scale and offset (26, 27)
    kTssBumpLumOffset = 27,
    kTssTexCoordIndex = 28,   // low word: the coordinate set; 0x10000 camera-space normal,
                              // 0x20000 camera-space position, 0x30000 reflection vector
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

// Words of a group built apart from the ring: a group whose words did not change since it was
// last sent costs no push-buffer words.
inline constexpr uint32_t kGroupMax = 512;
struct GroupWords {
    uint32_t n = 0;
    uint32_t w[kGroupMax];
    void word(uint32_t v) { w[n++] = v; }
    void f32(float v) { word(f32_bits(v)); }
    void method(uint32_t m, uint32_t count) { word(method_header(m, count)); }
    void one(uint32_t m, uint32_t v) {
        method(m, 1);
        word(v);
    }
};
// The words a group sent last (valid once it sent any).
struct SentGroup {
    bool valid = false;
    uint32_t n = 0;
    uint32_t w[kGroupMax];
};
// Writes the group when it differs from what it sent last, and keeps it.
void send_changed(PbWriter& w, const GroupWords& g, SentGroup& sent);
// Writes the group's words.
void send_all(PbWriter& w, const GroupWords& g);

// The groups kept apart for sending only what changed.
enum Group : uint32_t {
    kGroupStage0, kGroupStage1, kGroupStage2, kGroupStage3,
    kGroupTransform, kGroupLights, kGroupFog, kGroupPoints, kGroupCombiners, kGroupTextureProgram,
    kGroupCoordinates, kGroupArrays, kGroups,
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
    // The states the groups that depend on deferred states were last built from: render states
    // 83-117 and stage states 12-21 of every stage, the bump states 22-27 and the coordinate
    // index of every stage.
    uint32_t built_render[kRsFirstComplex - kRsFogEnable] = {};
    uint32_t built_stage[4][10] = {};
    uint32_t built_bump[4][6] = {};
    uint32_t built_index[4] = {};
    bool built_once = false;
    SentGroup sent[kGroups];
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
// The groups as methods (push_dirty_groups builds the ones that may have changed).
void build_stage_group(GroupWords& w, uint32_t stage);
void build_transform_group(GroupWords& w);
void build_lighting_group(GroupWords& w);
void build_fog_group(GroupWords& w);
void build_point_group(GroupWords& w);
void build_coordinate_group(GroupWords& w);
// Words push_dirty_groups may write at most.
inline constexpr uint32_t kGroupWords = 3 * kGroupMax;
// Every group that changed as methods; clears GfxDirtyFlags.
void push_dirty_groups(PbWriter& w);
// Texture control 0 of a stage: enabled when a texture is bound, alpha kill and the largest
// anisotropy from its states.
uint32_t stage_control_word(uint32_t stage, bool bound);
// The layout of a vertex format code (bit 0 clear) or of a created shader; false for an
// unknown handle.
bool layout_of_format(uint32_t fvf, VertexLayout* out);
// The register combiners of the fixed stages for the states the title set (words 0x0260 ...).
void build_fixed_combiners(GroupWords& w);
// The texture program word (0x1E70) for the bound textures, and the bump registers of the stages
// after bump-environment ones.
void build_texture_program(GroupWords& w);
// Whether stage `stage`'s colour operation is a bump-environment one (25, 26).
bool bump_operation(uint32_t stage);
// The library's constants 56-59 as it set them last.
void note_own_constant(uint32_t gpu_register, const float v[4]);
// The viewport constants (58, 59) as methods, unless programs own every constant.
void build_viewport_constants(GroupWords& w);
// The viewport changed: the composite matrix follows.
void viewport_changed();
// Logs a message once per key.
void log_once(uint32_t key, const char* message, uint32_t value);
void log_once_reset();

}  // namespace guest::gfx
