// The per-vertex arrays of an engine model's geometry: vertex alpha set, vertex colours tinted by
// the first material's colour, and two texture-scroll slots that slide a model's texture
// coordinates a little every frame from a base copy taken when the scroll starts.
//
// The slots live in parallel arrays of the title's data; a slot is free while its base pointer
// is 0. The title wrote the base copy without testing the heap's block, and started and updated a
// slot without testing its number or its base; here a refused block leaves the slot free and
// disabled, a start of a slot other than 0 and 1 does nothing (its words would lie in the
// neighbouring arrays), and so does an update of such a slot or of one without a base copy
// (released slots stay enabled).
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/state/model_records.h"
#include "title/state/state_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2, source texts and line) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace model_records;

namespace {
// UvScrollSlot fields, slot s at base + stride x s.
constexpr GuestVa kPhase = 0x3B9150, kBase = 0x3B9158, kOffset = 0x3B9160, kEnabled = 0x3B9170, kWave = 0x3B9178,
                  kPhaseSpeed = 0x3B9180, kOffsetSpeed = 0x3B9188;
constexpr uint32_t kSlots = 2;
constexpr GuestVa word_of(GuestVa field, uint32_t slot) { return field + 4 * slot; }
constexpr GuestVa pair_of(GuestVa field, uint32_t slot) { return field + 8 * slot; }

// The offset speeds the three modes set, as float bits: u of mode 0, v of modes 2 and 1.
constexpr uint32_t kMode0SpeedU = 0x3A83126F, kMode2SpeedV = 0xBBA3D70A, kMode1SpeedV = 0xBBC49BA6;
constexpr uint32_t kFloatZero = 0;
// Title constants: the phase's wrap (P), the offsets' wrap (W) and their floor (Z); the divisor
// of the tint's material channels.
constexpr GuestVa kPhaseWrap = 0x231220, kOffsetWrap = 0x2311C8, kOffsetFloor = 0x2311D8, kTintDivisor = 0x2313B0;
constexpr uint32_t kLockTexCoords = 16;
constexpr uint32_t kTexCoordBytes = 8, kColourBytes = 4, kAlpha = 3;
// The tint's channel order: alpha first.
constexpr uint32_t kTintChannels[4] = {3, 0, 1, 2};
// The title heap's tags for the base copy (the heap reads none of them).
constexpr uint32_t kAllocTag = 0, kAllocTag2 = 4, kNoSourceText = 0, kNoLine = 0;
}  // namespace

// (model, alpha): byte 3 of every vertex colour.
GUEST_FUNCTION(SetModelVertexAlpha, 0x1617AB) {
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    for (int32_t i = 0; i < load_s32(geometry + kGeoVertexCount); ++i)
        store8(load32(geometry + kGeoColours) + kColourBytes * i + kAlpha, arg32(1) & 0xFF);
    frame_leave();
    ret();
}

// (model): each vertex channel (alpha, red, green, blue) times the first material's channel over
// K, truncated, and 255 for a product past it.
GUEST_FUNCTION(TintModelVertexColours, 0x1617F9) {
    constexpr GuestVa self = gva::TintModelVertexColours;
    frame_enter(8);
    const GuestVa factor = cpu.ebp - 4, value = cpu.ebp - 8;
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    const GuestVa material = load32(load32(geometry + kGeoMaterials));
    for (int32_t i = 0; i < load_s32(geometry + kGeoVertexCount); ++i) {
        for (const uint32_t c : kTintChannels) {
            store32(value, load8(material + kMatColour + c));
            fild32(value);
            fdiv(K(kTintDivisor));
            fstp_f32(factor);
            const GuestVa channel = load32(geometry + kGeoColours) + kColourBytes * i + c;
            store32(value, load8(channel));
            fild32(value);
            fmul(loadf32(factor));
            call(gva::CrtFloatToInt, self);
            store8(channel, static_cast<int32_t>(cpu.eax) < 256 ? cpu.eax & 0xFF : 255);
        }
    }
    frame_leave();
    ret();
}

// (model, mode, slot): a free slot takes a base copy of the model's texture coordinates, the
// mode's speeds and is enabled; a running slot is not restarted. Modes other than 0, 1 and 2
// leave the phase, wave, offsets and speeds as they are. A slot other than 0 and 1 changes nothing.
GUEST_FUNCTION(StartUvScroll, 0x161CD2) {
    constexpr GuestVa self = gva::StartUvScroll;
    frame_enter();
    const uint32_t s = arg32(2);
    if (s >= kSlots || load32(word_of(kBase, s)) != 0) {
        frame_leave();
        return ret();
    }
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    const uint32_t vertices = load32(geometry + kGeoVertexCount);
    store32(word_of(kBase, s), call_cdecl(*this, gva::TitleAlloc, self,
                                          {kAllocTag, kTexCoordBytes * vertices, kAllocTag2, kNoSourceText,
                                           kNoSourceText, kNoLine}));
    const GuestVa base = load32(word_of(kBase, s));
    if (base == 0) {
        store32(word_of(kEnabled, s), 0);
        frame_leave();
        return ret();
    }
    for (int32_t i = 0; i < load_s32(geometry + kGeoVertexCount); ++i) {
        const GuestVa uv = load32(geometry + kGeoTexCoords) + kTexCoordBytes * i;
        store32(base + kTexCoordBytes * i, load32(uv));
        store32(base + kTexCoordBytes * i + 4, load32(uv + 4));
    }
    const auto set_speeds = [&](uint32_t speed_u, uint32_t speed_v) {
        store32(word_of(kPhase, s), kFloatZero);
        store32(word_of(kPhaseSpeed, s), kFloatZero);
        store32(word_of(kWave, s), kFloatZero);
        store32(pair_of(kOffset, s), kFloatZero);
        store32(pair_of(kOffset, s) + 4, kFloatZero);
        store32(pair_of(kOffsetSpeed, s), speed_u);
        store32(pair_of(kOffsetSpeed, s) + 4, speed_v);
    };
    switch (arg32(1)) {
    case 0: set_speeds(kMode0SpeedU, kFloatZero); break;
    case 2: set_speeds(kFloatZero, kMode2SpeedV); break;
    case 1: set_speeds(kFloatZero, kMode1SpeedV); break;
    default: break;
    }
    store32(word_of(kEnabled, s), 1);
    frame_leave();
    ret();
}

// (model, slot): the phase and its wave, the offsets (each wrapped once into [Z, W)), then every
// vertex's texture coordinates from the base copy under texture-coordinate lock: u = base u +
// offset u, v = (base v + offset v) + wave.
GUEST_FUNCTION(UpdateUvScroll, 0x161A90) {
    constexpr GuestVa self = gva::UpdateUvScroll;
    frame_enter();
    const uint32_t s = arg32(1);
    if (s >= kSlots || load32(word_of(kEnabled, s)) == 0 || load32(word_of(kBase, s)) == 0) {
        frame_leave();
        return ret();
    }
    const GuestVa phase = word_of(kPhase, s);
    fld_f32(phase);
    fadd(loadf32(word_of(kPhaseSpeed, s)));
    fstp_f32(phase);
    fld_f32(phase);
    if (fcomp(K(kPhaseWrap)) & kAbove) {
        fld_f32(phase);
        fsub(K(kPhaseWrap));
        fstp_f32(phase);
    }
    fld_f32(phase);
    cpu.esp -= 8;
    fstp_f64(cpu.esp);
    call(gva::CrtCos, self);
    pop_args(8);
    fstp_f32(word_of(kWave, s));
    for (uint32_t i = 0; i < 8; i += 4) {
        const GuestVa offset = pair_of(kOffset, s) + i;
        fld_f32(offset);
        fadd(loadf32(pair_of(kOffsetSpeed, s) + i));
        fstp_f32(offset);
        fld_f32(offset);
        if (fcomp(K(kOffsetWrap)) & (kAbove | kEqual)) {
            fld_f32(offset);
            fsub(K(kOffsetWrap));
            fstp_f32(offset);
        } else {
            fld_f32(offset);
            if (fcomp(K(kOffsetFloor)) & kBelow) {
                fld_f32(offset);
                fadd(K(kOffsetWrap));
                fstp_f32(offset);
            }
        }
    }
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    call_cdecl(*this, gva::EngGeometryLock, self, {geometry, kLockTexCoords});
    for (int32_t j = 0; j < load_s32(geometry + kGeoVertexCount); ++j) {
        const GuestVa base = load32(word_of(kBase, s)) + kTexCoordBytes * j;
        const GuestVa uv = load32(geometry + kGeoTexCoords) + kTexCoordBytes * j;
        fld_f32(base);
        fadd(loadf32(pair_of(kOffset, s)));
        fstp_f32(uv);
        fld_f32(base + 4);
        fadd(loadf32(pair_of(kOffset, s) + 4));
        fstp_f32(uv + 4);
        fld_f32(uv + 4);
        fadd(loadf32(word_of(kWave, s)));
        fstp_f32(uv + 4);
    }
    call_cdecl(*this, gva::EngGeometryUnlock, self, {geometry});
    frame_leave();
    ret();
}

// Both slots' base copies handed back; the enabled words stay as they are.
GUEST_FUNCTION(ReleaseUvScrolls, 0x161ED0) {
    for (uint32_t s = 0; s < kSlots; ++s) {
        if (load32(word_of(kBase, s)) != 0) {
            call_cdecl(*this, gva::TitleFree, gva::ReleaseUvScrolls, {load32(word_of(kBase, s))});
            store32(word_of(kBase, s), 0);
        }
    }
    ret();
}
