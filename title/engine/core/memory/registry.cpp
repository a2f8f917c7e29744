// The per-type extension registry: every extensible engine object type owns a 24-byte record
// through which other code reserves bytes inside each object of the type under an id, with a
// constructor, destructor and copy callback. Creating, destroying and copying an object run the
// callbacks in registration order (destruction in reverse).
//
// Registry: +0 current object size, +4 base size, +8 size limit (0: none), +12 static flag,
// +16 first entry, +20 last entry. Entry (60 bytes, from the list at guest 0x3BD8A4): +0 offset,
// +4 requested size, +8 id, +12..+28 stream and further callbacks, +32 constructor,
// +36 destructor, +40 copy, +44 unused, +48 next, +52 previous, +56 owning registry.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/memory/memory_names.h"
#include "title/engine/world/world_names.h"

GUEST_EXTERN(EngGetDeviceOpenCount, 0x1A3502)
GUEST_EXTERN(EngRegistryEntryRelease, 0x1BA050)

namespace guest {
namespace {
// The default constructor, destructor and copy callbacks: three entries of one routine.
constexpr GuestVa kDefaultConstructor = 0x1BA321, kDefaultDestructor = 0x1BA329, kDefaultCopy = 0x1BA331;

// push size / push offset / push object / call [entry + slot] / add esp, 12
void call_object_callback(Routine& rt, GuestVa entry, uint32_t slot, GuestVa object, GuestVa return_va) {
    push32(load32(entry + 4));
    push32(load32(entry + 0));
    push32(object);
    rt.call_indirect(load32(entry + slot), return_va);
    pop_args(12);
}

// Offset of the extension with that id, or -1.
uint32_t find_offset(GuestVa registry, uint32_t id) {
    for (GuestVa e = load32(registry + 16); e != 0; e = load32(e + 48))
        if (load32(e + 8) == id) return load32(e + 0);
    return 0xFFFFFFFFu;
}
}  // namespace
}  // namespace guest

// Returns its first argument: the default constructor (which therefore succeeds), destructor
// and copy callback.
GUEST_FUNCTION(EngRegistryDefaultCallback, 0x1BA321, 0x1BA329, 0x1BA331) {
    cpu.eax = stack_arg32(0);
    ret();
}

// (registry, size, id, constructor, destructor, copy) -> offset of the extension, or -1.
GUEST_FUNCTION(EngRegistryAddExtension, 0x1BA134) {
    constexpr GuestVa self = gva::EngRegistryAddExtension;
    frame_enter(8);
    const GuestVa err = cpu.ebp - 8;
    auto leave_with = [](uint32_t v) {
        cpu.eax = v;
        frame_leave();
        ret();
    };
    const GuestVa entries = load32(eng::kExtEntryList);
    if (entries == 0) return leave_with(0xFFFFFFFFu);
    call(gva::EngGetDeviceOpenCount, self);
    if (cpu.eax != 0) {
        eng_steps::report_error(*this, err, 1, eng::kErrRegistrationRefused, 0, 0, self);
        return leave_with(0xFFFFFFFFu);
    }
    const GuestVa registry = arg32(0);
    const uint32_t existing = find_offset(registry, arg32(2));
    if (existing != 0xFFFFFFFFu) return leave_with(existing);
    const uint32_t old_size = load32(registry + 0);
    const uint32_t new_size = old_size + ((arg32(1) + 3) & ~3u);
    const int32_t limit = static_cast<int32_t>(load32(registry + 8));
    if (limit != 0 && static_cast<int32_t>(new_size) > limit) return leave_with(0xFFFFFFFFu);
    const GuestVa entry = eng_steps::call_slot1(*this, eng::kTakeHook, load32(eng::kExtEntryList), self);
    if (entry == 0) return leave_with(0xFFFFFFFFu);
    store32(entry + 0, load32(registry + 0));
    store32(registry + 0, new_size);
    store32(entry + 4, arg32(1));
    store32(entry + 8, arg32(2));
    for (uint32_t slot = 12; slot <= 28; slot += 4) store32(entry + slot, 0);
    store32(entry + 32, arg32(3) ? arg32(3) : kDefaultConstructor);
    store32(entry + 36, arg32(4) ? arg32(4) : kDefaultDestructor);
    store32(entry + 40, arg32(5) ? arg32(5) : kDefaultCopy);
    store32(entry + 44, 0);
    store32(entry + 48, 0);
    store32(entry + 52, 0);
    store32(entry + 56, registry);
    if (load32(registry + 16) != 0) {
        const GuestVa last = load32(registry + 20);
        store32(last + 48, entry);
        store32(entry + 52, last);
    } else {
        store32(registry + 16, entry);
    }
    store32(registry + 20, entry);
    leave_with(load32(entry + 0));
}

// (registry, id) -> offset of the extension with that id, or -1.
GUEST_FUNCTION(EngRegistryGetExtOffset, 0x1BA0FD) {
    frame_enter();
    cpu.eax = find_offset(arg32(0), arg32(1));
    frame_leave();
    ret();
}

// (registry, extra size) -> 1, or 0 when the registry already has an extension. Reserves room
// for later extensions by setting the size limit.
GUEST_FUNCTION(EngRegistrySetStaticSize, 0x1BA0A6) {
    frame_enter();
    const GuestVa registry = arg32(0);
    if (load32(registry + 0) != load32(registry + 4)) {
        cpu.eax = 0;
    } else {
        const int32_t limit = static_cast<int32_t>(load32(registry + 8));
        if (!(limit > 0 && static_cast<int32_t>(arg32(1)) >= limit))
            store32(registry + 8, load32(registry + 0) + arg32(1));
        store32(registry + 12, 1);
        cpu.eax = 1;
    }
    frame_leave();
    ret();
}

// (registry, object) -> registry, or 0 when a constructor failed; the extensions constructed
// before the failing one are destructed again, last first.
GUEST_FUNCTION(EngRegistryConstruct, 0x1BA339) {
    constexpr GuestVa self = gva::EngRegistryConstruct;
    frame_enter();
    for (GuestVa e = load32(arg32(0) + 16); e != 0; e = load32(e + 48)) {
        call_object_callback(*this, e, 32, arg32(1), self);
        if (cpu.eax == 0) {
            for (GuestVa u = load32(e + 52); u != 0; u = load32(u + 52))
                call_object_callback(*this, u, 36, arg32(1), self);
            cpu.eax = 0;
            frame_leave();
            ret();
            return;
        }
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (registry, object) -> registry; destructors last to first.
GUEST_FUNCTION(EngRegistryDestruct, 0x1BA3B4) {
    constexpr GuestVa self = gva::EngRegistryDestruct;
    frame_enter();
    for (GuestVa e = load32(arg32(0) + 20); e != 0; e = load32(e + 52))
        call_object_callback(*this, e, 36, arg32(1), self);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (registry, destination, source) -> registry; copy(destination, source, offset, size) first
// to last.
GUEST_FUNCTION(EngRegistryCopy, 0x1BA409) {
    constexpr GuestVa self = gva::EngRegistryCopy;
    frame_enter();
    for (GuestVa e = load32(arg32(0) + 16); e != 0; e = load32(e + 48)) {
        push32(load32(e + 4));
        push32(load32(e + 0));
        push32(arg32(2));
        push32(arg32(1));
        call_indirect(load32(e + 40), self);
        pop_args(16);
    }
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// () -> 1 when the list of 60-byte extension entries (20 per block) exists, else 0.
GUEST_FUNCTION(EngRegistryEntriesCreate, 0x1B9FE0) {
    constexpr GuestVa self = gva::EngRegistryEntriesCreate;
    push32(0);
    push32(20);
    push32(60);
    call(gva::EngFreeListCreate, self);
    pop_args(12);
    store32(eng::kExtEntryList, cpu.eax);
    cpu.eax = cpu.eax != 0 ? 1 : 0;
    ret();
}

// () -> 1. Hands every entry in use back (emptying its registry) and destroys the list.
GUEST_FUNCTION(EngRegistryEntriesDestroy, 0x1BA00A) {
    constexpr GuestVa self = gva::EngRegistryEntriesDestroy;
    const GuestVa list = load32(eng::kExtEntryList);
    if (list != 0) {
        push32(list);
        push32(gva::EngRegistryEntryRelease);
        push32(list);
        call(gva::EngFreeListForAll, self);
        pop_args(12);
        push32(load32(eng::kExtEntryList));
        call(gva::EngFreeListDestroy, self);
        pop_args(4);
        store32(eng::kExtEntryList, 0);
    }
    cpu.eax = 1;
    ret();
}

// (entry, list) -> what the return hook returns. The entry's registry goes back to its base
// size with no entries the first time one of its entries passes here.
GUEST_FUNCTION(EngRegistryEntryRelease, 0x1BA050) {
    constexpr GuestVa self = gva::EngRegistryEntryRelease;
    frame_enter();
    const GuestVa registry = load32(arg32(0) + 56);
    if (load32(registry + 16) != 0) {
        store32(registry + 0, load32(registry + 4));
        store32(registry + 16, 0);
        store32(registry + 20, 0);
    }
    eng_steps::call_slot2(*this, eng::kReturnHook, arg32(1), arg32(0), self);
    frame_leave();
    ret();
}
