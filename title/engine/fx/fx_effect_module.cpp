// The effect module's frame: its attach (the module, its three extensions and their streams),
// the nesting open and close that build and release the record freelist and the pipelines, the
// records of materials, and the flag words that switch models and world sectors to the module's
// pipelines.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/core/pipeline/pipeline_steps.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/world/world_names.h"
#include "title/engine/world/world_tree_names.h"


namespace guest {
namespace {
using namespace eng_effect;
using pipe_steps::call_args;

constexpr uint32_t kRecordsPerBlock = 50, kRecordAlignment = 16;

bool refused(uint32_t result) { return static_cast<int32_t>(result) < 0; }

void release_texture(Routine& rt, GuestVa word, GuestVa self) {
    if (load32(word) != 0) call_args(rt, gva::EngTextureDestroy, self, load32(word));
}

// The object's flag word at the extension offset the static holds.
GuestVa flag_word(GuestVa object, GuestVa offset_static) { return object + load32(offset_static); }

// (object): switches it to the module's pipeline of its kind, once.
void enable(Routine& rt, GuestVa offset_static, GuestVa set_pipeline, GuestVa self) {
    const GuestVa object = stack_arg32(0);
    if (load32(flag_word(object, offset_static)) == 0) {
        call_args(rt, set_pipeline, self, object);
        store32(flag_word(object, offset_static), 1);
    }
    cpu.eax = object;
    ret();
}

// (destination, source, offset, size): an enabled source enables the destination.
void copy_flag(Routine& rt, GuestVa enable_routine, GuestVa self) {
    const GuestVa destination = stack_arg32(0);
    if (load32(stack_arg32(1) + stack_arg32(2)) != 0) call_args(rt, enable_routine, self, destination);
    cpu.eax = destination;
    ret();
}

// (object, offset, size): flag = 0.
void clear_flag() {
    store32(stack_arg32(0) + stack_arg32(1), 0);
    cpu.eax = stack_arg32(0);
    ret();
}

void return_flag(GuestVa offset_static) {
    cpu.eax = load32(flag_word(stack_arg32(0), offset_static));
    ret();
}
}  // namespace
}  // namespace guest

// () -> 1, or 0 at the first registration refused (what was registered before stays).
GUEST_FUNCTION(EngEffectModuleAttach, 0x197636) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectModuleAttach;
    if (refused(call_args(*this, gva::EngRegisterModule, self, 0, kModuleId, gva::EngEffectModuleOpen,
                          gva::EngEffectModuleClose)))
        return cpu.eax = 0, ret();
    store32(kMaterialExt,
            call_args(*this, gva::EngMaterialRegisterExtension, self, 4, kModuleId, gva::EngEffectMaterialExtInit,
                      gva::EngEffectMaterialExtDestroy, gva::EngEffectMaterialExtCopy));
    if (refused(load32(kMaterialExt))) return cpu.eax = 0, ret();
    if (refused(call_args(*this, gva::EngMaterialRegisterExtStream, self, kModuleId, gva::EngEffectMaterialStreamRead,
                          gva::EngEffectMaterialStreamWrite, gva::EngEffectMaterialStreamSize)))
        return cpu.eax = 0, ret();
    store32(kModelExt, call_args(*this, gva::EngModelRegisterExtension, self, 4, kModuleId, gva::EngEffectModelExtClear,
                                 gva::EngEffectModelExtClearB, gva::EngEffectModelExtCopy));
    if (refused(load32(kModelExt))) return cpu.eax = 0, ret();
    if (refused(call_args(*this, gva::EngModelRegisterExtStream, self, kModuleId, gva::EngEffectModelStreamRead,
                          gva::EngEffectModelStreamWrite, gva::EngEffectFlagStreamSize)))
        return cpu.eax = 0, ret();
    store32(kSectorExt,
            call_args(*this, gva::EngWorldSectorRegisterExtension, self, 4, kModuleId, gva::EngEffectSectorExtClear,
                      gva::EngEffectSectorExtClearB, gva::EngEffectSectorExtCopy));
    if (refused(load32(kSectorExt))) return cpu.eax = 0, ret();
    if (refused(call_args(*this, gva::EngWorldSectorRegisterExtStream, self, kModuleId, gva::EngEffectSectorStreamRead,
                          gva::EngEffectSectorStreamWrite, gva::EngEffectFlagStreamSizeB)))
        return cpu.eax = 0, ret();
    cpu.eax = call_args(*this, gva::EngFxStateListAttach, self) != 0 ? 1 : 0;
    ret();
}

// (instance, offset, size) -> instance. Only the close that brings the count to 0 releases; a
// close without an open changes nothing (a count below 0 would keep every later open from
// building the freelist).
GUEST_FUNCTION(EngEffectModuleClose, 0x197788) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectModuleClose;
    if (static_cast<int32_t>(load32(kOpenCount)) > 0) {
        store32(kOpenCount, load32(kOpenCount) - 1);
        if (load32(kOpenCount) == 0) {
            guest::pipe_steps::call_args(*this, gva::EngEffectReleasePipelines, self);
            if (load32(kRecordFreeList) != 0)
                guest::pipe_steps::call_args(*this, gva::EngFreeListDestroy, self, load32(kRecordFreeList));
            store32(kRecordFreeList, 0);
        }
    }
    cpu.eax = stack_arg32(0);
    ret();
}

// (instance, offset, size) -> instance, or 0 when the freelist or the pipelines cannot be made.
GUEST_FUNCTION(EngEffectModuleOpen, 0x1977CD) {
    using namespace eng_effect;
    using guest::pipe_steps::call_args;
    constexpr GuestVa self = gva::EngEffectModuleOpen;
    if (load32(kOpenCount) == 0) {
        store32(kRecordFreeList,
                call_args(*this, gva::EngFreeListCreate, self, kRecordSize, kRecordsPerBlock, kRecordAlignment));
        if (load32(kRecordFreeList) == 0) return cpu.eax = 0, ret();
        if (call_args(*this, gva::EngEffectCreatePipelines, self) == 0) return cpu.eax = 0, ret();
    }
    store32(kOpenCount, load32(kOpenCount) + 1);
    cpu.eax = stack_arg32(0);
    ret();
}

GUEST_FUNCTION(EngEffectMaterialExtInit, 0x197828) {
    store32(stack_arg32(0) + stack_arg32(1), 0);
    cpu.eax = stack_arg32(0);
    ret();
}

// (material, offset, size) -> material: its record cleared and returned to the freelist.
GUEST_FUNCTION(EngEffectMaterialExtDestroy, 0x19783F) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectMaterialExtDestroy;
    const GuestVa material = stack_arg32(0);
    const GuestVa record = load32(material + load32(kMaterialExt));
    if (record != 0) {
        guest::pipe_steps::call_args(*this, gva::EngEffectRecordClear, self, record);
        guest::eng_steps::call_slot2(*this, eng::kReturnHook, load32(kRecordFreeList), record, self);
        store32(material + load32(kMaterialExt), 0);
    }
    cpu.eax = material;
    ret();
}

// (record) -> record: every texture its slots hold released, the extra stream's buffer of an
// offset layer released too, then all 112 bytes zeroed.
GUEST_FUNCTION(EngEffectRecordClear, 0x19788D) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectRecordClear;
    const GuestVa record = stack_arg32(0);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const GuestVa slot = record + kSlotSize * i;
        switch (load32(slot + kKind)) {
            case 1:
                release_texture(*this, slot + kK1Masked, self);
                release_texture(*this, slot + kK1Mask, self);
                if (load32(slot + kK1Buffer) != 0) {
                    push32(load32(slot + kK1Buffer));
                    call(gva::GfxResourceRelease, self);
                }
                break;
            case 2:
                release_texture(*this, slot + kK2Texture, self);
                break;
            case 4:
                release_texture(*this, slot + kK4Texture, self);
                break;
            default: break;
        }
    }
    for (uint32_t off = 0; off < kRecordSize; off += 4) store32(record + off, 0);
    cpu.eax = record;
    ret();
}

// (material) -> its record, taken from the freelist and zeroed when it had none; 0 when the
// freelist has no entry.
GUEST_FUNCTION(EngEffectGetRecord, 0x197BE8) {
    using namespace eng_effect;
    constexpr GuestVa self = gva::EngEffectGetRecord;
    const GuestVa material = stack_arg32(0);
    GuestVa record = load32(material + load32(kMaterialExt));
    if (record == 0) {
        record = guest::eng_steps::call_slot1(*this, eng::kTakeHook, load32(kRecordFreeList), self);
        if (record != 0) {
            guest::pipe_steps::call_args(*this, gva::CrtMemset, self, record, 0, kRecordSize);
            store32(material + load32(kMaterialExt), record);
        }
    }
    cpu.eax = record;
    ret();
}

GUEST_FUNCTION(EngEffectModelExtClear, 0x198403, 0x198423) { guest::clear_flag(); }

GUEST_FUNCTION(EngEffectModelExtCopy, 0x198443) {
    guest::copy_flag(*this, gva::EngEffectModelEnable, gva::EngEffectModelExtCopy);
}

GUEST_FUNCTION(EngEffectSectorExtClear, 0x198551, 0x198571) { guest::clear_flag(); }

GUEST_FUNCTION(EngEffectSectorExtCopy, 0x198591) {
    guest::copy_flag(*this, gva::EngEffectSectorEnable, gva::EngEffectSectorExtCopy);
}

GUEST_FUNCTION(EngEffectModelEnable, 0x19869F) {
    guest::enable(*this, eng_effect::kModelExt, gva::EngEffectSetModelPipeline, gva::EngEffectModelEnable);
}

GUEST_FUNCTION(EngEffectModelIsEnabled, 0x1986DB) { guest::return_flag(eng_effect::kModelExt); }

GUEST_FUNCTION(EngEffectSectorEnable, 0x1986F4) {
    guest::enable(*this, eng_effect::kSectorExt, gva::EngEffectSetSectorPipeline, gva::EngEffectSectorEnable);
}

GUEST_FUNCTION(EngEffectSectorIsEnabled, 0x198730) { guest::return_flag(eng_effect::kSectorExt); }
