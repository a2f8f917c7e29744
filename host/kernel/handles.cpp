/*
 * Maps 32-bit guest handle values to reference-counted host objects and builds closing,
 * duplicating and referencing on top of that. Inserting places an object in a slot and yields a
 * token; resolving copies the slot's reference out, so the object outlives a close on another
 * thread while the caller works on it. A second array, indexed by the same slots, holds the guest
 * kernel object attached to a token and is changed by atomic exchange, not under the table lock.
 * References on those guest objects and file events go through the installed hooks, each tested
 * before it is called.
 */
#include "host/kernel/handles.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/core/guest_memory.h"
#include "host/kernel/rtl_guest.h"
#include "host/platform/log.h"

namespace {

KernelObjectHooks g_hooks;

// Slots hold the table's reference on each object. One short lock covers a slot read with
// its reference taken, so a resolve never picks up an object a concurrent close is freeing;
// it is held only for the slot work, never around closing steps or host calls.
std::mutex g_table_lock;
// Each occupied slot counts once in its object's handles, so an object named by two tokens has a
// count of 2. Slot and count change together under the lock.
HostHandle g_slots[kHandleTableSlots];
std::atomic<GuestVa> g_attached[kHandleTableSlots];

// The pseudo objects of the current process and thread: something to hold, nothing to wait on.
const HostHandle& pseudo_object(uint32_t value) {
    static const HostHandle process = std::make_shared<HostObject>();
    static const HostHandle thread = std::make_shared<HostObject>();
    return value == kCurrentProcessHandle ? process : thread;
}

LogLimit g_duplicate_failures{8};

}  // namespace

void kernel_object_hooks_install(const KernelObjectHooks& hooks) { g_hooks = hooks; }
const KernelObjectHooks& kernel_object_hooks() { return g_hooks; }

// Formats into a fixed buffer, so text beyond 511 characters is cut. With no log hook it returns
// before doing any formatting.
void kobj_log(int level, const char* category, const char* format, ...) {
    if (!g_hooks.log) return;
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    g_hooks.log(level, category, text);
}

bool kobj_buffer_ok(GuestVa va, uint32_t length, const char* caller) {
    if (g_hooks.buffer_check) return g_hooks.buffer_check(va, length, caller);
    // Without the call layer's check the range must still lie in mapped guest memory.
    return rtl::guest_range_ok(va, length);
}

HostHandle host_object_for(platform::WaitablePtr waitable) {
    if (!waitable) return nullptr;
    auto o = std::make_shared<HostObject>();
    o->waitable = std::move(waitable);
    return o;
}

// Tokens carry slot + 1 so that the bare base value names nothing: 0x48000001 gives slot 0,
// 0x48003FFF gives the last slot, 16382, while 0x48000000 and 0x48004000 both give -1.
int32_t handle_token_slot(uint32_t value) {
    if ((value & 0xFF000000u) != kHandleTokenBase) return -1;
    const uint32_t n = value & 0x00FFFFFFu;
    if (n == 0 || n > kHandleTableSlots) return -1;
    return static_cast<int32_t>(n - 1);
}

bool handle_is_fixed_value(uint32_t value) {
    return value == kRawDiscHandle || value == kDirectoryObjectHandle || value == kSymbolicLinkHandle ||
           value == kMainThreadHandle || value == kFirstThreadHandle;
}

GuestHandleToken handle_table_insert(const HostHandle& object, bool new_slot) {
    if (!object) return 0;
    {
        std::lock_guard<std::mutex> g(g_table_lock);
        // Reusing a slot leaves the handles count alone: both callers then share one token, and a
        // single close of it frees the slot.
        if (!new_slot)
            for (uint32_t i = 0; i < kHandleTableSlots; ++i)
                if (g_slots[i] == object) return kHandleTokenBase | (i + 1);
        for (uint32_t i = 0; i < kHandleTableSlots; ++i) {
            if (!g_slots[i]) {
                g_slots[i] = object;
                object->handles++;
                return kHandleTokenBase | (i + 1);
            }
        }
    }
    LOG_WARN(kernel, "[BRIDGE] handle table full");
    return 0;
}

// The return value is copied while the lock is still held, which is what takes the caller's
// reference. A free slot yields null just as a value outside the table does.
HostHandle handle_table_resolve(uint32_t value) {
    if (value == kCurrentProcessHandle || value == kCurrentThreadHandle) return pseudo_object(value);
    const int32_t slot = handle_token_slot(value);
    if (slot < 0) return nullptr;
    std::lock_guard<std::mutex> g(g_table_lock);
    return g_slots[slot];
}

HostHandle handle_table_resolve_root(uint32_t value) {
    if (value == kDosDevicesRootHandle) return nullptr;
    return handle_table_resolve(value);
}

NTSTATUS host_handle_close(HostHandle object) {
    if (!object) return kStatusInvalidHandle;
    object->on_close();
    return kStatusSuccess;
}

GuestVa handle_attached_object(uint32_t token) {
    const int32_t slot = handle_token_slot(token);
    return slot < 0 ? 0 : g_attached[slot].load();
}

void handle_attach_object(uint32_t token, GuestVa object) {
    const int32_t slot = handle_token_slot(token);
    if (slot < 0) return;
    // The new object gains its reference before the old one loses its own, so attaching the same
    // object again cannot drop its count to zero in between. The exchange hands each old value to
    // one thread, which alone releases it.
    if (object && g_hooks.object_addref) g_hooks.object_addref(object);
    const GuestVa old = g_attached[slot].exchange(object);
    if (old && g_hooks.object_release) g_hooks.object_release(old);
}

void handle_detach_object(uint32_t token) { handle_attach_object(token, 0); }

void handle_table_clear() {
    std::lock_guard<std::mutex> g(g_table_lock);
    for (uint32_t i = 0; i < kHandleTableSlots; ++i) {
        if (g_slots[i]) g_slots[i]->handles--;
        g_slots[i].reset();
        g_attached[i].store(0);
    }
}

// Values that are not table tokens, such as the fixed and pseudo handles, succeed without touching
// the table, and so does a token whose slot is already free.
NTSTATUS nt_close(uint32_t handle) {
    if (g_hooks.call_traced && g_hooks.call_traced()) {
        LOG_DEBUG(kernel, "NtClose: handle=0x%08X", handle);
    }
    // Done while the slot is still occupied: once it is freed, another thread's insert may hand
    // out the same handle value, and its event must not be the one forgotten.
    if (g_hooks.file_event_close) g_hooks.file_event_close(handle);
    const int32_t slot = handle_token_slot(handle);
    if (slot < 0) return kStatusSuccess;
    handle_detach_object(handle);
    HostHandle object;
    bool last = false;
    {
        std::lock_guard<std::mutex> g(g_table_lock);
        object = std::move(g_slots[slot]);
        g_slots[slot].reset();
        // Decided under the lock, so when two threads close two handles of one object, just one of
        // them sees the count reach 0 and runs the last-close step.
        if (object) last = --object->handles == 0;
    }
    if (!object) return kStatusSuccess;
    // The closing steps run outside the table lock. The call receives its own copy of the
    // reference, so the object is still alive for on_last_close below.
    host_handle_close(object);
    return last ? object->on_last_close() : kStatusSuccess;
}

NTSTATUS nt_duplicate_object(uint32_t source_handle, GuestVa target_handle, uint32_t options) {
    HostHandle object = handle_table_resolve(source_handle);
    // The target is checked before the source's result, so a call with both wrong reports the
    // target.
    if (target_handle == 0) return kStatusInvalidParameter;
    if (!kobj_buffer_ok(target_handle, 4, "NtDuplicateObject")) return kStatusAccessViolation;
    if (!object) {
        if (log_limit_take(g_duplicate_failures)) {
            LOG_INFO(kernel, "NtDuplicateObject: token=0x%08X handle=%p failed (error %lu)",
                         source_handle, static_cast<void*>(nullptr), 6ul);
        }
        return kStatusInvalidHandle;
    }
    // A new slot is forced so that source and duplicate can be closed independently; the object's
    // handles count rises by one.
    const GuestHandleToken token = handle_table_insert(object, true);
    if (token == 0) return kStatusInsufficientResources;
    store32(target_handle, token);
    const GuestVa attached = handle_attached_object(source_handle);
    if (attached) handle_attach_object(token, attached);
    // Closing the source is a full close: its slot is freed and its attached object released.
    if (options & 1) nt_close(source_handle);
    return kStatusSuccess;
}

// Looks up the guest object behind a handle and takes a reference on it. A valid handle with
// nothing attached, a fixed value or the current-process handle succeeds with object 0; an unknown
// value or a free slot gives the invalid-handle status, and 0 is stored in that case too.
NTSTATUS ob_reference_object_by_handle(uint32_t handle, GuestVa object_type, GuestVa returned_object) {
    GuestVa object = 0;
    NTSTATUS status = kStatusSuccess;
    if (handle == kCurrentThreadHandle) {
        object = g_hooks.current_thread_object ? g_hooks.current_thread_object() : 0;
    } else if (handle_token_slot(handle) >= 0 && handle_table_resolve(handle)) {
        object = handle_attached_object(handle);
    } else if (!handle_is_fixed_value(handle) && handle != kCurrentProcessHandle) {
        status = kStatusInvalidHandle;
    }
    if (object && g_hooks.object_addref) g_hooks.object_addref(object);
    if (returned_object && kobj_buffer_ok(returned_object, 4, "ObReferenceObjectByHandle"))
        store32(returned_object, object);
    return status;
}

NTSTATUS obf_reference_object(GuestVa object) {
    if (object && g_hooks.object_addref) g_hooks.object_addref(object);
    return kStatusSuccess;
}

NTSTATUS obf_dereference_object(GuestVa object) {
    if (object && g_hooks.object_release) g_hooks.object_release(object);
    return kStatusSuccess;
}
