// The list of data arrays inside an object: adding, removing, counting, copying and destroying
// arrays, with every block taken from and given back to the engine's memory table.
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace guest::data_array {
using namespace ::eng_data_array;

namespace {
// The index is not checked here; callers keep it below the slot count.
GuestVa slot_at(GuestVa slots, uint32_t index) { return slots + kSlotSize * index; }

// A block the memory table gave, cleared: new element blocks and slot arrays start with every
// pointer 0.
GuestVa alloc_cleared(Routine& rt, uint32_t bytes, GuestVa self) {
    // Clearing lets a half-filled block be released: entries not yet reached read as 0 and are
    // skipped.
    const GuestVa block = eng_steps::mem_alloc(rt, bytes, self);
    if (block != 0)
        for (uint32_t i = 0; i < bytes; ++i) store8(block + i, 0);
    return block;
}

// A slot counts as free while its element pointer is 0; the other fields are cleared along with it
// so that no old name or format is left to release.
void clear_slot(GuestVa slot) {
    store32(slot + kName, 0);
    store32(slot + kFormat, 0);
    store32(slot + kCount, 0);
    store32(slot + kElements, 0);
}

// Frees every string of a string array's element block.
void free_strings(Routine& rt, GuestVa block, uint32_t count, GuestVa self) {
    // Unset strings are 0 and are skipped. The pointers stay in the block, so the caller has to
    // free or drop the block next.
    for (uint32_t i = 0; i < count; ++i) {
        const GuestVa s = load32(block + kElementSize * i);
        if (s != 0) eng_steps::mem_free(rt, s, self);
    }
}

// Copies one array into a cleared slot; false when a block was refused (what was made stays
// in the slot for the caller to release).
bool array_copy(Routine& rt, GuestVa destination, GuestVa source, GuestVa self) {
    const uint32_t format = load32(source + kFormat);
    const uint32_t count = load32(source + kCount);
    // Format and count are stored before anything is allocated, because array_release needs both
    // to find the strings if the copy stops halfway.
    store32(destination + kFormat, format);
    store32(destination + kCount, count);
    const GuestVa name = load32(source + kName);
    if (name != 0) {
        const GuestVa copy = copy_string(rt, name, self);
        if (copy == 0) return false;
        store32(destination + kName, copy);
    }
    const GuestVa from = load32(source + kElements);
    // A free slot of the source is copied as a free slot, which keeps the indices of the arrays
    // behind it the same in both lists.
    if (from == 0) return true;
    const uint32_t bytes = format_size(format) * count;
    const GuestVa to = alloc_cleared(rt, bytes, self);
    if (to == 0) return false;
    store32(destination + kElements, to);
    // Strings are duplicated one by one because each list frees its own; copying the pointers
    // would have both lists free the same block.
    if (format == kFormatString) {
        for (uint32_t i = 0; i < count; ++i) {
            const GuestVa s = load32(from + kElementSize * i);
            if (s == 0) continue;
            const GuestVa copy = copy_string(rt, s, self);
            if (copy == 0) return false;
            store32(to + kElementSize * i, copy);
        }
    } else {
        push32(bytes);
        push32(from);
        push32(to);
        rt.call(gva::CrtMemcpy, self);
        pop_args(12);
    }
    return true;
}
}  // namespace

uint32_t format_size(uint32_t format) {
    // The three known formats share one element size. Another format gives 0, and with it an
    // element block of 0 bytes.
    return format == kFormatInt || format == kFormatFloat || format == kFormatString ? kElementSize : 0;
}

GuestVa copy_string(Routine& rt, GuestVa string, GuestVa self) {
    // One byte more than the length holds the terminator. The caller owns the block and gets 0
    // when memory was refused. The callers here test for a 0 string first.
    const uint32_t length = eng_steps::call_slot1(rt, eng::kStrLength, string, self);
    const GuestVa block = eng_steps::mem_alloc(rt, length + 1, self);
    if (block != 0) eng_steps::call_slot2(rt, eng::kStrCopy, block, string, self);
    return block;
}

int32_t list_add(Routine& rt, GuestVa list, GuestVa name, uint32_t format, uint32_t count, GuestVa self) {
    const uint32_t slot_count = load32(list + kSlotCount);
    // The last free slot is reused, so the scan goes on past the first one.
    int32_t target = -1;
    // A slot is free when its element pointer is 0. With slots used, free, used, free the result
    // is 3, not 1.
    for (uint32_t i = 0; i < slot_count; ++i)
        if (load32(slot_at(load32(list + kSlots), i) + kElements) == 0) target = static_cast<int32_t>(i);

    if (target < 0) {
        // The list grows by one slot. The new block is obtained before the old one is touched, so
        // a refusal leaves the list as it was. Growing frees the old slots, so slot addresses from
        // list_get do not outlive it.
        const GuestVa grown = eng_steps::mem_alloc(rt, (slot_count + 1) * kSlotSize, self);
        if (grown == 0) return -1;
        const GuestVa old = load32(list + kSlots);
        if (old != 0) {
            push32(slot_count * kSlotSize);
            push32(old);
            push32(grown);
            rt.call(gva::CrtMemcpy, self);
            pop_args(12);
            eng_steps::mem_free(rt, old, self);
        }
        store32(list + kSlots, grown);
        target = static_cast<int32_t>(slot_count);
        store32(list + kSlotCount, slot_count + 1);
        // The new block is not cleared and the copy fills only the old slots, so the added one
        // must be emptied by hand.
        clear_slot(slot_at(grown, slot_count));
    }

    const GuestVa slot = slot_at(load32(list + kSlots), static_cast<uint32_t>(target));
    // The elements are allocated before the slot is written. On a refusal the slot stays free, and
    // a slot just added stays in the list for a later call.
    const GuestVa block = alloc_cleared(rt, format_size(format) * count, self);
    if (block == 0) return -1;
    store32(slot + kElements, block);
    store32(slot + kName, 0);
    // A refused name copy does not fail the call: the array is added with name 0.
    if (name != 0) store32(slot + kName, copy_string(rt, name, self));
    store32(slot + kFormat, format);
    store32(slot + kCount, count);
    return target;
}

void list_remove(Routine& rt, GuestVa list, uint32_t index, GuestVa self) {
    // The index must name an existing slot. The slot is emptied but not taken out, so the other
    // arrays keep their indices and list_add can fill it again.
    const GuestVa slot = slot_at(load32(list + kSlots), index);
    // The strings go first, as their only pointers lie in the element block freed next.
    if (load32(slot + kFormat) == kFormatString)
        free_strings(rt, load32(slot + kElements), load32(slot + kCount), self);
    eng_steps::mem_free(rt, load32(slot + kElements), self);
    store32(slot + kElements, 0);
    if (load32(slot + kName) != 0) {
        eng_steps::mem_free(rt, load32(slot + kName), self);
        store32(slot + kName, 0);
    }
    store32(slot + kFormat, 0);
    store32(slot + kCount, 0);
}

int32_t list_count_used(GuestVa list) {
    // Removed arrays still have a slot, so this can be lower than the slot count: 3 slots with one
    // removed give 2.
    const uint32_t slot_count = load32(list + kSlotCount);
    int32_t used = 0;
    for (uint32_t i = 0; i < slot_count; ++i)
        if (load32(slot_at(load32(list + kSlots), i) + kElements) != 0) ++used;
    return used;
}

GuestVa list_get(GuestVa list, uint32_t index) {
    // The comparison is unsigned, so the -1 of a failed list_add also gives 0. A free slot inside
    // the range is returned like a used one; its element pointer tells them apart.
    return index < load32(list + kSlotCount) ? slot_at(load32(list + kSlots), index) : 0;
}

void list_init(GuestVa list) {
    // Nothing is freed here: this is for raw memory, and must run before any other list function
    // reads the two fields.
    store32(list + kSlotCount, 0);
    store32(list + kSlots, 0);
}

void array_release(Routine& rt, GuestVa array, GuestVa self) {
    // The fields keep their old values afterwards, so the caller must drop or clear the slot and
    // not release it twice.
    if (load32(array + kName) != 0) eng_steps::mem_free(rt, load32(array + kName), self);
    const GuestVa block = load32(array + kElements);
    // A string array whose block was never allocated (a read or copy that gave up) owns no
    // strings.
    if (block != 0) {
        if (load32(array + kFormat) == kFormatString) free_strings(rt, block, load32(array + kCount), self);
        eng_steps::mem_free(rt, block, self);
    }
}

void list_destroy(Routine& rt, GuestVa list, GuestVa self) {
    const GuestVa slots = load32(list + kSlots);
    if (slots != 0) {
        const uint32_t slot_count = load32(list + kSlotCount);
        for (uint32_t i = 0; i < slot_count; ++i) array_release(rt, slot_at(slots, i), self);
        eng_steps::mem_free(rt, slots, self);
    }
    // Resetting both fields leaves a valid empty list, so destroying it again does nothing and
    // list_copy can fill it anew.
    store32(list + kSlots, 0);
    store32(list + kSlotCount, 0);
}

void list_copy(Routine& rt, GuestVa destination, GuestVa source, GuestVa self) {
    // The old contents go first, so source and destination must be different lists: a list copied
    // onto itself would end up empty.
    list_destroy(rt, destination, self);
    const uint32_t slot_count = load32(source + kSlotCount);
    store32(destination + kSlotCount, slot_count);
    if (static_cast<int32_t>(slot_count) <= 0) return;
    // The slots start cleared because a failed copy destroys the whole list, including slots that
    // were never reached.
    const GuestVa slots = alloc_cleared(rt, slot_count * kSlotSize, self);
    store32(destination + kSlots, slots);
    if (slots == 0) {
        store32(destination + kSlotCount, 0);
        return;
    }
    const GuestVa from = load32(source + kSlots);
    for (uint32_t i = 0; i < slot_count; ++i) {
        if (!array_copy(rt, slot_at(slots, i), slot_at(from, i), self)) {
            // The copy is all or nothing: one refused block leaves the destination empty, with no
            // partial list and no result to report it.
            list_destroy(rt, destination, self);
            return;
        }
    }
}
}  // namespace guest::data_array
