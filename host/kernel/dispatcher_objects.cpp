/*
 * Backs guest synchronization objects with host waitables and carries the guest's create, set,
 * reset and release calls over to them. Objects in guest memory are found by address in a fixed
 * table under one lock; objects made by the Nt calls live in the handle table and are known to the
 * guest by a token. Creation makes the host object first and then enters it, and later operations
 * resolve the address or token to a reference and act on that. Events the title laid out itself
 * join the address table at first use.
 */
#include "host/kernel/dispatcher_objects.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/kernel/kernel_config.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/log.h"

namespace {

// kRegistered entries come from ke_shadow_register and kTitleBuilt ones from title_kevent_host.
// The kind, not the address, marks an entry as free.
enum ShadowKind : uint32_t { kFree = 0, kRegistered = 1, kTitleBuilt = 2 };

struct ShadowEntry {
    GuestVa va = 0;
    HostHandle object;
    uint32_t kind = kFree;
};

// Every read and write of the table happens under its lock; host operations on the object
// found happen after the lock is released, on the reference the lookup returned.
std::mutex g_shadow_lock;
ShadowEntry g_shadow[kKeShadowEntries];
LogLimit g_title_event_messages{16};

bool title_kevents_enabled() {
    return kernel_config().title_kevents;
}

// The caller must hold g_shadow_lock, and the pointer is good only while it does. Free entries are
// skipped by kind, so an address matches only a live entry.
ShadowEntry* shadow_find(GuestVa va) {
    for (ShadowEntry& e : g_shadow)
        if (e.kind != kFree && e.va == va) return &e;
    return nullptr;
}

// Call this under the lock and only after shadow_find has failed; otherwise one address could end
// up in two entries.
ShadowEntry* shadow_free_entry() {
    for (ShadowEntry& e : g_shadow)
        if (e.kind == kFree) return &e;
    return nullptr;
}

// Writes the 16 header bytes with Size 16, Inserted 1 and a zeroed wait list. For type 1 the first
// word reads 0x01100001.
void write_header(GuestVa va, uint8_t type, int32_t signal_state) {
    store8(va + 0, type);
    store8(va + 1, 0);
    store8(va + 2, 16);
    store8(va + 3, 1);
    store32(va + 4, static_cast<uint32_t>(signal_state));
    store32(va + 8, 0);
    store32(va + 12, 0);
}

// The pointer is borrowed from the handle. A temporary handle passed inline lives until the end of
// the whole call expression, which is long enough for the host operation.
platform::Waitable* waitable_of(const HostHandle& h) { return h ? h.get()->waitable.get() : nullptr; }

// A Ke object's host object: the shadow entry, else the value taken as a guest handle.
HostHandle ke_object_or_handle(GuestVa va) {
    // The table is asked first, so a value that is both a known object address and a handle is
    // taken as the address.
    if (HostHandle h = ke_shadow_lookup(va)) return h;
    return handle_table_resolve(va);
}

// Enters a newly created Nt object: on success the token goes to out (when given); a full
// table closes the object again and reports the missing resources.
NTSTATUS enter_new_object(const HostHandle& object, GuestVa out, GuestHandleToken* token) {
    *token = handle_table_insert(object, true);
    // Token 0 means that no handle was entered, so nothing else would close the object.
    if (*token == 0) {
        host_handle_close(object);
        return kStatusInsufficientResources;
    }
    // With a null out the object stays in the handle table and the call succeeds, but the guest is
    // not told the token.
    if (out) store32(out, *token);
    return kStatusSuccess;
}

}  // namespace

// Initializing the same address again swaps in the new host object and gives up the old one. When
// the table is full, it is the new object that is given up, and later lookups of va find nothing.
void ke_shadow_register(GuestVa va, HostHandle object) {
    if (va == 0 || !object) return;
    HostHandle replaced;
    {
        std::lock_guard<std::mutex> g(g_shadow_lock);
        if (ShadowEntry* e = shadow_find(va)) {
            replaced = std::move(e->object);
            e->object = std::move(object);
        } else if (ShadowEntry* f = shadow_free_entry()) {
            *f = {va, std::move(object), kRegistered};
        } else {
            LOG_INFO(kernel, "Ke shadow table full; dropping VA 0x%08X", va);
            replaced = std::move(object);
        }
    }
    // Holds either the object that was replaced or the new one that found no room. It is closed
    // here, after the lock is released.
    if (replaced) host_handle_close(std::move(replaced));
}

// The handle is copied under the lock, so the caller's reference stays good even if another thread
// removes the entry straight afterwards.
HostHandle ke_shadow_lookup(GuestVa va) {
    if (va == 0) return nullptr;
    std::lock_guard<std::mutex> g(g_shadow_lock);
    ShadowEntry* e = shadow_find(va);
    return e ? e->object : nullptr;
}

// The object is moved out before the entry is reset, so that the close can wait until the lock is
// released. An unknown address does nothing.
void ke_shadow_remove(GuestVa va) {
    if (va == 0) return;
    HostHandle dropped;
    {
        std::lock_guard<std::mutex> g(g_shadow_lock);
        if (ShadowEntry* e = shadow_find(va)) {
            dropped = std::move(e->object);
            *e = {};
        }
    }
    if (dropped) host_handle_close(std::move(dropped));
}

void ke_shadow_clear() {
    std::lock_guard<std::mutex> g(g_shadow_lock);
    for (ShadowEntry& e : g_shadow) e = {};
}

// Finds or creates the host event of a title-built event, and answers null for anything else so
// that callers can fall back to the plain lookup. The address must be word aligned, at least
// 0x10000, and have bits 26 to 30 clear: 0x80010000 passes that test, 0x04000000 does not.
HostHandle title_kevent_host(GuestVa va, uint8_t* type) {
    // The header and the state word must lie in mapped guest memory (the last word of RAM or
    // of the contiguous window passes the address test but its state word does not).
    if (!title_kevents_enabled() || va < 0x10000 || (va & 3) || (va & 0x7C000000) || !rtl::guest_range_ok(va, 8))
        return nullptr;
    const uint32_t header = load32(va);
    const uint8_t t = header & 0xFF;
    // Accepts types 0 and 1 with Size 4, for example 0x00040001, a synchronization event. The Size
    // of 16 stored by write_header keeps objects set up by the Ke initialize calls out of this
    // path.
    if (t > 1 || ((header >> 16) & 0xFF) != 4) return nullptr;
    if (type) *type = t;
    std::lock_guard<std::mutex> g(g_shadow_lock);
    // An address entered by ke_shadow_register is not title-built, even if its header now looks
    // so; the answer is null and the caller uses its own lookup.
    if (ShadowEntry* e = shadow_find(va)) return e->kind == kTitleBuilt ? e->object : nullptr;
    ShadowEntry* f = shadow_free_entry();
    if (!f) return nullptr;
    // The event starts in the state the title left in the word at +4. It is created while the lock
    // is held, so two threads meeting the same new event cannot each make one.
    HostHandle h = host_object_for(platform::event_create(t == 0, load_s32(va + 4) != 0));
    if (!h) return nullptr;
    *f = {va, h, kTitleBuilt};
    if (log_limit_take(g_title_event_messages))
        LOG_INFO(kernel, "event 0x%08X built by the title: host event created (%s)", va,
                     t == 1 ? "synchronization" : "notification");
    return h;
}

// Type 0 makes a notification event, any other value a synchronization event. The header is
// written only once a host event exists, so a failed creation leaves guest memory as it was.
uint32_t ke_initialize_event(GuestVa event, uint32_t type, uint32_t state) {
    if (!kobj_buffer_ok(event, 16, "KeInitializeEvent")) return 0;
    // State and InitialOwner are console BOOLEANs: only their low byte is defined.
    HostHandle h = host_object_for(platform::event_create(type == 0, (state & 0xFF) != 0));
    if (!h) {
        LOG_ERROR(kernel, "KeInitializeEvent: no host event (error %u)", 8u);
        return 0;
    }
    // If the address held a title-built event, its entry keeps that kind, but the new header's
    // Size 16 makes title_kevent_host turn it away before it reaches the table.
    ke_shadow_register(event, std::move(h));
    write_header(event, type ? kHeaderTypeSynchronizationEvent : kHeaderTypeNotificationEvent, (state & 0xFF) ? 1 : 0);
    return 0;
}

uint32_t ke_initialize_mutant(GuestVa mutant, uint32_t initial_owner) {
    if (!kobj_buffer_ok(mutant, 16, "KeInitializeMutant")) return 0;
    // Only the low byte counts: 0x100 means not owned, 0x101 means owned.
    const bool owned = (initial_owner & 0xFF) != 0;
    ke_shadow_register(mutant, host_object_for(platform::mutant_create(owned)));
    write_header(mutant, kHeaderTypeMutant, owned ? 1 : 0);
    return 0;
}

// The limit is kept by the host semaphore alone. The header receives the starting count, and
// ke_release_semaphore does not write it again.
uint32_t ke_initialize_semaphore(GuestVa semaphore, int32_t count, int32_t limit) {
    if (!kobj_buffer_ok(semaphore, 16, "KeInitializeSemaphore")) return 0;
    HostHandle h = host_object_for(platform::semaphore_create(count, limit));
    if (!h) {
        LOG_ERROR(kernel, "KeInitializeSemaphore: no host semaphore (error %u)", 87u);
        return 0;
    }
    ke_shadow_register(semaphore, std::move(h));
    write_header(semaphore, kHeaderTypeSemaphore, count);
    return 0;
}

// Tries the title-built path first, which answers the earlier state as 0 or 1. Otherwise the value
// may be an object address or a guest handle, and the answer tells whether the host set succeeded.
uint32_t ke_set_event(GuestVa event, uint32_t, uint32_t) {
    if (HostHandle h = title_kevent_host(event, nullptr)) {
        const uint32_t previous = load_s32(event + 4) != 0 ? 1 : 0;
        // The state word is written before the host event is set, so a thread released by the set
        // does not find the old value there.
        store32(event + 4, 1);
        platform::event_set(waitable_of(h));
        return previous;
    }
    HostHandle h = ke_object_or_handle(event);
    return platform::event_set(waitable_of(h)) ? 1 : 0;
}

uint32_t ke_set_event_boost_priority(GuestVa event, GuestVa) {
    platform::event_set(waitable_of(ke_shadow_lookup(event)));
    return 0;
}

uint32_t ke_pulse_event(GuestVa event, uint32_t, uint32_t) {
    if (HostHandle h = title_kevent_host(event, nullptr)) {
        platform::event_pulse(waitable_of(h));
        // A pulse leaves the event unsignalled, so the state word ends at 0 whatever it held
        // before.
        store32(event + 4, 0);
        return 0;
    }
    platform::event_pulse(waitable_of(ke_shadow_lookup(event)));
    return 0;
}

uint32_t ke_reset_event(GuestVa event) {
    if (HostHandle h = title_kevent_host(event, nullptr)) {
        store32(event + 4, 0);
        platform::event_reset(waitable_of(h));
        return 0;
    }
    platform::event_reset(waitable_of(ke_shadow_lookup(event)));
    return 0;
}

uint32_t ke_release_mutant(GuestVa mutant, uint32_t, uint32_t, uint32_t) {
    platform::mutant_release(waitable_of(ke_shadow_lookup(mutant)));
    return 0;
}

uint32_t ke_release_semaphore(GuestVa semaphore, uint32_t, int32_t adjustment, uint32_t) {
    platform::semaphore_release(waitable_of(ke_shadow_lookup(semaphore)), adjustment, nullptr);
    return 0;
}

// No host object is made; the 16 bytes of guest memory are the whole device queue. A null address
// is passed over quietly.
uint32_t ke_initialize_device_queue(GuestVa device_queue) {
    if (device_queue && kobj_buffer_ok(device_queue, 16, "KeInitializeDeviceQueue"))
        std::memset(guest_ptr(device_queue), 0, 16);
    return 0;
}

// Fills 32 bytes: the header, the count at +12 and 16 cleared bytes after it. The answer is the
// address passed in, even when it is null or the buffer check fails.
uint32_t ke_initialize_queue(GuestVa queue, uint32_t count) {
    if (queue && kobj_buffer_ok(queue, 32, "KeInitializeQueue")) {
        store8(queue + 0, 0);
        store8(queue + 1, 0);
        store8(queue + 2, 0);
        store8(queue + 3, 1);
        store32(queue + 4, 0);
        store32(queue + 8, 0);
        store32(queue + 12, count);
        std::memset(guest_ptr(queue + 16), 0, 16);
    }
    return queue;
}

// The output address is checked before anything is created, so a bad pointer leaves no object
// behind. On later failures the guest's handle is set to 0.
NTSTATUS nt_create_event(GuestVa event_handle, GuestVa, uint32_t event_type, uint32_t initial_state) {
    if (event_handle && !kobj_buffer_ok(event_handle, 4, "NtCreateEvent")) return kStatusAccessViolation;
    const bool initial = (initial_state & 0xFF) != 0;
    HostHandle h = host_object_for(platform::event_create(event_type == 0, initial));
    GuestHandleToken token = 0;
    // This is also the answer when the host event cannot be made; the other branch overwrites it.
    NTSTATUS status = kStatusInsufficientResources;
    if (!h) {
        kobj_log(0, "SYNC", "NtCreateEvent: no host event (error %u)", 8u);
        if (event_handle) store32(event_handle, 0);
    } else {
        kobj_log(3, "SYNC", "NtCreateEvent: handle=%p, type=%s, initial=%d", static_cast<void*>(h.get()),
                 event_type ? "synchronization" : "notification", initial ? 1 : 0);
        status = enter_new_object(h, event_handle, &token);
        if (status != kStatusSuccess && event_handle) store32(event_handle, 0);
    }
    LOG_INFO(kernel, "[BRIDGE] NtCreateEvent: handle_ptr=0x%08X type=%u init=%u \u2192 status=0x%08X handle=0x%08X",
                 event_handle, event_type, initial_state, status,
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h.get())));
    return status;
}

NTSTATUS nt_create_mutant(GuestVa mutant_handle, GuestVa, uint32_t initial_owner) {
    if (mutant_handle && !kobj_buffer_ok(mutant_handle, 4, "NtCreateMutant")) return kStatusAccessViolation;
    const bool owned = (initial_owner & 0xFF) != 0;
    HostHandle h = host_object_for(platform::mutant_create(owned));
    if (!h) {
        kobj_log(0, "SYNC", "NtCreateMutant: CreateMutexW failed (error %u)", 8u);
        return kStatusInsufficientResources;
    }
    kobj_log(3, "SYNC", "NtCreateMutant: handle=%p initial_owner=%d", static_cast<void*>(h.get()), owned ? 1 : 0);
    GuestHandleToken token;
    return enter_new_object(h, mutant_handle, &token);
}

// The bounds of the two counts are left to the host: a refused pair ends as insufficient
// resources, with the guest's handle not written.
NTSTATUS nt_create_semaphore(GuestVa semaphore_handle, GuestVa, int32_t initial_count, int32_t maximum_count) {
    if (semaphore_handle && !kobj_buffer_ok(semaphore_handle, 4, "NtCreateSemaphore")) return kStatusAccessViolation;
    HostHandle h = host_object_for(platform::semaphore_create(initial_count, maximum_count));
    if (!h) {
        kobj_log(0, "SYNC", "NtCreateSemaphore: no host semaphore (error %u)", 87u);
        return kStatusInsufficientResources;
    }
    kobj_log(3, "SYNC", "NtCreateSemaphore: handle=%p, initial=%d, max=%d", static_cast<void*>(h.get()),
             initial_count, maximum_count);
    GuestHandleToken token;
    return enter_new_object(h, semaphore_handle, &token);
}

NTSTATUS nt_clear_event(uint32_t event_handle) {
    if (!platform::event_reset(waitable_of(handle_table_resolve(event_handle)))) {
        kobj_log(0, "SYNC", "NtClearEvent: ResetEvent failed (error %u)", 6u);
        return kStatusInvalidHandle;
    }
    return kStatusSuccess;
}

// Answers success whether or not the handle names an event, unlike nt_clear_event and
// nt_set_event.
NTSTATUS nt_pulse_event(uint32_t event_handle, GuestVa) {
    platform::event_pulse(waitable_of(handle_table_resolve(event_handle)));
    return kStatusSuccess;
}

// The previous state is reported as 0 and written before the handle is resolved, so it is stored
// even when the call then fails. An unusable address is skipped and does not stop the set.
NTSTATUS nt_set_event(uint32_t event_handle, GuestVa previous_state) {
    if (previous_state && kobj_buffer_ok(previous_state, 4, "NtSetEvent")) store32(previous_state, 0);
    HostHandle h = handle_table_resolve(event_handle);
    if (!platform::event_set(waitable_of(h))) {
        kobj_log(0, "SYNC", "NtSetEvent: SetEvent failed for handle %p (error %u)", static_cast<void*>(h.get()), 6u);
        return kStatusInvalidHandle;
    }
    return kStatusSuccess;
}

// Separates a mutant held by another thread from a handle that names no mutant, since the two have
// different statuses. The count is written only after a successful release.
NTSTATUS nt_release_mutant(uint32_t mutant_handle, GuestVa previous_count) {
    switch (platform::mutant_release(waitable_of(handle_table_resolve(mutant_handle)))) {
    case platform::MutantRelease::released:
        if (previous_count && kobj_buffer_ok(previous_count, 4, "NtReleaseMutant")) store32(previous_count, 0);
        return kStatusSuccess;
    case platform::MutantRelease::not_owner:
        kobj_log(0, "SYNC", "NtReleaseMutant: ReleaseMutex failed (error %u)", 288u);
        return kStatusMutantNotOwned;
    default:
        kobj_log(0, "SYNC", "NtReleaseMutant: ReleaseMutex failed (error %u)", 6u);
        return kStatusInvalidHandle;
    }
}

NTSTATUS nt_release_semaphore(uint32_t semaphore_handle, int32_t release_count, GuestVa previous_count) {
    // Checked before the release, so a bad pointer fails the call while the count is still
    // untouched.
    if (previous_count && !kobj_buffer_ok(previous_count, 4, "NtReleaseSemaphore")) return kStatusAccessViolation;
    HostHandle h = handle_table_resolve(semaphore_handle);
    int32_t previous = 0;
    if (!platform::semaphore_release(waitable_of(h), release_count, &previous)) {
        kobj_log(0, "SYNC", "NtReleaseSemaphore: failed for handle %p (error %u)", static_cast<void*>(h.get()), 298u);
        return kStatusInvalidHandle;
    }
    if (previous_count) store32(previous_count, static_cast<uint32_t>(previous));
    return kStatusSuccess;
}
