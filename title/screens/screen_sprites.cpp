// The sprite drawers of the screen-item layer: one item's sprite through a style table
// (DrawScreenQuad), every shown item of the current screen (DrawScreenSprites), one item with one
// style in a uniform colour (DrawScreenQuadColoured), and the single 2D submit point they and the
// text layer share (Draw2DIndexed). All three place the four vertices of a quad alike, axis by
// axis: mirrored, unscaled or scaled as the item's scale compares with two title constants.
// Each call pushes the calling routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/screens/screen_items.h"
#include "title/screens/screens_d_names.h"

namespace guest {
void Draw2DIndexed();
namespace {
using namespace screens;

// Engine render states: the texture, two texture-stage words, and the one every sprite drawer
// holds at 1 while it draws and puts back afterwards.
constexpr uint32_t kStateTexture = 1, kStateStageB = 2, kStateStageA = 9, kStateHeld = 20;
constexpr uint32_t kStageA = 2, kStageB = 3, kHeld = 1;
constexpr uint32_t kTriangleStrip = 4, kQuadVertices = 4, kQuadIndices = 4;
constexpr uint32_t kTexelBias = 0x3B000000;  // 1/512
// Title sprites chain a handful of styles; a chain that loops back ends here instead of hanging
// the frame.
constexpr uint32_t kChainBound = 1024;

// The drawers' frame: the saved render state 20, the index list, the texel bias and the edges
// of the quad as they are formed (each stored as a float before it is used).
struct QuadFrame {
    static constexpr uint32_t kBytes = 32;
    GuestVa saved, indices, bias, x0, y0, width, height;
    static QuadFrame at(GuestVa ebp) {
        return {ebp - 4, ebp - 12, ebp - 16, ebp - 20, ebp - 24, ebp - 28, ebp - 32};
    }
};

// The index list 0, 1, 2, 3 and the bias, then render state 20 read into the frame and set to 1.
void begin_quads(Routine& rt, const QuadFrame& f, GuestVa self) {
    for (uint16_t k = 0; k < kQuadIndices; ++k) store16(f.indices + 2 * k, k);
    store32(f.bias, kTexelBias);
    call_cdecl(rt, gva::EngGetRenderState, self, {kStateHeld, f.saved});
    call_cdecl(rt, gva::EngSetRenderState, self, {kStateHeld, kHeld});
}

void end_quads(Routine& rt, const QuadFrame& f, GuestVa self) {
    call_cdecl(rt, gva::EngSetRenderState, self, {kStateHeld, load32(f.saved)});
}

void draw_2d_indexed_steps(Routine& rt);

// Draw2DIndexed's steps run in place while the table holds it (a hook or fake there is called as
// before); they read their arguments from the stack.
void submit_quad(Routine& rt, const QuadFrame& f, GuestVa self) {
    push_args({kTriangleStrip, kQuadBuffer, kQuadVertices, f.indices, kQuadIndices});
    rt.call_inline<guest::Draw2DIndexed, 0, draw_2d_indexed_steps>(gva::Draw2DIndexed, self);
    pop_args(20);
}

void set_texture(Routine& rt, GuestVa texture, GuestVa self) {
    call_cdecl(rt, gva::EngSetRenderState, self, {kStateTexture, load32(texture)});
}

// The items the sprite pass and the coloured quad draw: a sprite, shown, and none of the bits
// that keep an item out of the pass.
bool draws_sprite(GuestVa item) {
    const uint32_t flags = load32(item + kItemFlags);
    return load_s32(item + kItemStyle) >= 0 && (flags & kNotSprite) == 0 && (flags & kShown) != 0;
}

GuestVa style_of(GuestVa table, uint32_t index) { return table + kStyleBytes * index; }

// st(0) into one field of two vertices, popped.
void store_pair(Routine& rt, uint32_t field, uint32_t a, uint32_t b) {
    rt.fst_f32(vertex(a) + field);
    rt.fstp_f32(vertex(b) + field);
}

// edge += (float)offset, when the item is placed relative to the screen.
void add_screen_offset(Routine& rt, GuestVa edge, GuestVa offset) {
    rt.fild32(offset);
    rt.fadd(loadf32(edge));
    rt.fstp_f32(edge);
}

// One axis of a quad: the item's and the style's fields it reads, the vertex fields it writes,
// and the vertices of its near edge (left or top) and far edge.
struct Axis {
    uint32_t pos, scale;                  // item
    uint32_t offset, size, tex_lo, tex_hi;  // style
    uint32_t edge, tex;                   // vertex
    GuestVa screen_offset;
    uint32_t near_a, near_b, far_a, far_b;
    bool horizontal;
};
constexpr Axis kAxisX{kItemX, kItemScaleX, kStyleX, kStyleWidth, kStyleULeft, kStyleURight,
                      kVertexX, kVertexU, kOffsetX, 0, 2, 1, 3, true};
constexpr Axis kAxisY{kItemY, kItemScaleY, kStyleY, kStyleHeight, kStyleVTop, kStyleVBottom,
                      kVertexY, kVertexV, kOffsetY, 0, 1, 2, 3, false};

// The edges and texture coordinates of one axis. Mirrored (scale below c1, whatever its
// magnitude): the texture flipped; across, the quad lies left of x0 = item.x - style.x + c2,
// down, it still runs from y0 = item.y + style.y - c2. Unscaled (scale exactly c2): the bias on
// both edges. Scaled (anything else, NaN too): the size times the scale, no bias on the far
// edge, and down no screen offset whatever the flags say.
void place_axis(Routine& rt, GuestVa item, GuestVa style, GuestVa p0, GuestVa scaled, GuestVa bias,
                const Axis& a) {
    const bool offset = (load32(item + kItemFlags) & kOffset) != 0;
    rt.fld_f32(item + a.scale);
    if (rt.fcomp(K(kMirroredBelow)) & kBelow) {
        rt.fld_f32(item + a.pos);
        if (a.horizontal)
            rt.fsub(loadf32(style + a.offset));
        else
            rt.fadd(loadf32(style + a.offset));
        rt.fstp_f32(p0);
        rt.fld_f32(p0);
        if (a.horizontal)
            rt.fadd(K(kUnscaledAt));
        else
            rt.fsub(K(kUnscaledAt));
        rt.fstp_f32(p0);
        if (offset) add_screen_offset(rt, p0, a.screen_offset);
        rt.fld_f32(p0);
        if (a.horizontal) rt.fsub(loadf32(style + a.size));
        store_pair(rt, a.edge, a.near_a, a.near_b);
        rt.fld_f32(p0);
        if (!a.horizontal) rt.fadd(loadf32(style + a.size));
        store_pair(rt, a.edge, a.far_a, a.far_b);
        rt.fld_f32(style + a.tex_hi);
        rt.fsub(loadf32(bias));
        store_pair(rt, a.tex, a.near_a, a.near_b);
        rt.fld_f32(style + a.tex_lo);
        rt.fsub(loadf32(bias));
        store_pair(rt, a.tex, a.far_a, a.far_b);
        return;
    }
    rt.fld_f32(item + a.scale);
    const bool unscaled = (rt.fcomp(K(kUnscaledAt)) & kEqual) != 0;
    if (unscaled) {
        rt.fld_f32(item + a.pos);
        rt.fadd(loadf32(style + a.offset));
        rt.fstp_f32(p0);
        if (offset) add_screen_offset(rt, p0, a.screen_offset);
    } else {
        rt.fld_f32(style + a.size);
        rt.fmul(loadf32(item + a.scale));
        rt.fstp_f32(scaled);
        rt.fld_f32(style + a.offset);
        rt.fmul(loadf32(item + a.scale));
        rt.fstp_f32(p0);
        rt.fld_f32(item + a.pos);
        rt.fadd(loadf32(p0));
        rt.fstp_f32(p0);
        if (offset && a.horizontal) add_screen_offset(rt, p0, a.screen_offset);
    }
    rt.fld_f32(p0);
    store_pair(rt, a.edge, a.near_a, a.near_b);
    rt.fld_f32(p0);
    rt.fadd(loadf32(unscaled ? style + a.size : scaled));
    store_pair(rt, a.edge, a.far_a, a.far_b);
    rt.fld_f32(style + a.tex_lo);
    rt.fadd(loadf32(bias));
    store_pair(rt, a.tex, a.near_a, a.near_b);
    rt.fld_f32(style + a.tex_hi);
    if (unscaled) rt.fadd(loadf32(bias));
    store_pair(rt, a.tex, a.far_a, a.far_b);
}

void place_quad(Routine& rt, GuestVa item, GuestVa style, const QuadFrame& f) {
    place_axis(rt, item, style, f.x0, f.width, f.bias, kAxisX);
    place_axis(rt, item, style, f.y0, f.height, f.bias, kAxisY);
}

void set_colour(uint32_t colour) {
    for (uint32_t k = 0; k < kQuadVertices; ++k) store32(vertex(k) + kVertexColour, colour);
}

// Draw2DIndexed(primitive type, vertices, vertex count, indices, index count) -> the engine's
// answer.
void draw_2d_indexed_steps(Routine& rt) {
    constexpr GuestVa self = gva::Draw2DIndexed;
    frame_enter();
    cpu.eax = call_cdecl(rt, gva::EngDraw2DIndexedPrimitive, self, {arg32(0), arg32(1), arg32(2), arg32(3), arg32(4)});
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

// (primitive type, vertices, vertex count, indices, index count) -> the engine's answer: the
// screen layers' and the text layer's one way to the engine's immediate 2D drawing.
GUEST_FUNCTION(Draw2DIndexed, 0x0CA7F0) { guest::draw_2d_indexed_steps(*this); }

// (item, style table): every style of the item's chain as one quad, with its texture and the two
// texture-stage states; a style without a texture draws nothing but passes the chain on. The
// item's flags are not read here but for the screen offset: the callers choose what to draw.
GUEST_FUNCTION(DrawScreenQuad, 0x0C9D67) {
    constexpr GuestVa self = gva::DrawScreenQuad;
    frame_enter(QuadFrame::kBytes);
    const QuadFrame f = QuadFrame::at(cpu.ebp);
    begin_quads(*this, f, self);
    GuestVa style = style_of(arg32(1), load32(arg32(0) + kItemStyle));
    for (uint32_t n = 0; n < kChainBound; ++n) {
        place_quad(*this, arg32(0), style, f);
        const GuestVa texture = load32(style + kStyleTexture);
        if (texture != 0) {
            set_texture(*this, texture, self);
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateStageA, kStageA});
            call_cdecl(*this, gva::EngSetRenderState, self, {kStateStageB, kStageB});
            submit_quad(*this, f, self);
        }
        if (load_s32(style + kStyleNext) < 0) break;
        style = style_of(arg32(1), load32(style + kStyleNext));
    }
    end_quads(*this, f, self);
    frame_leave();
    ret();
}

// (): the sprites of every shown item of the current screen up to the end marker, each style,
// chained ones too, taken from the style table current at that moment; only the texture state
// is set per quad.
GUEST_FUNCTION(DrawScreenSprites, 0x0C92D7) {
    constexpr GuestVa self = gva::DrawScreenSprites;
    frame_enter(QuadFrame::kBytes);
    const QuadFrame f = QuadFrame::at(cpu.ebp);
    begin_quads(*this, f, self);
    for (GuestVa item = load32(kCurrentItems); load_s32(item + kItemStyle) != kEndOfItems; item += kItemBytes) {
        if (!draws_sprite(item)) continue;
        GuestVa style = style_of(load32(kCurrentStyles), load32(item + kItemStyle));
        for (uint32_t n = 0; n < kChainBound; ++n) {
            place_quad(*this, item, style, f);
            const GuestVa texture = load32(style + kStyleTexture);
            if (texture != 0) {
                set_texture(*this, texture, self);
                submit_quad(*this, f, self);
            }
            if (load_s32(style + kStyleNext) < 0) break;
            style = style_of(load32(kCurrentStyles), load32(style + kStyleNext));
        }
    }
    end_quads(*this, f, self);
    frame_leave();
    ret();
}

// (item, style, red, green, blue, alpha): the one style given, in the colour of the four words
// (not masked, so a value above 255 spills into the next channel); the item's own style index
// only gates the draw. The colour words are white again afterwards.
GUEST_FUNCTION(DrawScreenQuadColoured, 0x0C9807) {
    constexpr GuestVa self = gva::DrawScreenQuadColoured;
    frame_enter(QuadFrame::kBytes);
    const QuadFrame f = QuadFrame::at(cpu.ebp);
    begin_quads(*this, f, self);
    if (draws_sprite(arg32(0))) {
        place_quad(*this, arg32(0), arg32(1), f);
        set_colour((arg32(5) << 24) | (arg32(2) << 16) | (arg32(3) << 8) | arg32(4));
        const GuestVa texture = load32(arg32(1) + kStyleTexture);
        if (texture != 0) {
            set_texture(*this, texture, self);
            submit_quad(*this, f, self);
        }
        set_colour(kOpaqueWhite);
    }
    end_quads(*this, f, self);
    frame_leave();
    ret();
}
