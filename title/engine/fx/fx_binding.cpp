// Material effect bindings: a definition type linked to the engine's materials through a 4-byte
// material extension whose word points at the material's binding (up to eight textures with a
// flag byte each, one definition, optional extra data), and the extension's callbacks that
// construct, copy, destroy, store and load bindings with their materials.
//
// Stored payload: the engine version word, {type id, texture count, flags (bit 0: a definition
// follows), 0}, the texture flag bytes, one texture reference per texture, and the definition's
// name as a string chunk. A name that neither a dictionary nor a file holds is kept on an empty
// definition, so that the material writes the same name back.
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_def_steps.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngGetVersion, 0x1A350C)         // () -> 0x32000

namespace guest {
using namespace eng_fx;
using namespace fx_steps;

namespace {
constexpr uint32_t kHasDefinition = 1;
constexpr uint32_t kTextureRefCount = 80;

GuestVa texture_slot(GuestVa binding, uint32_t index) { return binding + kBindTextures + 4 * index; }

// The material's binding slot of a linked type, 0 for a type that is not linked (its offset
// would point into the material's own fields).
GuestVa binding_slot(GuestVa material, uint32_t type) {
    if (EngFxTypeIsLinked(type) == 0) return 0;
    return material + load32(link_entry(type) + kLinkOffset);
}

void destroy_slot(Routine& rt, GuestVa slot) {
    if (const GuestVa binding = load32(slot)) EngFxBindingDestroy(rt, binding);
    store32(slot, 0);
}
}  // namespace

uint32_t EngFxTypeIsLinked(uint32_t type) {
    return type < kTypeCount && load32(link_entry(type) + kLinkExtId) != 0 ? 1 : 0;
}

GuestVa EngFxBindingCreate(Routine& rt, GuestVa link, uint32_t count) {
    if (count > kMaxTextures) return 0;
    const uint32_t extra = load32(link + kLinkExtra);
    const uint32_t bytes = kBindSize + extra;
    const GuestVa binding = alloc_block(rt, bytes);
    if (binding == 0) return 0;
    clear(binding, kBindSize);
    for (uint32_t i = 0; i < extra; ++i) store8(binding + kBindSize + i, 0);
    store32(binding + kBindLink, link);
    store32(binding + kBindCount, count);
    if (extra != 0) store32(binding + kBindExtra, binding + kBindSize);
    return binding;
}

void EngFxBindingDestroy(Routine& rt, GuestVa binding) {
    const uint32_t count = load32(binding + kBindCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (const GuestVa texture = load32(texture_slot(binding, i))) {
            call_cdecl(rt, gva::EngTextureDestroy, kHostCaller, {texture});
            store32(texture_slot(binding, i), 0);
        }
    }
    if (const GuestVa def = load32(binding + kBindDef)) {
        EngFxDefRelease(rt, def);
        store32(binding + kBindDef, 0);
    }
    free_block(rt, binding);
}

// The new reference is taken before the old one is released, so setting what is already held
// changes no count.
GuestVa EngFxBindingSetTexture(Routine& rt, GuestVa binding, uint32_t index, GuestVa texture) {
    if (texture != 0) store32(texture + kTextureRefCount, load32(texture + kTextureRefCount) + 1);
    if (const GuestVa old = load32(texture_slot(binding, index))) call_cdecl(rt, gva::EngTextureDestroy, kHostCaller, {old});
    store32(texture_slot(binding, index), texture);
    return binding;
}
GuestVa EngFxBindingGetTexture(GuestVa binding, uint32_t index) { return load32(texture_slot(binding, index)); }

GuestVa EngFxBindingSetTextureFlags(GuestVa binding, uint32_t index, uint8_t flags) {
    store8(binding + kBindFlags + index, flags);
    return binding;
}
uint32_t EngFxBindingGetTextureFlags(GuestVa binding, uint32_t index) { return load8(binding + kBindFlags + index); }

GuestVa EngFxBindingSetDef(Routine& rt, GuestVa binding, GuestVa def) {
    if (def != 0) EngFxDefAddRef(def);
    if (const GuestVa old = load32(binding + kBindDef)) EngFxDefRelease(rt, old);
    store32(binding + kBindDef, def);
    return binding;
}
GuestVa EngFxBindingGetDef(GuestVa binding) { return load32(binding + kBindDef); }

GuestVa EngFxMaterialCreateBinding(Routine& rt, GuestVa material, uint32_t type, uint32_t count) {
    const GuestVa slot = binding_slot(material, type);
    if (slot == 0) return 0;
    destroy_slot(rt, slot);
    const GuestVa binding = EngFxBindingCreate(rt, link_entry(type), count);
    store32(slot, binding);
    return binding != 0 ? material : 0;
}

GuestVa EngFxMaterialRemoveBinding(Routine& rt, GuestVa material, uint32_t type) {
    if (const GuestVa slot = binding_slot(material, type)) destroy_slot(rt, slot);
    return material;
}

GuestVa EngFxMaterialGetBinding(GuestVa material, uint32_t type) {
    const GuestVa slot = binding_slot(material, type);
    return slot != 0 ? load32(slot) : 0;
}
}  // namespace guest

// (type, material extension id, extra-data bytes) -> 1 when the extension and its stream
// callbacks were registered, else 0 (the link then stays unlinked).
GUEST_FUNCTION(EngFxLinkMaterialType, 0x19B7AA) {
    using namespace eng_fx;
    const uint32_t type = stack_arg32(0), id = stack_arg32(1), extra = stack_arg32(2);
    if (type >= kTypeCount) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa link = link_entry(type);
    const uint32_t offset = call_cdecl(*this, gva::EngMaterialRegisterExtension, gva::EngFxLinkMaterialType, {4, id, gva::EngFxMatExtConstruct, gva::EngFxMatExtDestruct, gva::EngFxMatExtCopy});
    if (static_cast<int32_t>(offset) < 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(link + kLinkOffset, offset);
    const uint32_t stream =
        call_cdecl(*this, gva::EngMaterialRegisterExtStream, gva::EngFxLinkMaterialType, {id, gva::EngFxMatExtStreamRead, gva::EngFxMatExtStreamWrite, gva::EngFxMatExtStreamGetSize});
    if (static_cast<int32_t>(stream) < 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(link + kLinkType, type);
    store32(link + kLinkExtId, id);
    store32(link + kLinkOffset, offset);
    store32(link + kLinkExtra, extra);
    cpu.eax = 1;
    ret();
}

// (material, offset, size) -> material, with no binding.
GUEST_FUNCTION(EngFxMatExtConstruct, 0xFE12FD08) {
    const GuestVa material = stack_arg32(0);
    store32(material + stack_arg32(1), 0);
    cpu.eax = material;
    ret();
}

// (material, offset, size) -> material; its binding destroyed.
GUEST_FUNCTION(EngFxMatExtDestruct, 0xFE12FD0C) {
    const GuestVa material = stack_arg32(0);
    const GuestVa slot = material + stack_arg32(1);
    if (const GuestVa binding = load32(slot)) guest::EngFxBindingDestroy(*this, binding);
    store32(slot, 0);
    cpu.eax = material;
    ret();
}

// (destination, source, offset, size) -> destination, or 0 when the copy's binding could not be
// made. The copy holds its own references to the same textures and definition; its extra data
// starts zeroed.
GUEST_FUNCTION(EngFxMatExtCopy, 0xFE12FD10) {
    using namespace eng_fx;
    const GuestVa destination = stack_arg32(0), offset = stack_arg32(2);
    const GuestVa source_binding = load32(stack_arg32(1) + offset);
    if (source_binding == 0) {
        cpu.eax = destination;
        return ret();
    }
    const uint32_t count = load32(source_binding + kBindCount);
    const GuestVa binding = guest::EngFxBindingCreate(*this, load32(source_binding + kBindLink), count);
    if (binding == 0) {
        cpu.eax = 0;
        return ret();
    }
    store32(destination + offset, binding);
    for (uint32_t i = 0; i < count; ++i) {
        guest::EngFxBindingSetTexture(*this, binding, i, guest::EngFxBindingGetTexture(source_binding, i));
        guest::EngFxBindingSetTextureFlags(binding, i,
                                           static_cast<uint8_t>(guest::EngFxBindingGetTextureFlags(source_binding, i)));
    }
    guest::EngFxBindingSetDef(*this, binding, guest::EngFxBindingGetDef(source_binding));
    cpu.eax = destination;
    ret();
}

// (material, offset, size) -> payload bytes, 0 without a binding.
GUEST_FUNCTION(EngFxMatExtStreamGetSize, 0xFE12FD14) {
    using namespace eng_fx;
    const GuestVa binding = load32(stack_arg32(0) + stack_arg32(1));
    uint32_t size = 0;
    if (binding != 0) {
        const uint32_t count = load32(binding + kBindCount);
        size = 8 + count;
        for (uint32_t i = 0; i < count; ++i)
            size += call_cdecl(*this, gva::EngTexRefStreamSize, gva::EngFxMatExtStreamGetSize, {guest::EngFxBindingGetTexture(binding, i)});
        if (const GuestVa def = load32(binding + kBindDef))
            size += call_cdecl(*this, gva::EngStreamStringSize, gva::EngFxMatExtStreamGetSize, {def + kDefName}) +
                    eng_stream::kHeaderSize;
    }
    cpu.eax = size;
    ret();
}

// (stream, length, material, offset, size) -> stream, or 0 at the first failed write.
GUEST_FUNCTION(EngFxMatExtStreamWrite, 0xFE12FD18) {
    using namespace eng_fx;
    using namespace guest::fx_steps;
    const GuestVa stream = stack_arg32(0);
    const GuestVa binding = load32(stack_arg32(2) + stack_arg32(3));
    auto answer = [](uint32_t value) {
        cpu.eax = value;
        ret();
    };
    if (binding == 0) return answer(stream);
    if (!write_word(*this, gva::EngStreamWriteBytes, stream, call_cdecl(*this, gva::EngGetVersion, gva::EngFxMatExtStreamWrite, {})))
        return answer(0);
    const uint32_t count = load32(binding + kBindCount);
    const GuestVa def = load32(binding + kBindDef);
    const uint32_t header = (load32(load32(binding + kBindLink) + kLinkType) & 0xFF) | (count & 0xFF) << 8 |
                            (def != 0 ? kHasDefinition : 0) << 16;
    if (!write_word(*this, gva::EngStreamWrite, stream, header)) return answer(0);
    if (count != 0) {
        if (call_cdecl(*this, gva::EngStreamWrite, gva::EngFxMatExtStreamWrite, {stream, binding + kBindFlags, count}) == 0)
            return answer(0);
        for (uint32_t i = 0; i < count; ++i)
            if (call_cdecl(*this, gva::EngTexRefStreamWrite, gva::EngFxMatExtStreamWrite, {stream, guest::EngFxBindingGetTexture(binding, i)}) == 0)
                return answer(0);
    }
    if (def != 0 && call_cdecl(*this, gva::EngStreamWriteString, gva::EngFxMatExtStreamWrite, {def + kDefName, stream}) == 0)
        return answer(0);
    answer(stream);
}

// (stream, length, material, offset, size) -> stream, or 0 with nothing left behind.
GUEST_FUNCTION(EngFxMatExtStreamRead, 0xFE12FD1C) {
    using namespace eng_fx;
    using namespace guest::fx_steps;
    const GuestVa stream = stack_arg32(0);
    const GuestVa slot = stack_arg32(2) + stack_arg32(3);
    cpu.esp -= kNameField + 4;
    const GuestVa name = cpu.esp, word = cpu.esp + kNameField;
    auto answer = [](uint32_t value) {
        cpu.esp += kNameField + 4;
        cpu.eax = value;
        ret();
    };
    // The version word is not checked.
    if (call_cdecl(*this, gva::EngStreamReadExact, gva::EngFxMatExtStreamRead, {stream, word, 4}) == 0) return answer(0);
    store32(word, 0);
    if (call_cdecl(*this, gva::EngStreamRead, gva::EngFxMatExtStreamRead, {stream, word, 4}) != 4) return answer(0);
    const uint32_t type = load8(word + 0), count = load8(word + 1), flags = load8(word + 2);
    if (type >= kTypeCount) return answer(0);
    const GuestVa binding = guest::EngFxBindingCreate(*this, link_entry(type), count);
    if (binding == 0) return answer(0);
    auto fail = [&] {
        guest::EngFxBindingDestroy(*this, binding);
        answer(0);
    };
    if (count != 0) {
        if (call_cdecl(*this, gva::EngStreamRead, gva::EngFxMatExtStreamRead, {stream, binding + kBindFlags, count}) != count)
            return fail();
        for (uint32_t i = 0; i < count; ++i)
            if (call_cdecl(*this, gva::EngTexRefStreamRead, gva::EngFxMatExtStreamRead, {stream, binding + kBindTextures + 4 * i}) == 0)
                return fail();
    }
    if (flags & kHasDefinition) {
        if (!read_name(*this, name, stream)) return fail();
        GuestVa def = guest::EngFxDefFind(*this, name);
        if (def == 0) {
            def = guest::EngFxDefCreateEmpty(*this);
            if (def == 0) return fail();
            guest::EngFxDefSetName(*this, def, name);
        }
        // The binding keeps the only reference the read took.
        guest::EngFxBindingSetDef(*this, binding, def);
        guest::EngFxDefRelease(*this, def);
    }
    store32(slot, binding);
    answer(stream);
}
