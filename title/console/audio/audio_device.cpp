// The device: the audio processor's one-time set-up with the library's interrupt routine, the
// device object's routines, the periodic work and the interrupt routine.
#include <cstdio>
#include <cstring>

#include "host/devices/apu_register_map.h"
#include "host/kernel/kernel_call.h"
#include "title/console/audio/audio_names.h"
#include "title/console/audio/audio_state.h"

namespace guest::audio {

namespace {

void interrupt_connect(GuestVa from) {
    const GuestVa area = library().area;
    push32(area + kAreaIrql);
    push32(kBusLevel);
    kernel_call_export(KernelExport::HalGetInterruptVector, from);
    const uint32_t vector = cpu.eax;
    push32(0);  // not shared
    push32(0);  // level sensitive
    push32(load8(area + kAreaIrql));
    push32(vector);
    push32(device_object());  // context
    push32(gva::SndLibInterrupt);
    push32(area + kAreaInterrupt);
    kernel_call_export(KernelExport::KeInitializeInterrupt, from);
    push32(area + kAreaInterrupt);
    kernel_call_export(KernelExport::KeConnectInterrupt, from);
}

// The registers the voices and the interrupt need; the engine is started last.
void processor_set_up() {
    const uint32_t bus = library().area_bus;
    reg_write(apu_reg::kVoiceBase, bus + kAreaVoices);
    reg_write(apu_reg::kSgeTable, bus + kAreaSge);
    reg_write(apu_reg::kNotifierBase, bus + kAreaNotifiers);
    for (int list = 1; list <= 3; ++list) reg_write(apu_reg::list_head(list), apu_voice_none);
    reg_write(apu_reg::kTrapEnable, kTrapEnable);
    reg_write(apu_reg::kCounterPeriod, kCounterPeriod);
    for (uint32_t bin = 0; bin < kSpeakerBins; ++bin) method(apu_method::kBinHeadroom + 4 * bin, kSpeakerHeadroom);
    reg_write(apu_reg::kIrqStatus, ~0u);
    reg_write(apu_reg::kIrqEnable, kApuIrqSummary | kApuIrqCounter | kApuIrqTrap | kApuIrqNotify);
}

}  // namespace

bool device_set_up(GuestVa from) {
    Library& lib = library();
    std::lock_guard<std::mutex> g(lib.setup);
    if (lib.set_up) return true;
    push32(kAreaSize);
    kernel_call_export(KernelExport::MmAllocateContiguousMemory, from);
    const GuestVa area = cpu.eax;
    if (!area) {
        std::fprintf(stderr, "  [SNDLIB] no contiguous memory for the audio processor's tables\n");
        return false;
    }
    push32(area);
    kernel_call_export(KernelExport::MmGetPhysicalAddress, from);
    const uint32_t bus = cpu.eax;
    std::memset(guest_ptr(area), 0, kAreaSize);
    guest_barrier();
    {
        std::lock_guard<std::mutex> l(lib.lock);
        lib.area = area;
        lib.area_bus = bus;
        lib.present = load32(kApuWindowVa + kApuMethodBase + apu_method::kProbe) == kProbeAnswer;
        lib.set_up = true;
    }
    if (!lib.present) {
        std::fprintf(stderr, "  [SNDLIB] no audio processor answers: buffers work, nothing is heard\n");
        return true;
    }
    processor_set_up();
    interrupt_connect(from);
    reg_write(apu_reg::kFectl, 0);
    reg_write(apu_reg::kSectl, kApuSectlRunning);
    return true;
}

void library_reset() {
    constexpr GuestVa self = gva::SndLibReleaseDevice;
    Library& lib = library();
    std::lock_guard<std::mutex> g(lib.setup);
    if (lib.set_up) {
        if (lib.present) {
            push32(lib.area + kAreaInterrupt);
            kernel_call_export(KernelExport::KeDisconnectInterrupt, self);
        }
        push32(lib.area);
        kernel_call_export(KernelExport::MmFreeContiguousMemory, self);
    }
    std::lock_guard<std::mutex> l(lib.lock);
    lib.set_up = false;
    lib.present = false;
    lib.device_refs = 0;
    lib.area = 0;
    lib.area_bus = 0;
    lib.speaker_config = -1;
    for (Buffer& b : lib.buffers) b = Buffer{};
    for (bool& v : lib.linked) v = false;
    for (uint8_t& e : lib.sge_used) e = 0;
    lib.sge_free = kSgeEntries;
    lib.bytes_allocated = 0;
}

}  // namespace guest::audio

using namespace guest::audio;

// (0, device out, 0): the library's one device; the first creation sets the processor up.
// Every creation takes a reference.
GUEST_FUNCTION(SndLibCreateDevice, 0x209592) {
    const GuestVa out = stack_arg32(1);
    if (!out) return finish(kErrInvalidArg, 12);
    store32(out, 0);
    if (!device_set_up(gva::SndLibCreateDevice)) return finish(kErrOutOfMemory, 12);
    {
        std::lock_guard<std::mutex> g(library().lock);
        ++library().device_refs;
    }
    store32(out, device_object());
    finish(kOk, 12);
}

// (device) -> the references left. The processor stays set up for the next creation.
GUEST_FUNCTION(SndLibReleaseDevice, 0x204DCB) {
    Library& lib = library();
    std::lock_guard<std::mutex> g(lib.lock);
    if (device_valid(stack_arg32(0)) && lib.device_refs) --lib.device_refs;
    finish(lib.device_refs, 4);
}

// (configuration; the title passes -1): kept; the output is the mixdown's stereo whatever it
// says.
GUEST_FUNCTION(SndLibSetSpeakerConfig, 0x204EA3) {
    library().speaker_config = static_cast<int32_t>(stack_arg32(0));
    finish(kOk, 4);
}

// (): the library has one mode, so nothing changes.
GUEST_FUNCTION(SndLibSetModeConfig, 0x204E7B) { finish(kOk, 0); }

// (device, image, size, location record, descriptor out): the host mixes the bins straight to
// the output, so the DSP image is accepted and not run; the descriptor names an empty record.
GUEST_FUNCTION(SndLibDownloadEffectsImage, 0x20651E) {
    const GuestVa image = stack_arg32(1), descriptor = stack_arg32(4);
    const uint32_t size = stack_arg32(2);
    bool ok;
    {
        std::lock_guard<std::mutex> g(library().lock);
        ok = device_valid(stack_arg32(0)) && image && size;
    }
    if (!ok) return finish(kErrInvalidArg, 20);
    if (descriptor) store32(descriptor, library().area + kAreaEffects);
    finish(kOk, 20);
}

// (device, record): free 2D buffers, free 3D voices (the library hands out none), free page
// table entries, bytes of buffer memory.
GUEST_FUNCTION(SndLibGetDeviceCaps, 0x2064E6) {
    Library& lib = library();
    const GuestVa record = stack_arg32(1);
    std::lock_guard<std::mutex> g(lib.lock);
    if (!device_valid(stack_arg32(0)) || !record) return finish(kErrInvalidArg, 8);
    uint32_t free_buffers = 0;
    for (const Buffer& b : lib.buffers) free_buffers += !b.used;
    store32(record + 0, free_buffers);
    store32(record + 4, 0);
    store32(record + 8, lib.sge_free);
    store32(record + 12, lib.bytes_allocated);
    finish(kOk, 8);
}

// (): the notifications of every playing buffer.
GUEST_FUNCTION(SndLibDoWork, 0x2068C1) {
    Signals& sig = routine_signals();
    {
        std::lock_guard<std::mutex> g(library().lock);
        if (library().set_up) look_all(sig);
    }
    signal_events(sig, gva::SndLibDoWork);
    finish(kOk, 0);
}

// (interrupt object, context): the counter and voice notifications run the notifications;
// the idle-voice trap, once the list walk that raised it is over, unlinks the idle voices and
// lets the frames go on. A trap met while the walk still runs is left for the next delivery.
GUEST_FUNCTION(SndLibInterrupt, 0xFE101000) {
    const uint32_t status = reg_read(apu_reg::kIrqStatus);
    const uint32_t ticks = status & (kApuIrqCounter | kApuIrqNotify);
    Signals& sig = interrupt_signals();
    {
        std::lock_guard<std::mutex> g(library().lock);
        if ((status & kApuIrqTrap) && (reg_read(apu_reg::list_current(1)) & 0xFFFF) == apu_voice_none) {
            relink();
            // Acknowledged before the frames go on: a trap raised by the next walk is kept.
            reg_write(apu_reg::kIrqStatus, kApuIrqTrap);
            reg_write(apu_reg::kFectl, reg_read(apu_reg::kFectl) & ~kFrontEndHeld);
        }
        if (ticks) {
            reg_write(apu_reg::kIrqStatus, ticks);
            look_all(sig);
        }
    }
    signal_events(sig, gva::SndLibInterrupt);
    finish((status & (ticks | kApuIrqTrap)) != 0, 8);
}
