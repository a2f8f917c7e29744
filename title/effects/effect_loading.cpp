// Effect groups made from effect files and from the title's static descriptors, and torn down
// again. An effect file's data block (its kinds and their command programs) is read once per file
// name and shared by reference count; every group loaded from it gets an EffectDef of its own
// with a kind table over the block. Both kinds of group take their texture from the engine's
// texture dictionary, read with mip levels, and go into their effect list.
//
// The title trusts its effect files. The loader here refuses what would make it read or write
// outside what it has: a missing stream, a short read, a refused allocation, a name longer than
// the def's name field, and a block whose entry offsets, programs' command tables or first
// command's operands (the EffectParams and the point list they may carry) leave the block. A
// refused load gives the group back and keeps nothing. The byte count of every block read is
// kept on the host side (effect_data_bounds.h) until the block is freed.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_data_bounds.h"
#include "title/effects/effects_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"

// Routines of families above this one: named here rather than by including their headers.
GUEST_EXTERN(TitleAlloc, 0x073D96)  // (tag, size, tag2) -> block or 0
GUEST_EXTERN(TitleFree, 0x073E11)   // (block)

using namespace effects;

namespace {
constexpr uint32_t kStreamFile = 2, kStreamRead = 1;
// The words 231, 1030 and 1034 and the two image addresses beside them are the allocator's
// unused arguments (a source file and line of the title's build).
constexpr GuestVa kDataFile = 0x2642AC, kDataWhere = 0x264280, kDefFile = 0x2642E8, kDefWhere = 0x2642BC,
                  kKindsFile = 0x264324, kKindsWhere = 0x2642F8;
constexpr uint32_t kDataLine = 231, kDefLine = 1030, kKindsLine = 1034;

// Whether the block's entries, their programs' command tables (and the opcode word of every
// command) and the first command's EffectParams lie inside its `size` bytes, with the point list
// when the shape is the point list and the texture name's end when the draw kind loads one.
bool block_is_sound(GuestVa data, uint32_t size) {
    const uint64_t end = uint64_t{data} + size;
    const auto inside = [&](uint64_t va, uint64_t n) { return va >= data && va + n <= end; };
    if (!inside(data, kDataOffsets)) return false;
    const uint32_t n = load16(data + kDataEntries);
    if (n == 0 || !inside(data + kDataOffsets, 2ull * n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t word = uint64_t{data} + kDataOffsets + 2 * i;
        const uint64_t entry = word + 2ull * load16(static_cast<GuestVa>(word));
        if (!inside(entry, kEntryHead)) return false;
        const uint64_t program = entry + kEntryHead;
        const uint32_t count = load16(static_cast<GuestVa>(entry) + kKindCount);
        if (!inside(program, 2ull * count + (i == 0 ? 2 : 0))) return false;  // entry 0's first word is read anyway
        for (uint32_t j = 0; j < count; ++j) {
            const uint64_t at = program + 2 * j;
            if (!inside(at + 2ull * load16(static_cast<GuestVa>(at)), 4)) return false;
        }
        if (i != 0) continue;
        const uint64_t params = program + 2ull * load16(static_cast<GuestVa>(program)) + kParamsInCommand;
        if (!inside(params, kParamsBytes)) return false;
        const GuestVa p = static_cast<GuestVa>(params);
        const uint32_t shape = load8(p + kParamShape);
        if (shape < kShapeCount && load32(kShapeCases + 4 * shape) == kPointListCase &&
            !inside(params + kParamPoints, uint64_t{kPointBytes} * load32(p + kParamPointCount)))
            return false;
        if (static_cast<int8_t>(load8(p + kParamDrawKind)) == static_cast<int8_t>(kDrawKindTextured)) {
            bool ended = false;
            for (uint32_t k = kParamTexture; k < kParamsBytes && !ended; ++k) ended = load8(p + k) == 0;
            if (!ended) return false;
        }
    }
    return true;
}

// Whether the zero-terminated name at va fits the def's name field.
bool name_fits(GuestVa va) {
    for (uint32_t i = 0; i < kDefNameRoom; ++i)
        if (load8(va + i) == 0) return true;
    return false;
}
}  // namespace

namespace guest {
namespace {
// The group's texture, read by name with mip levels and without automatic mip generation, the
// engine's two switches put back after. A texture the dictionary cannot give leaves +72 at 0.
// With flag 0x20 the draw kind becomes 3.
void load_texture(Routine& rt, GuestVa group, GuestVa name, GuestVa self) {
    const uint32_t mipmapping = call_cdecl(rt, gva::EngTextureGetMipmapping, self);
    const uint32_t auto_mipmapping = call_cdecl(rt, gva::EngTextureGetAutoMipmapping, self);
    call_cdecl(rt, gva::EngTextureSetMipmapping, self, {1});
    call_cdecl(rt, gva::EngTextureSetAutoMipmapping, self, {0});
    store32(group + kGroupTexture, call_cdecl(rt, gva::EngTextureRead, self, {name, 0}));
    if (load32(group + kGroupTexture) != 0) {
        store32(load32(group + kGroupTexture) + 88, 1);
        store32(load32(group + kGroupTexture) + 92, 1);
    }
    call_cdecl(rt, gva::EngTextureSetMipmapping, self, {mipmapping});
    call_cdecl(rt, gva::EngTextureSetAutoMipmapping, self, {auto_mipmapping});
    if ((load16(group + kGroupFlags) & kFlagKind3) != 0) store32(group + kGroupDrawKind, kDrawKindTextured3);
}

// The fields both loaders clear.
void clear_group(Routine& rt, GuestVa group, GuestVa self) {
    call_cdecl(rt, gva::Vec4Zero, self, {group + kGroupCurrent});
    store32(group + kGroupCarry, 0);
    store32(group + kGroupTicks, 0);
    store32(group + kGroupMatrix, 0);
    store16(group + kGroupWord48, 0);
    store16(group + kGroupBalance, 0);
}

// Type 6: the wrap box ahead of the camera; other types: the own position cleared.
void place_group(Routine& rt, GuestVa group, GuestVa self) {
    if (load8(group + kGroupType) == kTypeWrapped) {
        store32(group + 0, kWrapDistanceBits);
        store32(group + 4, kWrapHalfBits);
    } else {
        call_cdecl(rt, gva::Vec4Zero, self, {group + kGroupPos});
    }
}

// One reference of the block given back; the last one frees it.
void drop_reference(Routine& rt, GuestVa data, GuestVa self) {
    store32(data + kDataRefs, load32(data + kDataRefs) - 1);
    if (load32(data + kDataRefs) == 0) {
        data_block_freed(data);
        call_cdecl(rt, gva::TitleFree, self, {data});
    }
}

// A refused load: the stream closed when there is one, the block freed, the group given back.
uint32_t refuse(Routine& rt, GuestVa group, GuestVa stream, GuestVa data, GuestVa self) {
    if (stream != 0) call_cdecl(rt, gva::EngStreamClose, self, {stream, 0});
    if (data != 0) call_cdecl(rt, gva::TitleFree, self, {data});
    call_cdecl(rt, gva::ReturnGroupObject, self, {group});
    return 0;
}
}  // namespace
}  // namespace guest

// LoadEffectGroup(name) -> an idle group over the named effect file, or 0.
GUEST_FUNCTION(LoadEffectGroup, 0x079C66) {
    constexpr GuestVa self = gva::LoadEffectGroup;
    frame_enter(4);
    const GuestVa size = cpu.ebp - 4;
    const auto answer = [](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    if (!name_fits(arg32(0))) return answer(0);
    const GuestVa group = call_cdecl(*this, gva::TakeGroupObject, self, {kGroupBytes});
    if (group == 0) return answer(0);
    GuestVa data = 0;
    for (GuestVa def = load32(kDefList); def != 0; def = load32(def + kDefNext)) {
        if (call_cdecl(*this, gva::CrtStrcmp, self, {def + kDefName, arg32(0)}) == 0) {
            data = load32(def + kDefData);
            break;
        }
    }
    if (data == 0) {
        const GuestVa stream = call_cdecl(*this, gva::EngStreamOpen, self, {kStreamFile, kStreamRead, arg32(0)});
        if (stream == 0) return answer(guest::refuse(*this, group, 0, 0, self));
        if (call_cdecl(*this, gva::EngStreamRead, self, {stream, size, 4}) != 4)
            return answer(guest::refuse(*this, group, stream, 0, self));
        data = call_cdecl(*this, gva::TitleAlloc, self, {0, load32(size), 4, kDataFile, kDataWhere, kDataLine});
        if (data == 0) return answer(guest::refuse(*this, group, stream, 0, self));
        if (call_cdecl(*this, gva::EngStreamRead, self, {stream, data, load32(size)}) != load32(size))
            return answer(guest::refuse(*this, group, stream, data, self));
        call_cdecl(*this, gva::EngStreamClose, self, {stream, 0});
        if (!block_is_sound(data, load32(size))) return answer(guest::refuse(*this, group, 0, data, self));
        store32(data + kDataRefs, 0);
        data_block_loaded(data, load32(size));
    }
    store32(data + kDataRefs, load32(data + kDataRefs) + 1);
    const GuestVa def = call_cdecl(*this, gva::CreateEffectDef, self, {data});
    if (def == 0) {
        guest::drop_reference(*this, data, self);
        return answer(guest::refuse(*this, group, 0, 0, self));
    }
    store32(group + kGroupDef, def);
    guest::clear_group(*this, group, self);
    store32(group + kGroupFirst, 0);
    store32(group + kGroupChildren, 0);
    const GuestVa ops = load32(def + kDefParams);
    store8(group + kGroupType, load8(ops + kParamShape));
    store8(group + kGroupBlend, load8(ops + kParamBlend));
    store32(group + kGroupDrawKind, static_cast<uint32_t>(static_cast<int32_t>(load_s8(ops + kParamDrawKind))));
    store16(group + kGroupFlags, kFlagOwnPos);
    if (load8(group + kGroupType) == kTypeScreen) store16(group + kGroupFlags, load16(group + kGroupFlags) | kFlagScreen);
    if (load8(group + kGroupType) == kTypeWrapped) {
        if ((load32(ops + kParamType6Flags) & 1) != 0) store16(group + kGroupFlags, load16(group + kGroupFlags) | kFlagWrapXZ);
        if ((load32(ops + kParamType6Flags) & 2) != 0)
            store16(group + kGroupFlags, load16(group + kGroupFlags) | kFlagType6Bit1);
    }
    call_cdecl(*this, gva::CrtStrcpy, self, {load32(kDefList) + kDefName, arg32(0)});
    if (load32(group + kGroupDrawKind) == kDrawKindTextured)
        guest::load_texture(*this, group, ops + kParamTexture, self);
    else
        store32(group + kGroupTexture, 0);
    guest::place_group(*this, group, self);
    call_cdecl(*this, gva::LinkEffectGroup, self, {group});
    answer(group);
}

// CreateEffectGroup(desc) -> an idle group of the descriptor's routine and kind functions, or 0.
GUEST_FUNCTION(CreateEffectGroup, 0x079FBD) {
    constexpr GuestVa self = gva::CreateEffectGroup;
    frame_enter();
    const GuestVa group = call_cdecl(*this, gva::TakeGroupObject, self, {kGroupBytes});
    if (group != 0) {
        const GuestVa desc = arg32(0);
        guest::clear_group(*this, group, self);
        store32(group + kGroupDef, desc);
        store32(group + kGroupFirst, 0);
        store32(group + kGroupChildren, 0);
        store8(group + kGroupType, load8(desc + kDescType));
        store8(group + kGroupBlend, load8(desc + kDescBlend));
        store32(group + kGroupDrawKind, load8(desc + kDescDrawKind));
        store16(group + kGroupFlags, load8(desc + kDescFlags) | kFlagOwnPos | kFlagDesc);
        if (load32(group + kGroupDrawKind) == kDrawKindTextured)
            guest::load_texture(*this, group, load32(desc + kDescTextureName), self);
        else
            store32(group + kGroupTexture, 0);
        guest::place_group(*this, group, self);
        call_cdecl(*this, gva::LinkEffectGroup, self, {group});
    }
    cpu.eax = group;
    frame_leave();
    ret();
}

// CreateEffectDef(data) -> a def over the block, first of the def list: the kind table copies
// every entry's four head words and points at its program; the def's EffectParams are the
// operands of entry 0's first command. 0 when the heap refuses the def or its kind table (the
// title's form would write through the refused block).
GUEST_FUNCTION(CreateEffectDef, 0x07A6EF) {
    constexpr GuestVa self = gva::CreateEffectDef;
    frame_enter();
    const GuestVa data = arg32(0);
    const uint32_t n = load16(data + kDataEntries);
    const GuestVa def = call_cdecl(*this, gva::TitleAlloc, self, {0, kDefBytes, 4, kDefFile, kDefWhere, kDefLine});
    if (def != 0) {
        store32(def + kDefKinds, call_cdecl(*this, gva::TitleAlloc, self, {0, n * kKindBytes, 4, kKindsFile, kKindsWhere, kKindsLine}));
        if (load32(def + kDefKinds) == 0 && n != 0) {
            call_cdecl(*this, gva::TitleFree, self, {def});
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const GuestVa word = data + kDataOffsets + 2 * i;
            GuestVa p = word + 2 * load16(word);
            const GuestVa entry = load32(def + kDefKinds) + kKindBytes * i;
            for (uint32_t w = 0; w < kEntryHead; w += 2) store16(entry + w, load16(p + w));
            p += kEntryHead;
            store32(entry + kKindProgram, p);
            if (i == 0) store32(def + kDefParams, p + 2 * load16(p) + kParamsInCommand);
        }
        store32(def + kDefData, data);
        store32(def + kDefNext, load32(kDefList));
        store32(kDefList, def);
    }
    cpu.eax = def;
    frame_leave();
    ret();
}

// ReleaseEffectDef(def): out of the def list, its kind table freed, one reference of its block
// given back (the last one frees the block), the def freed.
GUEST_FUNCTION(ReleaseEffectDef, 0x07A3D0) {
    constexpr GuestVa self = gva::ReleaseEffectDef;
    frame_enter();
    const GuestVa def = arg32(0);
    GuestVa link = kDefList;
    while (load32(link) != 0 && load32(link) != def) link = load32(link) + kDefNext;
    if (load32(link) == def) store32(link, load32(def + kDefNext));
    if (load32(def + kDefKinds) != 0) call_cdecl(*this, gva::TitleFree, self, {load32(def + kDefKinds)});
    guest::drop_reference(*this, load32(def + kDefData), self);
    call_cdecl(*this, gva::TitleFree, self, {def});
    frame_leave();
    ret();
}

// DestroyEffectGroup(group): its particles back to the pool, a hard stop, out of its list, its
// texture reference dropped, its def released (file groups) and the record back to the pool.
// The title walks the list its flag 0x2 names with no end test; here the walk stops at the end,
// and a group found in neither list is left unlinked, so a group flagged for the other list is
// still taken out of the one that holds it.
GUEST_FUNCTION(DestroyEffectGroup, 0x07A320) {
    constexpr GuestVa self = gva::DestroyEffectGroup;
    frame_enter();
    const GuestVa group = arg32(0);
    const bool screen = (load16(group + kGroupFlags) & kFlagScreen) != 0;
    call_cdecl(*this, gva::ReleaseObjectChain, self, {group + kGroupFirst});
    call_cdecl(*this, gva::StopEffect, self, {group});
    for (GuestVa head : {screen ? kList0 : kList1, screen ? kList1 : kList0}) {
        GuestVa link = head;
        while (load32(link) != 0 && load32(link) != group) link = load32(link) + kGroupNext;
        if (load32(link) == group) {
            store32(link, load32(group + kGroupNext));
            break;
        }
    }
    if (load32(group + kGroupTexture) != 0) {
        call_cdecl(*this, gva::EngTextureDestroy, self, {load32(group + kGroupTexture)});
        store32(group + kGroupTexture, 0);
    }
    if ((load16(group + kGroupFlags) & kFlagDesc) == 0) call_cdecl(*this, gva::ReleaseEffectDef, self, {load32(group + kGroupDef)});
    call_cdecl(*this, gva::ReturnGroupObject, self, {group});
    frame_leave();
    ret();
}

// DestroyAllEffectGroups(): the heads of list 0, then of list 1, destroyed until both are empty.
GUEST_FUNCTION(DestroyAllEffectGroups, 0x07A4A0) {
    frame_enter();
    for (GuestVa head : {kList0, kList1})
        while (load32(head) != 0) call_cdecl(*this, gva::DestroyEffectGroup, gva::DestroyAllEffectGroups, {load32(head)});
    frame_leave();
    ret();
}

GUEST_FUNCTION(ShutdownEffects, 0x07A4D8) {
    frame_enter();
    call(gva::DestroyAllEffectGroups, gva::ShutdownEffects);
    frame_leave();
    ret();
}
