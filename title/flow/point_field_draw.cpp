// Drawing the point field: every cell near enough to the camera and inside its view is drawn
// as 7,760 points under the field's vertex program, with the field texture on stage 3.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/driver/driver_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/point_field_block.h"
#include "title/flow/point_field_neighbours.h"

// Routines of the screens beside this family.
GUEST_EXTERN(SetupGetWord54, 0x14FAFA)

namespace guest {
namespace {
using namespace point_field;
constexpr GuestVa kStage3State6 = 0x249208;
constexpr GuestVa kDistanceFactor = 0x24920C;  // A
constexpr GuestVa kDistanceScale = 0x2313C0;   // B
constexpr GuestVa kCentreDiv = 0x2311DC;       // C5
constexpr GuestVa kSizeScale = 0x2313C4;       // C7
constexpr GuestVa kDriverDataOffset = 0x3F3048;
constexpr GuestVa kCurrentView = 0x3F3120;

// Library setters take their arguments from the stack and remove them.
void render_state(Routine& rt, uint32_t state, uint32_t value, GuestVa self) {
    push32(value);
    push32(state);
    rt.call(gva::GfxSetRenderState, self);
}
void stage_state(Routine& rt, uint32_t stage, uint32_t state, uint32_t value, GuestVa self) {
    push32(value);
    push32(state);
    push32(stage);
    rt.call(gva::GfxSetTextureStageState, self);
}
}  // namespace
}  // namespace guest

using namespace guest::point_field;

GUEST_FUNCTION(PointFieldDraw, 0x070517) {
    constexpr GuestVa self = gva::PointFieldDraw;
    frame_enter(200);
    const GuestVa b = cpu.ebp;
    const GuestVa camera = b - 4, offset = b - 16, constant = b - 32, position = b - 36, i = b - 40, j = b - 44,
                  delta = b - 56, d2 = b - 60, translation = b - 124, matrix = b - 188, node = b - 192;
    call(gva::GetCurrentCamera, self);
    store32(camera, cpu.eax);
    fld_f32(kHeight);
    fdiv(K(kCentreDiv));
    store32(offset + 0, 0);
    fstp_f32(offset + 4);
    store32(offset + 8, 0);
    // Without a camera and its node there is no position to measure from nor a view to
    // test against: nothing is drawn and no state changes.
    if (load32(kTexture) == 0 || load32(camera) == 0 || load32(load32(camera) + 4) == 0) {
        frame_leave();
        return ret();
    }
    call_cdecl(*this, gva::SetRenderState14, self, {0});
    fld(K(kSizeScale));
    fmul(loadf32(kHeight));
    fstp_f32(constant + 0);
    store32(constant + 4, 0);
    store32(constant + 8, 0);
    store32(constant + 12, 0);
    render_state(*this, 109, 1, self);
    render_state(*this, 110, 1, self);
    render_state(*this, 108, 0x3F800000, self);  // 1.0
    render_state(*this, 114, 0x43C80000, self);  // 400.0
    render_state(*this, 107, 0x43700000, self);  // 240.0
    store32(node, load32(load32(camera) + 4));
    store32(position, load32(node) + 0x10 + 0x30);
    call_cdecl(*this, gva::PointFieldSetTexture, self, {load32(kTexture)});
    stage_state(*this, 3, 6, load32(kStage3State6), self);
    call_stdcall(*this, gva::GfxSetVertexShaderConstant, self, {4, constant, 1});

    for (store32(i, 0); load32(i) < 8; store32(i, load32(i) + 1)) {
        for (store32(j, 0); load32(j) < 8; store32(j, load32(j) + 1)) {
            const GuestVa c = cell(load32(i), load32(j));
            const GuestVa pos = load32(position);
            for (uint32_t k = 0; k < 12; k += 4) {
                fld_f32(pos + k);
                fsub(loadf32(c + kCentre + k));
                fstp_f32(delta + k);
            }
            fld_f32(delta + 0);
            fmul(loadf32(delta + 0));
            fld_f32(delta + 4);
            fmul(loadf32(delta + 4));
            faddp(1);
            fld_f32(delta + 8);
            fmul(loadf32(delta + 8));
            faddp(1);
            fstp_f32(d2);
            fld_f32(kDistanceFactor);
            fmul(K(kDistanceScale));
            fmul(loadf32(c + kRadius));
            fmul(loadf32(c + kRadius));
            fld_f32(d2);
            const bool near = fcompp() == kBelow;  // d2 < A x B x radius^2
            if (!near) continue;
            // A cell a stopped build left without a buffer has nothing to draw.
            if (load32(c + kBuffer) == 0) continue;
            call_cdecl(*this, gva::EngViewTestSphere, self, {load32(camera), c + kCentre});
            if (cpu.eax == 0) continue;
            call_cdecl(*this, gva::EngMatrixTranslate, self, {translation, offset, 0});
            call_cdecl(*this, gva::PointFieldMatrix, self, {matrix, translation});
            call_stdcall(*this, gva::GfxSetVertexShaderConstant, self, {0, matrix, 4});
            call_stdcall(*this, gva::GfxSetStreamSource, self, {0, load32(c + kBuffer), kVertexBytes});
            call_cdecl(*this, gva::EngDriverSetVertexShader, self, {load32(kProgram)});
            call_stdcall(*this, gva::GfxDrawStreams, self, {1, 0, kPointsPerCell});
        }
    }
    render_state(*this, 109, 0, self);
    render_state(*this, 110, 0, self);
    stage_state(*this, 3, 6, 0, self);
    push32(0);
    push32(3);
    call(gva::GfxSetTexture, self);
    call(gva::GetSetupId, self);
    call_cdecl(*this, gva::SetupGetWord54, self, {cpu.eax});
    call_cdecl(*this, gva::SetRenderState14, self, {cpu.eax});
    frame_leave();
    ret();
}

// (engine texture) -> the texture. Stage 3 gets the field texture's sampling states and the
// library texture its raster's driver data holds.
GUEST_FUNCTION(PointFieldSetTexture, 0x07034B) {
    constexpr GuestVa self = gva::PointFieldSetTexture;
    const GuestVa t = stack_arg32(0);
    if (t != 0 && load32(t) != 0) {
        const GuestVa texture = load32(load32(t) + load32(kDriverDataOffset));
        static constexpr uint32_t kStates[10][2] = {{0, 3},  {1, 3},  {12, 8}, {14, 0}, {15, 2},
                                                    {16, 2}, {18, 2}, {4, 2},  {3, 2},  {5, 2}};
        for (const auto& s : kStates) stage_state(*this, 3, s[0], s[1], self);
        push32(texture);
        push32(3);
        call(gva::GfxSetTexture, self);
    }
    cpu.eax = t;
    ret();
}

// (out, model matrix or 0): projection x view (x the model's transpose) of the engine's
// current view, for the vertex program's constants 0 to 3.
GUEST_FUNCTION(PointFieldMatrix, 0x070D20) {
    constexpr GuestVa self = gva::PointFieldMatrix;
    frame_enter(320);
    const GuestVa b = cpu.ebp;
    const GuestVa proj = b - 64, view = b - 128, model = b - 192, product = b - 256, inverse = b - 320;
    const GuestVa v = load32(kCurrentView);
    for (uint32_t k = 0; k < 64; k += 4) store32(proj + k, 0);
    store32(proj + 0, load32(v + 0x70));
    store32(proj + 20, load32(v + 0x74));
    fld_f32(v + 0x84);
    fld_f32(v + 0x84);
    fsub(loadf32(v + 0x80));
    fdivp(1);
    fstp_f32(proj + 40);  // f / (f - n)
    fld_f32(v + 0x80);
    fmul(loadf32(v + 0x84));
    fchs();
    fld_f32(v + 0x84);
    fsub(loadf32(v + 0x80));
    fdivp(1);
    fstp_f32(proj + 44);  // -n f / (f - n)
    store32(proj + 56, 0x3F800000);

    call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(v + 4)});
    call_cdecl(*this, gva::EngMatrixInvert, self, {inverse, cpu.eax});
    // Columns of the inverse's rows right, up, at, position; the x row mirrored.
    for (uint32_t col = 0; col < 4; ++col) {
        fld_f32(inverse + 16 * col + 0);
        fchs();
        fstp_f32(view + 4 * col);
        store32(view + 16 + 4 * col, load32(inverse + 16 * col + 4));
        store32(view + 32 + 4 * col, load32(inverse + 16 * col + 8));
        store32(view + 48 + 4 * col, col == 3 ? 0x3F800000 : 0);
    }
    if (arg32(1) == 0) {
        call_stdcall(*this, gva::GfxMatrixMultiply, self, {arg32(0), proj, view});
    } else {
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t col = 0; col < 4; ++col) store32(model + 16 * row + 4 * col, load32(arg32(1) + 16 * col + 4 * row));
        }
        for (uint32_t col = 0; col < 4; ++col) store32(model + 48 + 4 * col, col == 3 ? 0x3F800000 : 0);
        call_stdcall(*this, gva::GfxMatrixMultiply, self, {product, view, model});
        call_stdcall(*this, gva::GfxMatrixMultiply, self, {arg32(0), proj, product});
    }
    frame_leave();
    ret();
}
