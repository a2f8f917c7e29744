// A font of straight line segments and the text objects that draw strings with it as screen-space
// lines: the glyph index over the title's segment lists, and a vertex buffer per text object that
// grows to the longest string drawn (only the vertices a growth adds get their depth, rhw and
// colour; a draw rewrites x and y).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/state/effect_set_names.h"

GUEST_EXTERN(EngDraw2DPrimitive, 0x1AFB0A)  // (type, vertices, count)

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)    // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleRealloc, 0x073DD0)  // (block, tag, size, tag2) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)     // (block)

namespace guest {
namespace {
using namespace vector_font;
constexpr uint32_t kCharacters = 256, kRecordBytes = 64;
struct GlyphRange {
    uint32_t first, count;
    GuestVa records;
};
constexpr GlyphRange kPunctuation{0x21, 15, 0x2FBE80}, kDigits{0x30, 10, 0x2FC400}, kSigns{0x3A, 7, 0x2FC240};
constexpr uint32_t kSmall = 0x61, kCapital = 0x41, kLetters = 26;
constexpr GuestVa kLetterRecords = 0x2FC680;
constexpr GuestVa kSizeScale = 0x23F084, kOne = 0x2311C8, kAdvance = 0x23F080;
constexpr uint32_t kViewNear = 128, kBaseline = 128;
constexpr uint32_t kVertexBytes = 28, kSegmentBytes = 56, kZ = 8, kVRhw = 12, kVColour = 16, kU = 20, kV = 24;
constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4, kLines = 1, kRenderState1 = 1;

// One end of a segment: x + gx * scale x, y + (128 - gy) * scale y, each product and sum on the x87.
void segment_end(Routine& rt, GuestVa vertex, GuestVa text, GuestVa x, GuestVa y, uint32_t gx, uint32_t gy, GuestVa scratch) {
    store32(scratch, gx);
    rt.fild32(scratch);
    rt.fmul(loadf32(text + kScaleX));
    rt.fadd(loadf32(x));
    rt.fstp_f32(vertex);
    store32(scratch, kBaseline - gy);
    rt.fild32(scratch);
    rt.fmul(loadf32(text + kScaleY));
    rt.fadd(loadf32(y));
    rt.fstp_f32(vertex + 4);
}
}  // namespace
}  // namespace guest

// (): every count cleared, then the glyph records set: punctuation, digits, signs, and each
// letter's record for the small and then the capital letter.
GUEST_FUNCTION(InitVectorFont, 0x1622AC) {
    using namespace guest;
    using namespace guest::vector_font;
    constexpr GuestVa self = gva::InitVectorFont;
    for (uint32_t c = 0; c < kCharacters; ++c) store32(kCounts + 4 * c, 0);
    for (const GlyphRange& r : {kPunctuation, kDigits, kSigns})
        for (uint32_t i = 0; i < r.count; ++i)
            call_cdecl(*this, gva::SetVectorGlyph, self, {r.first + i, r.records + kRecordBytes * i});
    for (uint32_t i = 0; i < kLetters; ++i) {
        call_cdecl(*this, gva::SetVectorGlyph, self, {kSmall + i, kLetterRecords + kRecordBytes * i});
        call_cdecl(*this, gva::SetVectorGlyph, self, {kCapital + i, kLetterRecords + kRecordBytes * i});
    }
    cpu.eax = 1;
    ret();
}

// (character, list): the character's list and the count of its segments up to the zero segment.
GUEST_FUNCTION(SetVectorGlyph, 0x1623D4) {
    using namespace guest::vector_font;
    const uint32_t c = stack_arg32(0);
    store32(kCounts + 4 * c, 0);
    store32(kLists + 4 * c, stack_arg32(1));
    for (GuestVa list = stack_arg32(1); load32(list) != 0; list += 4) store32(kCounts + 4 * c, load32(kCounts + 4 * c) + 1);
    ret();
}

// (view, colour, size) -> a text object of the scaled size, the colour and the view's rhw, without
// buffer; 0 when the heap has no block.
GUEST_FUNCTION(CreateVectorText, 0x162216) {
    using namespace guest;
    using namespace guest::vector_font;
    constexpr GuestVa self = gva::CreateVectorText;
    frame_enter();
    const GuestVa text = call_cdecl(*this, gva::TitleAlloc, self, {kAllocTag, kTextBytes, kAllocTag2, 0, 0, 0});
    if (text != 0) {
        fld_f32(arg32(2));
        fmul(K(kSizeScale));
        fstp_f32(text + kScaleX);
        fld_f32(arg32(2) + 4);
        fmul(K(kSizeScale));
        fstp_f32(text + kScaleY);
        store32(text + kColour, load32(arg32(1)));
        fld_f32(kOne);
        fdiv(loadf32(arg32(0) + kViewNear));
        fstp_f32(text + kRhw);
        store32(text + kBuffer, 0);
        store32(text + kCapacity, 0);
    }
    cpu.eax = text;
    frame_leave();
    ret();
}

// (text, position, string): the buffer grown to the string's segments when it is short (a refused
// growth draws nothing and keeps the object), then every segment placed from the pen position,
// the pen moving one advance a character, and the lines drawn.
GUEST_FUNCTION(DrawVectorText, 0x161F20) {
    using namespace guest;
    using namespace guest::vector_font;
    constexpr GuestVa self = gva::DrawVectorText;
    frame_enter(24);
    const GuestVa x = cpu.ebp - 4, y = cpu.ebp - 8, n = cpu.ebp - 12, block = cpu.ebp - 16, cursor = cpu.ebp - 20,
                  scratch = cpu.ebp - 24;
    const GuestVa text = arg32(0);
    store32(x, load32(arg32(1)));
    store32(y, load32(arg32(1) + 4));
    store32(n, 0);
    for (GuestVa s = arg32(2); load8(s) != 0; ++s) store32(n, load32(n) + load32(kCounts + 4 * load8(s)));
    if (load32(text + kCapacity) < load32(n)) {
        const uint32_t bytes = kSegmentBytes * load32(n);
        if (load32(text + kBuffer) == 0)
            store32(block, call_cdecl(*this, gva::TitleAlloc, self, {kAllocTag, bytes, kAllocTag2, 0, 0, 0}));
        else
            store32(block, call_cdecl(*this, gva::TitleRealloc, self, {load32(text + kBuffer), kAllocTag, bytes, kAllocTag2}));
        if (load32(block) != 0) {
            const uint32_t colour = (load8(text + kColour + 3) << 24) + (load8(text + kColour) << 16) +
                                    (load8(text + kColour + 1) << 8) + load8(text + kColour + 2);
            for (uint32_t i = 2 * load32(text + kCapacity); i < 2 * load32(n); ++i) {
                const GuestVa v = load32(block) + kVertexBytes * i;
                call_cdecl(*this, gva::EngGetNearScreenZ, self);
                fstp_f32(v + kZ);
                store32(v + kVRhw, load32(text + kRhw));
                store32(v + kVColour, colour);
                store32(v + kU, 0);
                store32(v + kV, 0);
            }
            store32(text + kBuffer, load32(block));
            store32(text + kCapacity, load32(n));
        }
    }
    if (load32(n) <= load32(text + kCapacity)) {
        store32(cursor, load32(text + kBuffer));
        for (GuestVa s = arg32(2); load8(s) != 0; ++s) {
            const uint32_t c = load8(s);
            GuestVa seg = load32(kLists + 4 * c);
            for (uint32_t k = 0; k < load32(kCounts + 4 * c); ++k, seg += 4) {
                segment_end(*this, load32(cursor), text, x, y, load8(seg), load8(seg + 1), scratch);
                segment_end(*this, load32(cursor) + kVertexBytes, text, x, y, load8(seg + 2), load8(seg + 3), scratch);
                store32(cursor, load32(cursor) + 2 * kVertexBytes);
            }
            fld_f32(text + kScaleX);
            fmul(K(kAdvance));
            fadd(loadf32(x));
            fstp_f32(x);
        }
        call_cdecl(*this, gva::EngSetRenderState, self, {kRenderState1, 0});
        call_cdecl(*this, gva::EngDraw2DPrimitive, self, {kLines, load32(text + kBuffer), 2 * load32(n)});
    }
    frame_leave();
    ret();
}

// (text) -> 1: the vertex buffer freed. The buffer word and the capacity are cleared with it, so a
// later draw with the object grows a new buffer instead of writing into the freed one.
GUEST_FUNCTION(DestroyVectorText, 0x1621F4) {
    using namespace guest;
    using namespace guest::vector_font;
    frame_enter();
    if (load32(arg32(0) + kBuffer) != 0) {
        call_cdecl(*this, gva::TitleFree, gva::DestroyVectorText, {load32(arg32(0) + kBuffer)});
        store32(arg32(0) + kBuffer, 0);
        store32(arg32(0) + kCapacity, 0);
    }
    cpu.eax = 1;
    frame_leave();
    ret();
}
