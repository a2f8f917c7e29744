// The material effect API: the effect type, which lays out the record's two slots, and the
// textures, nodes and values of each slot kind; the material extension's copy is made of them.
// A slot routine finds the first slot of its kind; on a material without one it changes
// nothing and answers 0 (a float getter answers 0.0).
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"

namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

GuestVa find_slot(Routine& rt, GuestVa material, uint32_t kind, GuestVa self) {
    return call_args(rt, gva::EngEffectFindSlot, self, material, kind);
}

void add_reference(GuestVa texture) { store32(texture + kTexRefCount, load32(texture + kTexRefCount) + 1); }

void release_word(Routine& rt, GuestVa word, GuestVa self) {
    if (load32(word) == 0) return;
    call_args(rt, gva::EngTextureDestroy, self, load32(word));
    store32(word, 0);
}

// (material, texture or 0): the slot's texture word holds the texture with its own reference;
// the new reference is taken first, so setting the texture already held keeps its count.
void set_texture(Routine& rt, uint32_t kind, uint32_t word, GuestVa self) {
    const GuestVa material = stack_arg32(0), texture = stack_arg32(1);
    const GuestVa slot = find_slot(rt, material, kind, self);
    if (slot == 0) return cpu.eax = 0, ret();
    if (texture != 0) add_reference(texture);
    release_word(rt, slot + word, self);
    store32(slot + word, texture);
    cpu.eax = material;
    ret();
}

// (material, word): slot word = the argument as it is.
void set_word(Routine& rt, uint32_t kind, uint32_t word, GuestVa self) {
    const GuestVa material = stack_arg32(0);
    const GuestVa slot = find_slot(rt, material, kind, self);
    if (slot == 0) return cpu.eax = 0, ret();
    store32(slot + word, stack_arg32(1));
    cpu.eax = material;
    ret();
}

// (material) -> the slot's word.
void get_word(Routine& rt, uint32_t kind, uint32_t word, GuestVa self) {
    const GuestVa slot = find_slot(rt, stack_arg32(0), kind, self);
    cpu.eax = slot != 0 ? load32(slot + word) : 0;
    ret();
}

// (material) -> the slot's float on st(0), negated where the slot keeps it negated.
void get_value(Routine& rt, uint32_t kind, uint32_t word, bool negated, GuestVa self) {
    const GuestVa slot = find_slot(rt, stack_arg32(0), kind, self);
    cpu.eax = slot;
    if (slot == 0) {
        rt.fldz();
        return ret();
    }
    rt.fld_f32(slot + word);
    if (negated) rt.fchs();
    ret();
}

// Calls the setters in turn, each with the material first; 0 at the first that answers 0.
template <typename... Calls>
uint32_t in_turn(GuestVa self, Calls... calls) {
    uint32_t result = 1;
    ((result = result != 0 ? calls(self) : 0), ...);
    return result;
}
}  // namespace
}  // namespace guest

// (material, type) -> material, or 0 without a record. A new type clears the record; type 4
// always puts the blend codes back to their defaults.
GUEST_FUNCTION(EngEffectSetType, 0x198749) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectSetType;
    const GuestVa material = stack_arg32(0);
    const uint32_t type = stack_arg32(1);
    const GuestVa record = call_args(*this, gva::EngEffectGetRecord, self, material);
    if (record == 0) return cpu.eax = 0, ret();
    const uint32_t current = load32(record + kType);
    if (type == 0 || (current != 0 && current != type)) call_args(*this, gva::EngEffectRecordClear, self, record);
    store32(record + kType, type);
    switch (type) {
        case 1: store32(record + kKind, 1); break;
        case 2: store32(record + kKind, 2); break;
        case 3:
            store32(record + kKind, 1);
            store32(record + kSlotSize + kKind, 2);
            break;
        case 4:
            store32(record + kKind, 4);
            call_args(*this, gva::EngEffectSetKind4Words, self, material, kK4DefaultSource, kK4DefaultDest);
            break;
        default: break;
    }
    cpu.eax = material;
    ret();
}

GUEST_FUNCTION(EngEffectGetObjectWord96, 0x19894F) {
    const GuestVa record = load32(stack_arg32(0) + load32(eng_effect::kMaterialExt));
    cpu.eax = record != 0 ? load32(record + eng_effect::kType) : 0;
    ret();
}

// (material, mask, node, value) -> material, or 0.
GUEST_FUNCTION(EngEffectSetKind1, 0x19885B) {
    using guest::pipe_steps::call_args;
    const GuestVa m = stack_arg32(0);
    const uint32_t mask = stack_arg32(1), node = stack_arg32(2), value = stack_arg32(3);
    cpu.eax = in_turn(
        gva::EngEffectSetKind1, [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind1Texture, s, m, mask); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind1Node, s, m, node); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind1Value, s, m, value); });
    ret();
}

// (material, texture, node, word, value) -> material, or 0.
GUEST_FUNCTION(EngEffectSetKind2, 0x1988AB) {
    using guest::pipe_steps::call_args;
    const GuestVa m = stack_arg32(0);
    const uint32_t texture = stack_arg32(1), node = stack_arg32(2), word = stack_arg32(3), value = stack_arg32(4);
    cpu.eax = in_turn(
        gva::EngEffectSetKind2,
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind2Texture, s, m, texture); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind2Node, s, m, node); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind2Word12, s, m, word); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind2Value, s, m, value); });
    ret();
}

// (material, texture, source code, destination code) -> material, or 0.
GUEST_FUNCTION(EngEffectSetKind4, 0x198913) {
    using guest::pipe_steps::call_args;
    const GuestVa m = stack_arg32(0);
    const uint32_t texture = stack_arg32(1), source = stack_arg32(2), dest = stack_arg32(3);
    cpu.eax = in_turn(
        gva::EngEffectSetKind4,
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind4Texture, s, m, texture); },
        [&](GuestVa s) { return call_args(*this, gva::EngEffectSetKind4Words, s, m, source, dest); });
    ret();
}

// (material, mask or 0) -> material, or 0 when the masked texture cannot be built (the slot
// then holds neither texture). The slot's reciprocal width follows the masked texture, or the
// material's own texture without a mask; with neither it is 0.
GUEST_FUNCTION(EngEffectSetKind1Texture, 0x198975) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectSetKind1Texture;
    const GuestVa material = stack_arg32(0), mask = stack_arg32(1);
    const GuestVa slot = find_slot(*this, material, 1, self);
    if (slot == 0) return cpu.eax = 0, ret();
    release_word(*this, slot + kK1Mask, self);
    if (load32(slot + kK1Masked) != 0) {
        release_word(*this, slot + kK1Masked, self);
        store32(slot + kK1InvWidth, 0);
    }
    GuestVa sized = load32(material + kMatTexture);
    if (mask != 0) {
        const GuestVa masked =
            call_args(*this, gva::EngEffectMaskedTextureEntry, self, load32(material + kMatTexture), mask);
        store32(slot + kK1Masked, masked);
        if (masked == 0) return cpu.eax = 0, ret();
        store32(slot + kK1Mask, mask);
        add_reference(mask);
        if (const GuestVa dictionary = call_args(*this, gva::EngTexDictGetCurrent, self); dictionary != 0)
            call_args(*this, gva::EngTexDictAddTexture, self, dictionary, masked);
        sized = masked;
    }
    if (sized == 0) {
        store32(slot + kK1InvWidth, 0);
    } else {
        fld_f32(kOne);
        fdiv(static_cast<double>(load32(load32(sized + kTexSurface) + kSurfWidth)));
        fstp_f32(slot + kK1InvWidth);
    }
    cpu.eax = material;
    ret();
}

// (material, kind) -> the first slot of that kind, or 0 (also without a record).
GUEST_FUNCTION(EngEffectFindSlot, 0x198AA7, 0x198B66) {
    using namespace eng_effect;
    const GuestVa record = load32(stack_arg32(0) + load32(kMaterialExt));
    const uint32_t kind = stack_arg32(1);
    cpu.eax = 0;
    for (uint32_t i = 0; record != 0 && i < kSlotCount; ++i)
        if (load32(record + kSlotSize * i + kKind) == kind) {
            cpu.eax = record + kSlotSize * i;
            break;
        }
    ret();
}

GUEST_FUNCTION(EngEffectSetKind1Node, 0x198AFC) {
    guest::set_word(*this, 1, eng_effect::kK1Node, gva::EngEffectSetKind1Node);
}

// (material, value) -> material: the slot keeps the value negated for the drawing side.
GUEST_FUNCTION(EngEffectSetKind1Value, 0x198B20) {
    const GuestVa material = stack_arg32(0);
    const GuestVa slot = guest::find_slot(*this, material, 1, gva::EngEffectSetKind1Value);
    if (slot == 0) return cpu.eax = 0, ret();
    fld(stack_argf32(1));
    fchs();
    fstp_f32(slot + eng_effect::kK1Value);
    cpu.eax = material;
    ret();
}

GUEST_FUNCTION(EngEffectGetKind1Texture, 0x198B47) {
    guest::get_word(*this, 1, eng_effect::kK1Masked, gva::EngEffectGetKind1Texture);
}
GUEST_FUNCTION(EngEffectGetKind1MaskTexture, 0x198BBB) {
    guest::get_word(*this, 1, eng_effect::kK1Mask, gva::EngEffectGetKind1MaskTexture);
}
GUEST_FUNCTION(EngEffectGetKind1Node, 0x198BDA) {
    guest::get_word(*this, 1, eng_effect::kK1Node, gva::EngEffectGetKind1Node);
}
GUEST_FUNCTION(EngEffectGetKind1Value, 0x198BF8) {
    guest::get_value(*this, 1, eng_effect::kK1Value, true, gva::EngEffectGetKind1Value);
}

GUEST_FUNCTION(EngEffectSetKind2Texture, 0x198C19) {
    guest::set_texture(*this, 2, eng_effect::kK2Texture, gva::EngEffectSetKind2Texture);
}
GUEST_FUNCTION(EngEffectSetKind2Node, 0x198C6F) {
    guest::set_word(*this, 2, eng_effect::kK2Node, gva::EngEffectSetKind2Node);
}
GUEST_FUNCTION(EngEffectSetKind2Word12, 0x198C93) {
    guest::set_word(*this, 2, eng_effect::kK2Word, gva::EngEffectSetKind2Word12);
}
// The intensity is stored as the 32-bit float it was passed as.
GUEST_FUNCTION(EngEffectSetKind2Value, 0x198CB8) {
    guest::set_word(*this, 2, eng_effect::kK2Value, gva::EngEffectSetKind2Value);
}
GUEST_FUNCTION(EngEffectGetKind2Texture, 0x198CDD) {
    guest::get_word(*this, 2, eng_effect::kK2Texture, gva::EngEffectGetKind2Texture);
}
GUEST_FUNCTION(EngEffectGetKind2Node, 0x198CFC) {
    guest::get_word(*this, 2, eng_effect::kK2Node, gva::EngEffectGetKind2Node);
}
GUEST_FUNCTION(EngEffectGetKind2Word12, 0x198D1A) {
    guest::get_word(*this, 2, eng_effect::kK2Word, gva::EngEffectGetKind2Word12);
}
GUEST_FUNCTION(EngEffectGetKind2Value, 0x198D39) {
    guest::get_value(*this, 2, eng_effect::kK2Value, false, gva::EngEffectGetKind2Value);
}

GUEST_FUNCTION(EngEffectSetKind4Texture, 0x198D58) {
    guest::set_texture(*this, 4, eng_effect::kK4Texture, gva::EngEffectSetKind4Texture);
}

// (material, source code, destination code) -> material.
GUEST_FUNCTION(EngEffectSetKind4Words, 0x198DC6) {
    const GuestVa material = stack_arg32(0);
    const GuestVa slot = guest::find_slot(*this, material, 4, gva::EngEffectSetKind4Words);
    if (slot == 0) return cpu.eax = 0, ret();
    store32(slot + eng_effect::kK4Source, stack_arg32(1));
    store32(slot + eng_effect::kK4Dest, stack_arg32(2));
    cpu.eax = material;
    ret();
}

GUEST_FUNCTION(EngEffectGetType4Word, 0x198E10) {
    guest::get_word(*this, 4, eng_effect::kK4Texture, gva::EngEffectGetType4Word);
}

// (material, out source code, out destination code) -> material.
GUEST_FUNCTION(EngEffectGetKind4Words, 0x198E2E) {
    const GuestVa material = stack_arg32(0);
    const GuestVa slot = guest::find_slot(*this, material, 4, gva::EngEffectGetKind4Words);
    if (slot == 0) return cpu.eax = 0, ret();
    store32(stack_arg32(1), load32(slot + eng_effect::kK4Source));
    store32(stack_arg32(2), load32(slot + eng_effect::kK4Dest));
    cpu.eax = material;
    ret();
}
