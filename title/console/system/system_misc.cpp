// The system library's time, memory-status, debug-output, last-error, event and wait
// routines: stdcall, over the kernel's exports as the console library calls them.
#include <cstdint>

#include "host/core/guest_atomic.h"
#include "host/core/guest_status.h"
#include "host/core/translated.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/title_hooks.h"
#include "title/console/system/system_names.h"
#include "title/console/system/system_state.h"

namespace guest::system {
namespace {

constexpr uint32_t kWaitIoCompletion = 0xC0;
constexpr uint32_t kInfinite = 0xFFFFFFFFu, kWaitFailed = 0xFFFFFFFFu;
constexpr uint32_t kUserMode = 1;
constexpr uint32_t kMmStatisticsBytes = 36;
constexpr uint32_t kPage = 4096;
constexpr uint32_t kTotalVirtualBytes = 0x7FFE0000;
constexpr uint32_t kErrorNotEnoughMemory = 8;
// The kernel's index of the language among its settings.
constexpr uint32_t kSettingLanguage = 7;

thread_local uint32_t t_last_error = 0;

// Pushes a relative time-out of ms milliseconds in 100-ns units into an 8-byte local on the
// guest stack and returns its address.
GuestVa push_relative_timeout(uint32_t ms) {
    cpu.esp -= 8;
    store64(cpu.esp, static_cast<uint64_t>(-static_cast<int64_t>(ms) * 10000));
    return cpu.esp;
}
}  // namespace
}  // namespace guest::system

using namespace guest::system;

void guest::system::set_last_error(uint32_t code) { t_last_error = code; }

// DWORD GetTickCount(): the kernel's millisecond tick, which the push-buffer poller moves from
// its own thread.
GUEST_FUNCTION(SysGetTickCount, 0xFE100400) {
    cpu.eax = guest_load_acquire32(kernel_data_base() + kKernelDataTickCount);
    ret();
}

// DWORD SleepEx(ms, alertable): waits ms milliseconds through KeDelayExecutionThread; an
// alertable wait first runs the thread's queued completion routines and then returns
// WAIT_IO_COMPLETION (0xC0) at once; else 0.
GUEST_FUNCTION(SysSleep, 0x1CE9E9) {
    const uint32_t ms = stack_arg32(0), alertable = stack_arg32(1);
    const uint32_t esp0 = cpu.esp;
    const GuestVa interval = push_relative_timeout(ms == kInfinite ? 0x7FFFFFFFu : ms);
    push32(interval);
    push32(alertable);
    push32(kUserMode);
    kernel_call_export(KernelExport::KeDelayExecutionThread, gva::SysSleep);
    cpu.esp = esp0;
    cpu.eax = cpu.eax == kStatusUserApc ? kWaitIoCompletion : 0;
    ret(8);
}

// void GlobalMemoryStatus(MEMORYSTATUS* status): the 32-byte record from MmQueryStatistics.
GUEST_FUNCTION(SysGlobalMemoryStatus, 0xFE100414) {
    const GuestVa status = stack_arg32(0);
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= kMmStatisticsBytes;
    const GuestVa stats = cpu.esp;
    store32(stats, kMmStatisticsBytes);
    push32(stats);
    kernel_call_export(KernelExport::MmQueryStatistics, gva::SysGlobalMemoryStatus);
    const uint32_t total = load32(stats + 4) * kPage, available = load32(stats + 8) * kPage;
    cpu.esp = esp0;
    store32(status + 0, 32);
    store32(status + 4, 0);
    store32(status + 8, total);
    store32(status + 12, available);
    store32(status + 16, 0);
    store32(status + 20, 0);
    store32(status + 24, kTotalVirtualBytes);
    store32(status + 28, available);
    ret(4);
}

// void OutputDebugStringA(const char* text): one "[GUEST] " line through the debug service.
GUEST_FUNCTION(SysOutputDebugString, 0xFE100418) {
    const GuestVa text = stack_arg32(0);
    uint32_t length = 0;
    while (length < 0xFFFF && load8(text + length)) ++length;
    cpu.esp -= 8;  // the counted string: length, maximum, buffer
    store16(cpu.esp, static_cast<uint16_t>(length));
    store16(cpu.esp + 2, static_cast<uint16_t>(length + 1 > 0xFFFF ? 0xFFFF : length + 1));
    store32(cpu.esp + 4, text);
    guest_debug_service(1, cpu.esp);
    cpu.esp += 8;
    ret(4);
}

// DWORD GetLastError()
GUEST_FUNCTION(SysGetLastError, 0xFE100448) {
    cpu.eax = t_last_error;
    ret();
}

// HANDLE CreateEventA(attributes, manual reset, initial state, name): 0 on failure. The name
// is not used: the title's events are private.
GUEST_FUNCTION(SysCreateEvent, 0xFE10044C) {
    const uint32_t manual = stack_arg32(1), initial = stack_arg32(2);
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= 4;
    const GuestVa handle = cpu.esp;
    store32(handle, 0);
    push32(initial ? 1 : 0);
    push32(manual ? 0 : 1);  // NotificationEvent for manual reset, else SynchronizationEvent
    push32(0);
    push32(handle);
    kernel_call_export(KernelExport::NtCreateEvent, gva::SysCreateEvent);
    const uint32_t status = cpu.eax;
    cpu.eax = static_cast<int32_t>(status) < 0 ? 0 : load32(handle);
    if (!cpu.eax) system::set_last_error(kErrorNotEnoughMemory);
    cpu.esp = esp0;
    ret(16);
}

// BOOL ResetEvent(handle)
GUEST_FUNCTION(SysResetEvent, 0xFE100450) {
    push32(stack_arg32(0));
    kernel_call_export(KernelExport::NtClearEvent, gva::SysResetEvent);
    cpu.eax = static_cast<int32_t>(cpu.eax) < 0 ? 0 : 1;
    ret(4);
}

// DWORD WaitForMultipleObjects(count, handles, wait all, ms): the index of the signalled
// object (wait any), 0 (wait all), 0x102 on time-out; INFINITE waits for ever. A wait the
// kernel refuses (a bad handle, too many objects) answers WAIT_FAILED with the last error set,
// as the library documents, not the kernel's status.
GUEST_FUNCTION(SysWaitForMultipleObjects, 0xFE100454) {
    const uint32_t count = stack_arg32(0), handles = stack_arg32(1), all = stack_arg32(2), ms = stack_arg32(3);
    const uint32_t esp0 = cpu.esp;
    const GuestVa timeout = ms == kInfinite ? 0 : push_relative_timeout(ms);
    push32(timeout);
    push32(0);  // not alertable
    push32(kUserMode);
    push32(all ? 0 : 1);  // WaitAll, WaitAny
    push32(handles);
    push32(count);
    kernel_call_export(KernelExport::NtWaitForMultipleObjectsEx, gva::SysWaitForMultipleObjects);
    cpu.esp = esp0;
    if (static_cast<int32_t>(cpu.eax) < 0) {
        set_error_from_status(cpu.eax, gva::SysWaitForMultipleObjects);
        cpu.eax = kWaitFailed;
    }
    ret(16);
}

// The console's audio and video settings as the library reports them: stereo (no Dolby
// flags), NTSC-M, no wide-screen or progressive flags.
GUEST_FUNCTION(SysGetAudioFlags, 0xFE100480) {
    cpu.eax = 0;
    ret();
}
GUEST_FUNCTION(SysGetVideoStandard, 0xFE100484) {
    cpu.eax = 1;
    ret();
}
GUEST_FUNCTION(SysGetVideoFlags, 0xFE100488) {
    cpu.eax = 0;
    ret();
}

// DWORD GetLanguage(): the console's language setting from the kernel's settings, 0 when it
// cannot be read.
GUEST_FUNCTION(SysGetLanguage, 0xFE1004A0) {
    const uint32_t esp0 = cpu.esp;
    cpu.esp -= 8;
    const GuestVa type = cpu.esp, value = cpu.esp + 4;
    store32(value, 0);
    push32(0);  // no result length
    push32(4);
    push32(value);
    push32(type);
    push32(kSettingLanguage);
    kernel_call_export(KernelExport::ExQueryNonVolatileSetting, gva::SysGetLanguage);
    const uint32_t status = cpu.eax;
    cpu.eax = static_cast<int32_t>(status) < 0 ? 0 : load32(value);
    cpu.esp = esp0;
    ret();
}
