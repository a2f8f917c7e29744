#pragma once
// The guest handle table: guest code holds 32-bit handle values, the host objects behind them
// (events, mutants, semaphores, files, threads, timers) are reference-counted host records.
// A bridge that creates a host object enters it here and gives the title a token; a bridge
// that receives a handle resolves it back and holds the object while it works on it, so a
// close on another thread only drops the table's reference.
#include "host/core/guest_status.h"
#include <cstdint>
#include <memory>

#include "host/core/cpu_context.h"
#include "host/core/guest_types.h"
#include "host/platform/waitable.h"


// The status values shared by every export come with the kernel call layer; the ones below
// are those of objects and waits.
#include "host/kernel/kernel_call.h"

// A host object named by guest handles. Kinds with closing steps of their own (a file's
// deferred truncation, an open directory enumeration) derive from it.
struct HostObject {
    virtual ~HostObject() = default;
    // Runs when the title closes a handle that names the object.
    virtual void on_close() {}
    // Runs after on_close when the title closes the last handle that names the object (others
    // may still hold it, an operation at work on another thread); its status is NtClose's.
    virtual NTSTATUS on_last_close() { return kStatusSuccess; }
    // Table slots that hold the object (under the table's lock).
    uint32_t handles = 0;
    // What a wait on the handle waits for; null when nothing can wait on the object.
    platform::WaitablePtr waitable;
};
using HostHandle = std::shared_ptr<HostObject>;

HostHandle host_object_for(platform::WaitablePtr waitable);

using GuestHandleToken = uint32_t;

inline constexpr uint32_t kHandleTableSlots = 16383;
inline constexpr GuestHandleToken kHandleTokenBase = 0x48000000;
// Pseudo handles the console names: the current process and the current thread.
inline constexpr uint32_t kCurrentProcessHandle = 0xFFFFFFFF;
inline constexpr uint32_t kCurrentThreadHandle = 0xFFFFFFFE;
// The console's "\\??" directory, as the root of an object-attributes record.
inline constexpr uint32_t kDosDevicesRootHandle = 0xFFFFFFFD;
// Fixed values handed out without a table slot: the raw disc device, directory objects,
// symbolic-link objects and the two first-thread handles.
inline constexpr uint32_t kRawDiscHandle = 0xDECD0001;
inline constexpr uint32_t kDirectoryObjectHandle = 0xBEEF0010;
inline constexpr uint32_t kSymbolicLinkHandle = 0xDEAD0001;
inline constexpr uint32_t kMainThreadHandle = 0xBEEF0001;
inline constexpr uint32_t kFirstThreadHandle = 0xBEEF0002;

// Slot of a table token (0x48000000 | (slot + 1)), or -1 for any other value.
int32_t handle_token_slot(uint32_t value);
bool handle_is_fixed_value(uint32_t value);

// Enters an object: 0 for a null object or a full table (the caller reports its failure and
// drops its object). Without new_slot a slot already holding the same object is reused.
GuestHandleToken handle_table_insert(const HostHandle& object, bool new_slot);

// The object a guest value names: the slot's object for a table token, the pseudo objects
// for the current process and thread, null for anything else (including free slots).
HostHandle handle_table_resolve(uint32_t value);
// As handle_table_resolve for the root-directory handle of an object-attributes record,
// where the console's "\\??" value also names no host object.
HostHandle handle_table_resolve_root(uint32_t value);

// Runs the object's closing steps and drops the caller's reference; 0xC0000008 for null.
NTSTATUS host_handle_close(HostHandle object);

// Guest kernel object attached to a table slot (a guest thread object for thread handles).
// Attaching gives the new object a reference and releases the one it replaces.
GuestVa handle_attached_object(uint32_t token);
void handle_attach_object(uint32_t token, GuestVa object);
void handle_detach_object(uint32_t token);

// Drops every slot without running closing steps (process end and tests).
void handle_table_clear();

// Exports. NtClose answers what the object's last close answers (a file whose new bytes could
// not be put in place, say); other closes succeed.
NTSTATUS nt_close(uint32_t handle);
NTSTATUS nt_duplicate_object(uint32_t source_handle, GuestVa target_handle, uint32_t options);
NTSTATUS ob_reference_object_by_handle(uint32_t handle, GuestVa object_type, GuestVa returned_object);
NTSTATUS obf_reference_object(GuestVa object);
NTSTATUS obf_dereference_object(GuestVa object);

// Services of other parts of the kernel that these modules call. Each is optional: an
// uninstalled hook does nothing (or gives the neutral answer named beside it).
struct KernelObjectHooks {
    // Thread-object pool: references on objects attached to handles; the calling thread's
    // guest thread object (0: none).
    void (*object_addref)(GuestVa object) = nullptr;
    void (*object_release)(GuestVa object) = nullptr;
    GuestVa (*current_thread_object)() = nullptr;
    // Asynchronous file I/O: forget the completion event of a file handle being closed; the
    // completion event a wait on a file handle waits for (null: none); run one queued I/O
    // completion routine.
    void (*file_event_close)(uint32_t handle) = nullptr;
    platform::WaitablePtr (*file_event_for_handle)(uint32_t handle) = nullptr;
    void (*io_apc_call)(const IoApcEntry& apc) = nullptr;
    // Kernel call layer: one line of the kernel log; whether the call in progress is within
    // the log budget (false); whether a guest buffer may be used (true for addresses at or
    // above 0x1000).
    void (*log)(int level, const char* category, const char* text) = nullptr;
    bool (*call_traced)() = nullptr;
    bool (*buffer_check)(GuestVa va, uint32_t length, const char* caller) = nullptr;
    // Guest CPU lock: let a thread waiting for the guest CPU run before blocking on a lock.
    void (*guest_cpu_wake_waiters)() = nullptr;
    // Executable range of the title image [begin, end) (false: unknown).
    bool (*title_code_range)(GuestVa* begin, GuestVa* end) = nullptr;
};

// Installed once at start-up, before guest threads run.
void kernel_object_hooks_install(const KernelObjectHooks& hooks);
const KernelObjectHooks& kernel_object_hooks();

// Connects the hooks of the kernel call layer (its log, log budget and guest-buffer check);
// defined beside the bridge rows of these exports, called once at start-up.
void kernel_objects_connect_call_layer();

// Helpers over the hooks shared by the object modules.
void kobj_log(int level, const char* category, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool kobj_buffer_ok(GuestVa va, uint32_t length, const char* caller);
