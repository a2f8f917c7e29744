// The effect module's extension blocks in engine streams, and the texture references they hold.
//
// Texture reference: i32 present (0 or 1), then, when present, the texture's chunk (type 6) as
// the texture writer writes it. Material block, only for a record of a non-zero type: i32 type,
// then per slot the i32 kind and its fields: kind 1 the value (as the API gives it), the masked
// and the mask texture references; kind 2 the intensity, the word, the texture reference; kind 4
// the two blend codes, the texture reference. Model and sector blocks: the u32 flag word.
//
// A reader keeps to its block: a field that would run past the block's length refuses the block,
// and what a reader leaves of it is skipped, so a damaged block cannot shift the chunks behind.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/world/world_names.h"

namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

constexpr uint32_t kTextureChunk = 6, kChunkHeader = 12, kWord = 4;
// Locals below ebp of the stream routines: one word of data, the chunk length, two textures.
constexpr uint32_t kLocalWord = 4, kLocalLength = 8, kLocalMasked = 12, kLocalMask = 16, kLocals = 16;

GuestVa local(uint32_t below) { return cpu.ebp - below; }

bool write_word(Routine& rt, GuestVa stream, uint32_t value, GuestVa self) {
    store32(local(kLocalWord), value);
    return call_args(rt, gva::EngStreamWrite, self, stream, local(kLocalWord), kWord) != 0;
}

bool write_ref(Routine& rt, GuestVa stream, GuestVa texture, GuestVa self) {
    return call_args(rt, gva::EngTexRefStreamWrite, self, stream, texture) != 0;
}

uint32_t ref_size(Routine& rt, GuestVa texture, GuestVa self) {
    return call_args(rt, gva::EngTexRefStreamSize, self, texture);
}

void release(Routine& rt, GuestVa texture, GuestVa self) {
    if (texture != 0) call_args(rt, gva::EngTextureDestroy, self, texture);
}

// What a reader has left of its block.
struct Block {
    Routine& rt;
    GuestVa stream;
    uint32_t left;
    GuestVa self;

    // A word of the block, or false when the block or the stream has no more.
    bool word(uint32_t& out) {
        if (left < kWord) return false;
        if (call_args(rt, gva::EngStreamRead, self, stream, local(kLocalWord), kWord) != kWord) return false;
        left -= kWord;
        out = load32(local(kLocalWord));
        return true;
    }
    // A texture reference into the local word (0 when empty or not found by name); false when
    // the reference cannot be read or runs past the block.
    bool ref(uint32_t local_word) {
        store32(local(local_word), 0);
        if (left < kWord) return false;
        const uint32_t bytes = call_args(rt, gva::EngTexRefStreamRead, self, stream, local(local_word));
        if (bytes == 0) return false;
        if (bytes > left) {
            release(rt, load32(local(local_word)), self);
            store32(local(local_word), 0);
            return false;
        }
        left -= bytes;
        return true;
    }
    // The rest of the block skipped: the stream, or 0.
    uint32_t finish() {
        if (left != 0 && call_args(rt, gva::EngStreamSkip, self, stream, left) == 0) return 0;
        return stream;
    }
};

void leave_with(uint32_t result) {
    cpu.eax = result;
    frame_leave();
    ret();
}

// The slot's texture word holds the texture the read gave (its reference kept); a texture the
// word held before is released.
void keep_read(Routine& rt, GuestVa word, GuestVa texture, GuestVa self) {
    release(rt, load32(word), self);
    store32(word, texture);
}

// One slot of a material block; false refuses the block. A slot's kind must be the one the
// type laid out.
bool read_slot(Routine& rt, Block& block, GuestVa material, GuestVa slot) {
    const GuestVa self = block.self;
    uint32_t kind = 0, a = 0, b = 0;
    if (!block.word(kind) || kind != load32(slot + kKind)) return false;
    switch (kind) {
        case 1: {
            if (!block.word(a)) return false;
            const bool read = block.ref(kLocalMasked) && block.ref(kLocalMask);
            const GuestVa masked = load32(local(kLocalMasked)), mask = load32(local(kLocalMask));
            if (!read) {
                release(rt, masked, self);
                release(rt, mask, self);
                return false;
            }
            if (masked == 0 && mask != 0) {
                call_args(rt, gva::EngEffectSetKind1Texture, self, material, mask);
                release(rt, mask, self);
            } else {
                keep_read(rt, slot + kK1Masked, masked, self);
                keep_read(rt, slot + kK1Mask, mask, self);
                if (masked != 0) {
                    rt.fld_f32(kOne);
                    rt.fdiv(static_cast<double>(load_s32(load32(masked + kTexSurface) + kSurfWidth)));
                    rt.fstp_f32(slot + kK1InvWidth);
                }
            }
            call_args(rt, gva::EngEffectSetKind1Value, self, material, a);
            return true;
        }
        case 2: {
            if (!block.word(a) || !block.word(b) || !block.ref(kLocalMasked)) return false;
            if (const GuestVa texture = load32(local(kLocalMasked)); texture != 0)
                keep_read(rt, slot + kK2Texture, texture, self);
            call_args(rt, gva::EngEffectSetKind2Value, self, material, a);
            call_args(rt, gva::EngEffectSetKind2Word12, self, material, b);
            return true;
        }
        case 4: {
            if (!block.word(a) || !block.word(b) || !block.ref(kLocalMasked)) return false;
            if (const GuestVa texture = load32(local(kLocalMasked)); texture != 0) {
                call_args(rt, gva::EngEffectSetKind4Texture, self, material, texture);
                release(rt, texture, self);
            }
            call_args(rt, gva::EngEffectSetKind4Words, self, material, a, b);
            return true;
        }
        default: return true;
    }
}

// (stream, length, object, offset, size) -> stream, or 0: the flag word; a set flag switches
// the object to the module's pipeline.
void read_flag(Routine& rt, GuestVa enable, GuestVa self) {
    frame_enter(kLocals);
    Block block{rt, arg32(0), arg32(1), self};
    uint32_t flag = 0;
    if (static_cast<int32_t>(block.left) < 0 || !block.word(flag)) return leave_with(0);
    if (flag != 0) call_args(rt, enable, self, arg32(2));
    leave_with(block.finish());
}

// (stream, length, object, offset, size) -> stream, or 0 when the write fails.
void write_flag(Routine& rt, GuestVa self) {
    frame_enter(kLocals);
    leave_with(write_word(rt, arg32(0), load32(arg32(2) + arg32(3)), self) ? arg32(0) : 0);
}
}  // namespace
}  // namespace guest

// (stream, texture or 0) -> the bytes written, or 0 when a write fails.
GUEST_FUNCTION(EngTexRefStreamWrite, 0x197130) {
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngTexRefStreamWrite;
    frame_enter(guest::kLocals);
    const GuestVa stream = arg32(0), texture = arg32(1);
    if (!write_word(*this, stream, texture != 0 ? 1 : 0, self)) return leave_with(0);
    if (texture == 0) return leave_with(guest::kWord);
    const uint32_t size = call_args(*this, gva::EngTextureStreamGetSize, self, texture) + guest::kChunkHeader;
    if (call_args(*this, gva::EngTextureStreamWrite, self, texture, stream) == 0) return leave_with(0);
    leave_with(guest::kWord + size);
}

// (stream, out texture) -> the bytes read, or 0 when the present word cannot be read or a
// present texture has no chunk. The out word gets the texture read (0 when none of its name is
// found); an empty reference leaves it as it was.
GUEST_FUNCTION(EngTexRefStreamRead, 0x1971A8) {
    using guest::pipe_steps::call_args;
    using guest::local;
    constexpr GuestVa self = gva::EngTexRefStreamRead;
    frame_enter(guest::kLocals);
    const GuestVa stream = arg32(0);
    if (call_args(*this, gva::EngStreamRead, self, stream, local(guest::kLocalWord), guest::kWord) != guest::kWord)
        return leave_with(0);
    if (load32(local(guest::kLocalWord)) == 0) return leave_with(guest::kWord);
    if (call_args(*this, gva::EngStreamFindChunk, self, stream, guest::kTextureChunk, local(guest::kLocalLength), 0) ==
        0)
        return leave_with(0);
    store32(arg32(1), call_args(*this, gva::EngTextureStreamRead, self, stream));
    leave_with(guest::kWord + guest::kChunkHeader + load32(local(guest::kLocalLength)));
}

GUEST_FUNCTION(EngTexRefStreamSize, 0x19721C) {
    const GuestVa texture = stack_arg32(0);
    uint32_t size = guest::kWord;
    if (texture != 0)
        size += guest::pipe_steps::call_args(*this, gva::EngTextureStreamGetSize, gva::EngTexRefStreamSize, texture) +
                guest::kChunkHeader;
    cpu.eax = size;
    ret();
}

// (stream, length, material, offset, size) -> stream, or 0 when a write fails.
GUEST_FUNCTION(EngEffectMaterialStreamWrite, 0x197C42) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectMaterialStreamWrite;
    frame_enter(guest::kLocals);
    const GuestVa stream = arg32(0);
    const GuestVa record = load32(arg32(2) + load32(kMaterialExt));
    const uint32_t type = record != 0 ? load32(record + kType) : 0;
    if (!write_word(*this, stream, type, self) || type == 0) return leave_with(0);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const GuestVa slot = record + kSlotSize * i;
        const uint32_t kind = load32(slot + kKind);
        bool ok = write_word(*this, stream, kind, self);
        switch (kind) {
            case 1:
                fld_f32(slot + kK1Value);
                fchs();
                fstp_f32(guest::local(guest::kLocalLength));
                ok = ok && write_word(*this, stream, load32(guest::local(guest::kLocalLength)), self) &&
                     write_ref(*this, stream, load32(slot + kK1Masked), self) &&
                     write_ref(*this, stream, load32(slot + kK1Mask), self);
                break;
            case 2:
                ok = ok && write_word(*this, stream, load32(slot + kK2Value), self) &&
                     write_word(*this, stream, load32(slot + kK2Word), self) &&
                     write_ref(*this, stream, load32(slot + kK2Texture), self);
                break;
            case 4:
                ok = ok && write_word(*this, stream, load32(slot + kK4Source), self) &&
                     write_word(*this, stream, load32(slot + kK4Dest), self) &&
                     write_ref(*this, stream, load32(slot + kK4Texture), self);
                break;
            default: break;
        }
        if (!ok) return leave_with(0);
    }
    leave_with(stream);
}

// (stream, length, material, offset, size) -> stream, or 0 when the block is short, damaged or
// has type 0; what was set up before stays on the material.
GUEST_FUNCTION(EngEffectMaterialStreamRead, 0x197EDA) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectMaterialStreamRead;
    frame_enter(guest::kLocals);
    const GuestVa material = arg32(2);
    guest::Block block{*this, arg32(0), arg32(1), self};
    uint32_t type = 0;
    const GuestVa record = call_args(*this, gva::EngEffectGetRecord, self, material);
    if (record == 0 || static_cast<int32_t>(block.left) < 0 || !block.word(type)) return leave_with(0);
    call_args(*this, gva::EngEffectSetType, self, material, type);
    if (load32(record + kType) == 0) return leave_with(0);
    for (uint32_t i = 0; i < kSlotCount; ++i)
        if (!read_slot(*this, block, material, record + kSlotSize * i)) return leave_with(0);
    leave_with(block.finish());
}

// (material, offset, size) -> the block's length, 0 for no block.
GUEST_FUNCTION(EngEffectMaterialStreamSize, 0x1982B3) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectMaterialStreamSize;
    const GuestVa record = load32(stack_arg32(0) + load32(kMaterialExt));
    uint32_t size = 0;
    if (record != 0 && load32(record + kType) != 0) {
        size = guest::kWord;
        for (uint32_t i = 0; i < kSlotCount; ++i) {
            const GuestVa slot = record + kSlotSize * i;
            size += guest::kWord;
            switch (load32(slot + kKind)) {
                case 1:
                    size += guest::kWord + ref_size(*this, load32(slot + kK1Masked), self) +
                            ref_size(*this, load32(slot + kK1Mask), self);
                    break;
                case 2:
                    size += 2 * guest::kWord + ref_size(*this, load32(slot + kK2Texture), self);
                    break;
                case 4:
                    size += 2 * guest::kWord + ref_size(*this, load32(slot + kK4Texture), self);
                    break;
                default: break;
            }
        }
    }
    cpu.eax = size;
    ret();
}

GUEST_FUNCTION(EngEffectModelStreamWrite, 0x19847C) { guest::write_flag(*this, gva::EngEffectModelStreamWrite); }
GUEST_FUNCTION(EngEffectModelStreamRead, 0x1984CE) {
    guest::read_flag(*this, gva::EngEffectModelEnable, gva::EngEffectModelStreamRead);
}
GUEST_FUNCTION(EngEffectSectorStreamWrite, 0x1985CA) { guest::write_flag(*this, gva::EngEffectSectorStreamWrite); }
GUEST_FUNCTION(EngEffectSectorStreamRead, 0x19861C) {
    guest::read_flag(*this, gva::EngEffectSectorEnable, gva::EngEffectSectorStreamRead);
}

GUEST_FUNCTION(EngEffectFlagStreamSize, 0x198536, 0x198684) {
    cpu.eax = guest::kWord;
    ret();
}
