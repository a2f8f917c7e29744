// The material extension's copy: the destination gets the source's effect type and, slot by
// slot, its textures (shared, each with a reference of its own), nodes, values and words. The
// offset layer's reciprocal width and extra stream stay the destination's own.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"

namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

// Locals below ebp: a float read off st(0), the two blend codes.
constexpr uint32_t kLocalValue = 4, kLocalSource = 8, kLocalDest = 12, kLocals = 12;

uint32_t get_float_bits(Routine& rt, GuestVa getter, GuestVa material, GuestVa self) {
    call_args(rt, getter, self, material);
    rt.fstp_f32(cpu.ebp - kLocalValue);
    return load32(cpu.ebp - kLocalValue);
}

// The destination slot's texture word takes the source's texture with a reference of its own;
// what it held before is released (after the new reference is taken, so a shared texture
// survives).
void share_texture(Routine& rt, GuestVa to, GuestVa from, GuestVa self) {
    const GuestVa texture = load32(from);
    if (texture != 0) store32(texture + kTexRefCount, load32(texture + kTexRefCount) + 1);
    if (load32(to) != 0) call_args(rt, gva::EngTextureDestroy, self, load32(to));
    store32(to, texture);
}

void copy_kind1(Routine& rt, GuestVa dst, GuestVa src, GuestVa dst_slot, GuestVa src_slot, GuestVa self) {
    const uint32_t node = call_args(rt, gva::EngEffectGetKind1Node, self, src);
    const uint32_t value = get_float_bits(rt, gva::EngEffectGetKind1Value, src, self);
    call_args(rt, gva::EngEffectSetKind1Node, self, dst, node);
    call_args(rt, gva::EngEffectSetKind1Value, self, dst, value);
    share_texture(rt, dst_slot + kK1Masked, src_slot + kK1Masked, self);
    share_texture(rt, dst_slot + kK1Mask, src_slot + kK1Mask, self);
}

void copy_kind2(Routine& rt, GuestVa dst, GuestVa src, GuestVa self) {
    const uint32_t texture = call_args(rt, gva::EngEffectGetKind2Texture, self, src);
    const uint32_t node = call_args(rt, gva::EngEffectGetKind2Node, self, src);
    const uint32_t value = get_float_bits(rt, gva::EngEffectGetKind2Value, src, self);
    const uint32_t word = call_args(rt, gva::EngEffectGetKind2Word12, self, src);
    if (texture != 0) call_args(rt, gva::EngEffectSetKind2Texture, self, dst, texture);
    call_args(rt, gva::EngEffectSetKind2Node, self, dst, node);
    call_args(rt, gva::EngEffectSetKind2Word12, self, dst, word);
    call_args(rt, gva::EngEffectSetKind2Value, self, dst, value);
}

void copy_kind4(Routine& rt, GuestVa dst, GuestVa src, GuestVa self) {
    const uint32_t texture = call_args(rt, gva::EngEffectGetType4Word, self, src);
    call_args(rt, gva::EngEffectGetKind4Words, self, src, cpu.ebp - kLocalSource, cpu.ebp - kLocalDest);
    if (texture != 0) call_args(rt, gva::EngEffectSetKind4Texture, self, dst, texture);
    call_args(rt, gva::EngEffectSetKind4Words, self, dst, load32(cpu.ebp - kLocalSource), load32(cpu.ebp - kLocalDest));
}
}  // namespace
}  // namespace guest

// (destination, source, offset, size) -> destination, or 0 when the source has no record or the
// destination can get none.
GUEST_FUNCTION(EngEffectMaterialExtCopy, 0x197981) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectMaterialExtCopy;
    frame_enter(kLocals);
    const GuestVa dst = arg32(0), src = arg32(1);
    const GuestVa src_record = load32(src + load32(kMaterialExt));
    GuestVa dst_record = 0;
    if (src_record == 0 || (dst_record = call_args(*this, gva::EngEffectGetRecord, self, dst)) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    call_args(*this, gva::EngEffectSetType, self, dst, load32(src_record + kType));
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const GuestVa src_slot = src_record + kSlotSize * i, dst_slot = dst_record + kSlotSize * i;
        switch (load32(src_slot + kKind)) {
            case 1:
                copy_kind1(*this, dst, src, dst_slot, src_slot, self);
                break;
            case 2:
                copy_kind2(*this, dst, src, self);
                break;
            case 4:
                copy_kind4(*this, dst, src, self);
                break;
            default: break;
        }
    }
    cpu.eax = dst;
    frame_leave();
    ret();
}
