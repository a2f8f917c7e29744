// The skinned draw, the render callback of the skinning pipeline's node: vertex-shader constants
// -96..-1 saved, the viewport, the composite transform, the lights and the bone palette staged
// and loaded from register -96 upward, every mesh drawn with its skin program and material, then
// the constants and the previous vertex shader put back.
//
// The staging area holds 192 registers and each light list 64 lights; a model whose registers
// would not fit is not drawn, and lights beyond a list's end are not taken. A mesh without a skin
// program or vertex shader, a skin without its second stream, and a palette naming a bone the
// skeleton does not have are not drawn either.
#include <cstdint>
#include <cstdio>

#include "host/core/translated.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/driver/eng_driver.h"
#include "title/engine/fx/fx_effect_draw_steps.h"
#include "title/engine/upper/skin/skin_names.h"
#include "title/engine/world/geometry_names.h"

// Builds one block of vertex-shader constants in guest memory and draws a skinned model's meshes
// with it. The draw fills the block front to back: viewport offset in register 0, composite
// transform in 1 to 4, ambient in 5, then light slots, then three registers per palette slot. A
// register counter kept in guest memory carries the next position from the lights to the palette
// and gives the length of the upload. Choosing the programs comes before staging the lights,
// because the chosen descriptor fixes how many light slots are laid out. Device state is changed
// only between the paired constant save and restore.
GUEST_EXTERN(EngMatrixOrthoNormalize, 0x1A45A2)

namespace guest::skin {
namespace {
using namespace ::eng_skin;

// Statics of the draw.
constexpr GuestVa kStaging = 0x3BA880, kSaveArea = 0x3BBB50, kSaveFlag = 0x3BC150;
constexpr GuestVa kDirectional = 0x3BB590, kDirectionalCount = 0x3BA870;
// The point list begins exactly where the 192 staged registers end (0x3BA880 + 192 * 16 =
// 0x3BB480), so a register staged past the limit would overwrite its first entries.
constexpr GuestVa kPoint = 0x3BB480, kPointCount = 0x3BB588;
constexpr GuestVa kViewMatrix = 0x3BB6D0;
constexpr GuestVa kCounter = 0x2FD478;  // staged registers, a word of the title's data
constexpr uint32_t kStagingRegisters = 192, kListCapacity = 64, kSavedRegisters = 96;
// Staged register i is loaded as constant -96 + i. The negative number goes to the device as a
// 32-bit word, hence the uint32_t casts at the calls.
constexpr int32_t kFirstRegister = -96, kMaterialRegister = 95;
constexpr uint32_t kProgramSlot = 12, kConstantMode = 17;
constexpr uint32_t kAlphaState = 12;
// Title constants.
constexpr GuestVa kViewportScale = 0x23120C, kOne = 0x2311C8, kMaterialScale = 0x2313BC;
// kFarRadius goes into a lane that otherwise holds 1 / radius, so it acts as a radius of 1e-7 and
// not as a large one.
constexpr float kFarRadius = 10000000.0f, kOffsetW = 255.0f;

// EngView, EngGlobals, EngLight, EngModel, EngMaterial and EngSkeleton fields.
constexpr uint32_t kViewNode = 4, kViewProjection = 20, kViewRecipX = 112, kViewRecipY = 116, kViewOffsetX = 120,
                   kViewOffsetY = 124, kViewNear = 128, kViewFar = 132;
// Any other projection value in the view is treated as perspective.
constexpr uint32_t kParallel = 2;
constexpr GuestVa kCurrentWorld = eng::kGlobals + 4, kLightStamp = eng::kGlobals + 10;
constexpr uint32_t kWorldLights = 60, kLightType = 1, kLightFlags = 2, kLightNode = 4, kLightRadius = 20,
                   kLightColour = 24, kLightWorldLink = 52, kLightStampAt = 60;
constexpr uint8_t kDirectionalLight = 1, kAmbientLight = 2, kPointLight = 0x80;
// Ties are linked through a field inside the tie: a link at tie + 12 leads to the sector pointer
// at tie + 20, that is link + 8.
constexpr uint32_t kModelNode = 4, kModelSectorTies = 100, kTieSectorLink = 12, kTieSector = 20;
constexpr uint32_t kSectorLightTies = 72, kLightTieLight = 8;
constexpr uint32_t kMaterialTexture = 0, kMaterialColour = 4, kMaterialCoefficient = 20;
constexpr uint32_t kSkelFlags = 0, kSkelNodeCount = 4, kSkelMatrices = 40, kSkelNodeInfo = 48, kNodeInfoNode = 12;
constexpr uint32_t kSkelNodeBones = 0x2, kSkelModelRelative = 0x4000;

// Render-target sampling modes: code, x and y factors, x and y offsets.
struct SamplingMode {
    uint32_t code;
    float x_factor, y_factor, x_offset, y_offset;
};
constexpr SamplingMode kSamplingModes[] = {
    {0x0011, 1.0f, 1.0f, 0.53125f, 0.53125f}, {0x1021, 1.0f, 1.0f, 0.03125f, 0.03125f},
    {0x1121, 1.0f, 1.0f, 0.03125f, 0.03125f}, {0x2021, 2.0f, 1.0f, 0.53125f, 0.53125f},
    {0x2012, 1.0f, 2.0f, 0.53125f, 0.53125f}, {0x1022, 1.0f, 1.0f, 0.03125f, 0.03125f},
    {0x1222, 1.0f, 1.0f, 0.03125f, 0.03125f}, {0x2022, 2.0f, 2.0f, 0.53125f, 0.53125f},
    {0x2222, 2.0f, 2.0f, 0.53125f, 0.53125f}, {0x1233, 1.5f, 1.5f, 0.03125f, 0.03125f},
    {0x2233, 3.0f, 3.0f, 0.53125f, 0.53125f},
};
// Depth maxima by depth-surface format code - 0x2A.
constexpr uint32_t kFirstDepthFormat = 0x2A;
// Indexed by format code minus 0x2A, so 0x2C selects entry 2, 65535. Entry 0 also serves codes
// outside the eight.
constexpr float kDepthMaxima[8] = {16777215.0f, 1.0e30f, 65535.0f, 511.9375f, 16777215.0f, 1.0e30f, 65535.0f, 511.9375f};

GuestVa staging(uint32_t index) { return kStaging + 16 * index; }
void store4(GuestVa at, float x, float y, float z, float w) {
    storef32(at, x);
    storef32(at + 4, y);
    storef32(at + 8, z);
    storef32(at + 12, w);
}
uint32_t counter() { return load32(kCounter); }
void set_counter(uint32_t n) { store32(kCounter, n); }

// Guest stack space for the draw's locals, given back at the end of the scope.
struct Locals {
    // The size is rounded up to a multiple of 16, so 24 bytes take 32. Calls made while the object
    // lives push below `at` and must leave esp balanced, because the destructor adds the size back
    // instead of restoring a saved value. Copying a Locals would give the same bytes back twice.
    explicit Locals(uint32_t bytes) : size((bytes + 15) & ~15u) {
        cpu.esp -= size;
        at = cpu.esp;
    }
    ~Locals() { cpu.esp += size; }
    uint32_t size;
    GuestVa at;
};

// The flag belongs to the function, not to the message: after one report, a different text or
// value is dropped too.
void report_once(const char* what, uint32_t value) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "  [SKIN] %s 0x%X (reported once)\n", what, value);
    std::fflush(stderr);
}

// Sets the constant mode before reading the registers, so that the save and the later restore run
// under the same mode. Each call needs a matching constants_end, and the single save area means
// the pair cannot be nested.
void constants_begin(Routine& rt, GuestVa self) {
    call_stdcall(rt, gva::GfxSetShaderConstantMode, self, {kConstantMode});
    call_stdcall(rt, gva::GfxGetVertexShaderConstant, self, {uint32_t(kFirstRegister), kSaveArea, kSavedRegisters});
    store32(kSaveFlag, 1);
}
// Undoes constants_begin in reverse: the registers go back while the mode is still set, and only
// then does the mode become 0. That is a fixed value, not the mode found on entry.
void constants_end(Routine& rt, GuestVa self) {
    call_stdcall(rt, gva::GfxSetVertexShaderConstant, self, {uint32_t(kFirstRegister), kSaveArea, kSavedRegisters});
    call_stdcall(rt, gva::GfxSetShaderConstantMode, self, {0});
    store32(kSaveFlag, 0);
}

// A surface's description word at `field`, the reference the query added given back; `found`
// false when the library has no such surface.
uint32_t surface_field(Routine& rt, GuestVa query, uint32_t field, bool& found, GuestVa self) {
    // One block holds both results: the surface pointer in the first word and the description
    // right after it.
    Locals l(4 + kGfxDescBytes);
    // Cleared first, so a query that succeeds without writing a surface still reads as "not
    // found".
    store32(l.at, 0);
    const uint32_t failed = call_stdcall(rt, query, self, {l.at});
    const GuestVa surface = load32(l.at);
    found = failed == 0 && surface != 0;
    if (!found) return 0;
    call_stdcall(rt, gva::GfxSurfaceGetDesc, self, {surface, l.at + 4});
    const uint32_t value = load32(l.at + 4 + field);
    call_stdcall(rt, gva::GfxResourceRelease, self, {surface});
    return value;
}

// Produces the scale that compute_transforms folds into the projection, and the offset that is
// staged as register 0. For a scale constant of 0.5, a 640-wide viewport at x 0 and the row for
// 0x2022, sx is 2 * (0.5 * 640) = 640 and the x offset is 0.53125 + 640 = 640.53125.
void viewport_constants(Routine& rt, GuestVa out_scale, GuestVa out_offset, GuestVa self) {
    bool found = false;
    uint32_t code = surface_field(rt, gva::GfxGetRenderTarget, 16, found, self);
    if (!found) code = 0x0011;
    // A code the table does not know samples as a plain target.
    const SamplingMode* mode = &kSamplingModes[0];
    for (const SamplingMode& m : kSamplingModes)
        if (m.code == code) {
            mode = &m;
            break;
        }
    // The subtraction is unsigned: a code below 0x2A wraps to a huge number, so the single test
    // against 8 rejects codes on both sides of the table.
    uint32_t depth = surface_field(rt, gva::GfxGetDepthStencilSurface, 0, found, self) - kFirstDepthFormat;
    if (!found || depth >= 8) depth = 0;

    Locals vp(24);
    call_stdcall(rt, gva::GfxGetViewport, self, {vp.at});
    const float c = K(kViewportScale);
    const float vx = float(load32(vp.at)), vy = float(load32(vp.at + 4));
    const float sx = mode->x_factor * (c * float(load32(vp.at + 8)));
    const float sy = mode->y_factor * (c * float(load32(vp.at + 12)));
    storef32(out_scale, sx);
    // Negated because clip-space y grows upward and screen rows grow downward. The offset below
    // keeps the positive sy, which places the flipped range inside the viewport.
    storef32(out_scale + 4, -sy);
    storef32(out_scale + 8, kDepthMaxima[depth]);
    store4(out_offset, mode->x_offset + sx + mode->x_factor * vx, mode->y_offset + sy + mode->y_factor * vy, 0.0f,
           kOffsetW);
}

// Rows of x, y and z components of an engine matrix's four rows, then (0, 0, 0, 1); the first
// row negated when `negate_x`.
void transpose_rows(GuestVa out, GuestVa m, bool negate_x) {
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t r = 0; r < 4; ++r) {
            // Input row r becomes output column r, so the position in row 3 ends up in the w lane
            // of the three output rows. The fourth float of the input rows is not read.
            const float v = loadf32(m + 16 * r + 4 * i);
            storef32(out + 16 * i + 4 * r, negate_x && i == 0 ? -v : v);
        }
    store4(out + 48, 0.0f, 0.0f, 0.0f, 1.0f);
}

GuestVa world_matrix(Routine& rt, GuestVa node, GuestVa self) { return call_cdecl(rt, gva::EngNodeGetWorldMatrix, self, {node}); }

// Forms projection * view * model for column vectors, which is why the engine matrices are
// transposed before they are multiplied. The viewport scale is already part of the projection
// rows, so viewport_constants must have filled `scale` first.
void compute_transforms(Routine& rt, GuestVa out_view, GuestVa out_composite, GuestVa model, GuestVa scale,
                        GuestVa self) {
    const GuestVa view = load32(eng::kCurrentView);
    Locals l(4 * 64);
    const GuestVa projection = l.at, inverse = l.at + 64, model_rows = l.at + 128, product = l.at + 192;
    const float scale_x = loadf32(scale), scale_y = loadf32(scale + 4), scale_z = loadf32(scale + 8);
    const float ax = scale_x * loadf32(view + kViewRecipX), ay = scale_y * loadf32(view + kViewRecipY);
    const float ox = loadf32(view + kViewOffsetX), oy = loadf32(view + kViewOffsetY);
    const float n = loadf32(view + kViewNear), f = loadf32(view + kViewFar);
    store4(projection, ax, 0.0f, ax * ox, scale_x * -ox);
    store4(projection + 16, 0.0f, ay, ay * oy, scale_y * -oy);
    if (load32(view + kViewProjection) != kParallel) {
        // Maps depth n to 0 and depth f to scale_z once divided by w, which is z here. With n = 1,
        // f = 101 and scale_z = 65535, q is 65535 * 1.01, and at z = 101 the result is q * 100 /
        // 101 = 65535. The two planes must differ.
        const float q = scale_z * f / (f - n);
        store4(projection + 32, 0.0f, 0.0f, q, -q * n);
        store4(projection + 48, 0.0f, 0.0f, 1.0f, 0.0f);
    } else {
        // With w fixed at 1 there is no division by depth, so q lacks the factor f: z = n still
        // gives 0 and z = f gives scale_z.
        const float q = scale_z / (f - n);
        store4(projection + 32, 0.0f, 0.0f, q, -q * n);
        store4(projection + 48, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    call_cdecl(rt, gva::EngMatrixInvert, self, {inverse, world_matrix(rt, load32(view + kViewNode), self)});
    // Only the view has its x row negated; the model's rows below are transposed unchanged.
    transpose_rows(out_view, inverse, true);
    transpose_rows(model_rows, world_matrix(rt, load32(model + kModelNode), self), false);
    call_stdcall(rt, gva::GfxMatrixMultiply, self, {product, out_view, model_rows});
    call_stdcall(rt, gva::GfxMatrixMultiply, self, {out_composite, projection, product});
}

// Appends a light to a list of 64; false when the list is full.
bool append_light(GuestVa list, GuestVa count, GuestVa light) {
    // The count is checked before the write, so it stops at 64. Both callers ignore the result,
    // which simply drops the surplus lights.
    const uint32_t n = load32(count);
    if (n >= kListCapacity) return false;
    store32(list + 4 * n, light);
    store32(count, n + 1);
    return true;
}

// Collects directional lights into their list and sums ambient lights straight into staged
// register 5, which light_constants must have set to its starting value beforehand.
void gather_global_lights(GuestVa self) {
    const GuestVa head = load32(kCurrentWorld) + kWorldLights;
    const GuestVa ambient = staging(5);
    // The list is circular through a link 52 bytes into each light, and the world's head ends the
    // walk. An empty list has a head that points to itself.
    for (GuestVa link = load32(head); link != head; link = load32(link)) {
        const GuestVa light = link - kLightWorldLink;
        if (!(load8(light + kLightFlags) & 1)) continue;
        if (load8(light + kLightType) == kDirectionalLight) append_light(kDirectional, kDirectionalCount, light);
        if (load8(light + kLightType) == kAmbientLight)
            for (uint32_t c = 0; c < 4; ++c)
                storef32(ambient + 4 * c, loadf32(ambient + 4 * c) + loadf32(light + kLightColour + 4 * c));
    }
    for (uint32_t c = 0; c < 4; ++c)
        if (!(loadf32(ambient + 4 * c) < K(kOne))) storef32(ambient + 4 * c, 1.0f);
}

// Point lights of the sectors the model touches, each once (the light stamp marks it).
void gather_point_lights(GuestVa model) {
    // A fresh stamp for each call makes the marks left by earlier draws stale without having to
    // clear them.
    const uint16_t stamp = static_cast<uint16_t>(load16(kLightStamp) + 1);
    store16(kLightStamp, stamp);
    const GuestVa ties = model + kModelSectorTies;
    for (GuestVa link = load32(ties); link != ties; link = load32(link)) {
        const GuestVa sector = load32(link - kTieSectorLink + kTieSector);
        const GuestVa lights = sector + kSectorLightTies;
        for (GuestVa tie = load32(lights); tie != lights; tie = load32(tie)) {
            const GuestVa light = load32(tie + kLightTieLight);
            if (load16(light + kLightStampAt) == stamp || !(load8(light + kLightFlags) & 1)) continue;
            // Marked before the type test, so a light of another type that lies in several sectors
            // is also examined just once.
            store16(light + kLightStampAt, stamp);
            if (load8(light + kLightType) == kPointLight) append_light(kPoint, kPointCount, light);
        }
    }
}

// The registers a draw stages: 6, the directional slots, the point groups and lights, the palette.
uint32_t staged_registers(GuestVa descriptor, uint32_t palette) {
    const uint32_t dcap = descriptor ? load32(descriptor + kDescDirectional) : 0;
    const uint32_t pcap = descriptor ? load32(descriptor + kDescPoint) : 0;
    // Each light takes two registers, and each group of up to four point lights one more for its
    // radii. Capacities of 2 and 5 with 20 palette slots give 6 + 4 + 2 + 10 + 60 = 82. The sum is
    // 64-bit so that large counts cannot wrap to a small one, and an excess is returned as 193.
    const uint64_t n = 6 + 2 * uint64_t{dcap} + (uint64_t{pcap} + 3) / 4 + 2 * uint64_t{pcap} + 3 * uint64_t{palette};
    return n > kStagingRegisters ? kStagingRegisters + 1 : static_cast<uint32_t>(n);
}

// Stages ambient and lights and picks every mesh's program; false (nothing staged beyond the
// ambient) when the model's registers would not fit the staging area.
bool light_constants(Routine& rt, GuestVa header, GuestVa model, GuestVa skin, GuestVa programs, GuestVa self) {
    set_counter(5);
    const GuestVa geometry = load32(model + kModelGeometry);
    const uint32_t flags = load32(geometry + kGeomFlags);
    store32(kDirectionalCount, 0);
    store32(kPointCount, 0);
    // Unlit geometry gets full white ambient and empty light lists. Lit geometry without a current
    // world keeps black ambient with alpha 1.
    if (!(flags & kGeomFlagLit)) {
        store4(staging(5), 1.0f, 1.0f, 1.0f, 1.0f);
    } else {
        store4(staging(5), 0.0f, 0.0f, 0.0f, 1.0f);
        if (load32(kCurrentWorld) != 0) {
            gather_global_lights(self);
            gather_point_lights(model);
        }
    }
    set_counter(6);
    const uint32_t directional = load32(kDirectionalCount), point = load32(kPointCount);
    GuestVa descriptor = 0;
    uint32_t i = 0;
    // The index i ties a mesh to its entry in `programs`, and draw_meshes walks the same range in
    // the same order. The range must not hold more meshes than the header's count, which sized
    // that buffer.
    for (GuestVa mesh = load32(header + kHdrFirstMesh); mesh < load32(header + kHdrEndMesh); mesh += kMeshSize, ++i) {
        uint32_t index = 0;
        // The arguments are the same for each mesh, so the descriptor left after the loop
        // describes the light layout for the whole model.
        descriptor = find_program(0, (flags >> 3) & 1, static_cast<int32_t>(load32(skin + kWeightsPerVertex)),
                                  static_cast<int32_t>(directional), static_cast<int32_t>(point), index);
        store32(programs + 4 * i, descriptor == 0 ? 0 : call_cdecl(rt, gva::EngSkinProgramOf, self, {descriptor}));
    }
    if (descriptor == 0) return true;  // no mesh has a program: nothing is drawn
    // Checked before any light slot is written, since the loops below advance through the staging
    // area without a limit of their own.
    if (staged_registers(descriptor, load32(skin + kPaletteCount)) > kStagingRegisters) {
        report_once("skinned model needs more constant registers than the staging area holds; not drawn, lights:",
                    directional << 16 | point);
        return false;
    }
    Locals l(128);
    const GuestVa inverse = l.at, model_space = l.at + 64;
    // Without lights both matrices stay unset, which is fine because the loops below read them
    // only for slots that hold a real light.
    if (directional != 0 || point != 0) {
        call_cdecl(rt, gva::EngMatrixInvert, self, {inverse, world_matrix(rt, load32(model + kModelNode), self)});
        call_cdecl(rt, gva::EngMatrixOrthoNormalize, self, {model_space, inverse});
    }
    // Runs over the program's capacity, not the light count: spare slots are zeroed, so lights of
    // an earlier draw do not remain, and the registers after them stay at the offsets the program
    // expects.
    for (uint32_t j = 0; j < load32(descriptor + kDescDirectional); ++j) {
        const GuestVa reg = staging(counter());
        if (j < directional) {
            const GuestVa light = load32(kDirectional + 4 * j);
            const GuestVa m = world_matrix(rt, load32(light + kLightNode), self);
            // Row 2 of the light's matrix is its direction, taken into model space as a vector so
            // that translation does not affect it. The w lane is set afterwards, as is the colour
            // in the second register.
            call_cdecl(rt, gva::EngTransformVectors, self, {reg, m + 32, 1, model_space});
            storef32(reg + 12, 0.0f);
            for (uint32_t c = 0; c < 4; ++c) storef32(reg + 16 + 4 * c, loadf32(light + kLightColour + 4 * c));
        } else {
            store4(reg, 0.0f, 0.0f, 0.0f, 0.0f);
            store4(reg + 16, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        set_counter(counter() + 2);
    }
    const uint32_t capacity = load32(descriptor + kDescPoint);
    for (uint32_t g = 0; g < capacity; g += 4) {
        const GuestVa radii = staging(counter());
        // The radii register is reserved ahead of its lights, and its lanes are filled as they are
        // visited. A capacity of 6 gives 1 + 8 registers, then 1 + 4, the 14 that staged_registers
        // counts.
        set_counter(counter() + 1);
        for (uint32_t lane = 0; lane < 4 && g + lane < capacity; ++lane) {
            const GuestVa reg = staging(counter());
            if (g + lane >= point) {
                store4(reg, 0.0f, 0.0f, 0.0f, 0.0f);
                store4(reg + 16, 0.0f, 0.0f, 0.0f, 0.0f);
                storef32(radii + 4 * lane, kFarRadius);
            } else {
                const GuestVa light = load32(kPoint + 4 * (g + lane));
                const GuestVa m = world_matrix(rt, load32(light + kLightNode), self);
                // Row 3 is the light's position, so it is transformed as a point, translation
                // included.
                call_cdecl(rt, gva::EngTransformPoints, self, {reg, m + 48, 1, model_space});
                storef32(reg + 12, 0.0f);
                for (uint32_t c = 0; c < 4; ++c) storef32(reg + 16 + 4 * c, loadf32(light + kLightColour + 4 * c));
                storef32(radii + 4 * lane, K(kOne) / loadf32(light + kLightRadius));
            }
            set_counter(counter() + 2);
        }
    }
    return true;
}

// Every palette slot names a bone the model's skeleton has.
bool palette_fits_skeleton(GuestVa model, GuestVa skin) {
    const GuestVa skeleton = load32(model + load32(kModelOffset));
    if (skeleton == 0) return true;
    // The comparison is unsigned, so an index of 0xFFFFFFFF fails too. The test runs before any
    // device state changes, and palette_constants relies on it when it indexes the bone arrays.
    for (uint32_t i = 0; i < load32(skin + kPaletteCount); ++i)
        if (load32(skin + kPaletteToBone + 4 * i) >= load32(skeleton + kSkelNodeCount)) return false;
    return true;
}

void palette_constants(Routine& rt, GuestVa model, GuestVa skin, GuestVa out, GuestVa self) {
    const GuestVa skeleton = load32(model + load32(kModelOffset));
    if (skeleton == 0) return;
    Locals l(3 * 64);
    const GuestVa model_inverse = l.at, step = l.at + 64, m = l.at + 128;
    const uint32_t flags = load32(skeleton + kSkelFlags);
    // The inverse is skipped only when the bone matrices are used directly and are already
    // relative to the model. Bones taken from nodes are in world space, so they need it whatever
    // the other flag says.
    if (!(flags & kSkelModelRelative) || (flags & kSkelNodeBones))
        call_cdecl(rt, gva::EngMatrixInvert, self, {model_inverse, world_matrix(rt, load32(model + kModelNode), self)});
    for (uint32_t i = 0; i < load32(skin + kPaletteCount); ++i) {
        const uint32_t bone = load32(skin + kPaletteToBone + 4 * i);
        const GuestVa bind = load32(skin + kInverseBind) + kMatrixSize * bone;
        // Node bones take precedence over the model-relative flag. In all three cases the inverse
        // bind matrix comes first, taking a vertex from the bind pose into bone space, then the
        // bone's current matrix, then the model inverse where the result is still in world space.
        if (flags & kSkelNodeBones) {
            const GuestVa node = load32(load32(skeleton + kSkelNodeInfo) + 16 * bone + kNodeInfoNode);
            call_cdecl(rt, gva::EngMatrixMultiply, self, {step, bind, world_matrix(rt, node, self)});
            call_cdecl(rt, gva::EngMatrixMultiply, self, {m, step, model_inverse});
        } else if (flags & kSkelModelRelative) {
            call_cdecl(rt, gva::EngMatrixMultiply, self, {m, bind, load32(skeleton + kSkelMatrices) + kMatrixSize * bone});
        } else {
            call_cdecl(rt, gva::EngMatrixMultiply, self, {step, bind, load32(skeleton + kSkelMatrices) + kMatrixSize * bone});
            call_cdecl(rt, gva::EngMatrixMultiply, self, {m, step, model_inverse});
        }
        // A slot takes three registers, 48 bytes, so slot 2 starts at out + 96.
        call_cdecl(rt, gva::EngMatrixToShaderRows, self, {m, out + 48 * i});
    }
}

void select_program(Routine& rt, GuestVa shader, GuestVa program, GuestVa self) {
    // Both values must match: meshes sharing a program but not a shader still go through the load
    // and the select.
    if (shader == load32(kLastShader) && program == load32(kLastProgram)) return;
    store32(kLastShader, shader);
    store32(kLastProgram, program);
    call_stdcall(rt, gva::GfxLoadVertexProgram, self, {program, kProgramSlot});
    call_stdcall(rt, gva::GfxSelectVertexProgram, self, {shader, kProgramSlot});
}

void material_constant(Routine& rt, GuestVa material, GuestVa self) {
    Locals l(16);
    // The factor applies to all four colour bytes, alpha included, so the coefficient also scales
    // the alpha that the program receives.
    const float f = K(kMaterialScale) * loadf32(material + kMaterialCoefficient);
    for (uint32_t c = 0; c < 4; ++c) storef32(l.at + 4 * c, f * float(load8(material + kMaterialColour + c)));
    call_stdcall(rt, gva::GfxSetVertexShaderConstant, self, {uint32_t(kMaterialRegister), l.at, 1});
}

// One pass: colour and alpha from the diffuse colour, times the texture when there is one.
uint32_t setup_pass(Routine& rt, GuestVa material, GuestVa self) {
    call_cdecl(rt, gva::EngDriverSetPixelShader, self, {0});
    const GuestVa texture = load32(material + kMaterialTexture);
    const auto stage = [&rt, self](uint32_t state, uint32_t value) {
        call_stdcall(rt, gva::GfxSetTextureStageState, self, {0, state, value});
    };
    // States 15 and 19 are written only on the textured path; the other path leaves them as they
    // were.
    if (texture == 0) {
        stage(12, 2);
        stage(14, 0);
        stage(16, 2);
        stage(18, 0);
    } else {
        stage(12, 4);
        stage(14, 0);
        stage(15, 2);
        stage(16, 4);
        stage(18, 0);
        stage(19, 2);
    }
    call_cdecl(rt, gva::EngDriverSetTexture, self, {texture});
    // Returns the passes still to come. Zero ends the loop in draw_meshes after one round.
    return 0;
}

void draw_meshes(Routine& rt, GuestVa header, GuestVa model, GuestVa skin, GuestVa programs, GuestVa self) {
    call_stdcall(rt, gva::GfxSetStreamSource, self, {0, load32(header + kHdrVertexBuffer), load32(header + kHdrStride)});
    call_stdcall(rt, gva::GfxSetStreamSource, self, {1, load32(skin + kStreamBuffer), load32(skin + kStreamStride)});
    uint32_t i = 0;
    for (GuestVa mesh = load32(header + kHdrFirstMesh); mesh < load32(header + kHdrEndMesh); mesh += kMeshSize, ++i) {
        const GuestVa program = load32(programs + 4 * i), shader = load32(mesh + kMeshShader);
        // Skipped meshes still advance i through the loop header, so the programs after them stay
        // matched to their meshes.
        if (program == 0 || shader == 0) continue;
        const GuestVa material = load32(mesh + kMeshMaterial);
        select_program(rt, shader, program, self);
        material_constant(rt, material, self);
        uint32_t remaining = 0;
        do {
            remaining = setup_pass(rt, material, self);
            // Blending is on when the header asks for it or the material's alpha byte is below
            // 255.
            const bool blend = load32(header + kHdrAlphaWord) != 0 || load8(material + kMaterialColour + 3) != 255;
            call_cdecl(rt, gva::EngSetRenderState, self, {kAlphaState, blend ? 1u : 0u});
            call_stdcall(rt, gva::GfxDrawIndexedStreams, self, {load32(header + kHdrPrimitive), load32(mesh + kMeshIndexCount), load32(mesh + kMeshIndices)});
        } while (static_cast<int32_t>(remaining) > 0);
        call_cdecl(rt, gva::EngSkinMeshDone, self, {model, mesh, material});
    }
}
}  // namespace
}  // namespace guest::skin

// (header, model, ignored, geometry flags) -> 1.
GUEST_FUNCTION(EngSkinDraw, 0xFE11610C) {
    using namespace eng_skin;
    using namespace skin;
    constexpr GuestVa self = gva::EngSkinDraw;
    const GuestVa header = stack_arg32(0), model = stack_arg32(1);
    // Fetched before any mesh can select its own shader, so the value put back at the end is the
    // caller's.
    const GuestVa saved = call_cdecl(*this, gva::EngDriverGetVertexShader, self, {});
    call_cdecl(*this, gva::EngSkinResetStateCache, self, {});
    const GuestVa s = geometry_skin(load32(model + kModelGeometry));
    // Tested in this order because the later checks read through s. Leaving here needs no restore,
    // since constants_begin has not run yet.
    if (s == 0 || load32(s + kStreamBuffer) == 0 || !palette_fits_skeleton(model, s)) {
        cpu.eax = 1;
        return ret();
    }
    constants_begin(*this, self);
    {
        Locals scale(16);
        viewport_constants(*this, scale.at, staging(0), self);
        compute_transforms(*this, kViewMatrix, staging(1), model, scale.at, self);
    }
    const uint32_t meshes = load16(header + kHdrMeshCount);
    // The buffer is kept between draws and only grows. Its contents are rewritten by
    // light_constants each time, so the old block can be freed before the new one is allocated,
    // with nothing to copy.
    if (static_cast<int32_t>(meshes) > static_cast<int32_t>(load32(kProgramCapacity))) {
        if (load32(kProgramBuffer) != 0) eng_steps::mem_free(*this, load32(kProgramBuffer), self);
        store32(kProgramBuffer, eng_steps::mem_alloc(*this, 4 * meshes, self));
        // A failed allocation records capacity 0, so the next draw that has meshes tries again.
        // This draw then skips the staging and the meshes but still reaches the restore below.
        store32(kProgramCapacity, load32(kProgramBuffer) != 0 ? meshes : 0);
    }
    const GuestVa programs = load32(kProgramBuffer);
    if ((programs != 0 || meshes == 0) && light_constants(*this, header, model, s, programs, self)) {
        // The counter stands just past the light slots here, so light_constants has to run first.
        // It is moved on by the palette's registers before the upload, which uses it as the
        // register count.
        palette_constants(*this, model, s, staging(counter()), self);
        set_counter(counter() + 3 * load32(s + kPaletteCount));
        call_stdcall(*this, gva::GfxSetVertexShaderConstant, self, {uint32_t(kFirstRegister), kStaging, counter()});
        draw_meshes(*this, header, model, s, programs, self);
    }
    // Reached whether or not the model was drawn, so the saved constants go back on the skipped
    // paths too.
    constants_end(*this, self);
    call_stdcall(*this, gva::GfxSetVertexShader, self, {saved});
    cpu.eax = 1;
    ret();
}
