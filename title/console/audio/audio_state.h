#pragma once
// The sound library's state: one contiguous area that the audio processor reads (the voice
// array, the page table of buffer memory, the notifier area) beside the library's own objects,
// and the host-side bookkeeping of buffers, voices and pages.
//
// A buffer is one 2D voice (64-255; voices 0-63 are the 3D voices whose first slots the HRTF
// takes) over contiguous pages entered in the page table. A voice that plays is on voice list
// 1. The processor cannot take a voice off a list while it walks the lists, so a voice stays
// linked after it stops; the next walk meets it idle and raises the idle-voice trap, which
// holds the frames until the interrupt routine has unlinked every idle voice. A buffer played
// again while its voice still waits for that is started by the interrupt routine.
//
// The interrupt routine (on the frame thread or the dispatch-gate holder) and the title's calls
// meet in the records under one lock. Nothing calls the kernel while holding it: events are
// gathered under the lock and signalled after it.
#include <cstdint>
#include <memory>
#include <mutex>

#include "host/core/translated.h"

namespace guest::audio {

// Results.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kErrInvalidArg = 0x80070057;
inline constexpr uint32_t kErrOutOfMemory = 0x8007000E;

// Voices and tables.
inline constexpr uint32_t kFirstVoice = 64;
inline constexpr uint32_t kVoiceCount = 256;
inline constexpr uint32_t kBufferCount = kVoiceCount - kFirstVoice;
inline constexpr uint32_t kPage = 4096;
inline constexpr uint32_t kSgeEntries = 4096;  // 16 MB of buffer memory: the voices' 24-bit offsets
inline constexpr uint32_t kSlots = 8;          // output slots of a voice
inline constexpr uint32_t kApuBinCount = 32;
inline constexpr uint32_t kMaxNotifications = 32;
inline constexpr int32_t kSilent = -10000;  // 1/100 dB
inline constexpr uint32_t kMinFrequency = 188, kMaxFrequency = 191983;
inline constexpr uint32_t kAdpcmFrames = 64;  // frames of an ADPCM block
inline constexpr uint32_t kAdpcmBlock = 36;   // bytes of an ADPCM block per channel

// The contiguous area.
inline constexpr uint32_t kAreaVoices = 0x00000;      // 256 x 128 bytes
inline constexpr uint32_t kAreaSge = 0x08000;         // 4096 x 8 bytes
inline constexpr uint32_t kAreaNotifiers = 0x10000;   // 256 x 64 bytes
inline constexpr uint32_t kAreaInterrupt = 0x14000;   // the interrupt object (44 bytes)
inline constexpr uint32_t kAreaIrql = 0x14030;
inline constexpr uint32_t kAreaDevice = 0x14040;      // the device object
inline constexpr uint32_t kAreaEffects = 0x14080;     // the effects image descriptor
inline constexpr uint32_t kAreaBuffers = 0x14100;     // buffer objects, 16 bytes per 2D voice
inline constexpr uint32_t kBufferObject = 16;
inline constexpr uint32_t kAreaSize = 0x15000;

struct Notification {
    uint32_t offset;
    uint32_t event;
};

// One output slot: its mix bin and that bin's volume in 1/100 dB.
struct Slot {
    uint32_t bin;
    int32_t volume;
};

struct Buffer {
    bool used = false;
    GuestVa data = 0;            // guest address of the sample memory
    uint32_t size = 0;           // bytes
    uint32_t sge_first = 0, sge_count = 0;
    uint32_t format = 0;         // voice format word without loop bit and slots 6-7
    uint32_t frame_bytes = 0;    // PCM: bytes per frame; ADPCM: bytes per block
    bool adpcm = false;
    uint32_t frames = 0;
    int32_t volume = 0;
    Slot slots[kSlots] = {};
    uint32_t slot_count = 0;
    int16_t pitch = 0;
    Notification notify[kMaxNotifications] = {};  // sorted by offset
    uint32_t notify_count = 0;
    bool playing = false;  // from a play until a stop or the end
    bool looping = false;
    bool pending = false;  // played while its voice waits to be unlinked
    uint32_t position = 0; // frames: where a buffer that does not play starts
    uint32_t last = 0;     // byte position at the last look for notifications
};

struct Library {
    std::mutex lock;
    std::mutex setup;  // device set-up, which calls the kernel
    bool set_up = false;
    bool present = false;  // an audio processor answers in the register window
    uint32_t device_refs = 0;
    GuestVa area = 0;
    uint32_t area_bus = 0;
    int32_t speaker_config = -1;
    Buffer buffers[kBufferCount];
    bool linked[kVoiceCount] = {};  // on voice list 1
    uint8_t sge_used[kSgeEntries] = {};
    uint32_t sge_free = kSgeEntries;
    uint32_t bytes_allocated = 0;
};

Library& library();

// Puts the library back as the console starts it: the interrupt disconnected, the area given
// back and every buffer, voice and page forgotten. The audio processor it had set up is the
// caller's to stop or reset; the next device creation sets one up anew.
void library_reset();

inline GuestVa voice_va(uint32_t v, uint32_t offset) { return library().area + kAreaVoices + v * 128 + offset; }
inline GuestVa device_object() { return library().area + kAreaDevice; }
inline GuestVa buffer_object(uint32_t v) { return library().area + kAreaBuffers + (v - kFirstVoice) * kBufferObject; }
inline Buffer& buffer_of(uint32_t v) { return library().buffers[v - kFirstVoice]; }

// The voice of a buffer object in use, or 0 when the word names none. Under the lock.
uint32_t buffer_voice(GuestVa object);
bool device_valid(GuestVa device);

// Registers and methods of the audio processor, through its register window.
void reg_write(uint32_t offset, uint32_t value);
uint32_t reg_read(uint32_t offset);
void method(uint32_t m, uint32_t data);

// Byte positions of a buffer and frames.
uint32_t bytes_of(const Buffer& b, uint32_t frames);
uint32_t frames_of(const Buffer& b, uint32_t bytes);
// The current frame of a voice, and whether it is active.
uint32_t voice_current(uint32_t v);
bool voice_active(uint32_t v);

// Voice programming, under the lock.
void write_format(uint32_t v);    // format word with loop bit and slots 6-7
void write_bins(uint32_t v);      // output slots' bins
void write_volumes(uint32_t v);   // 12-bit attenuations from buffer and bin volumes
void write_pitch(uint32_t v);
// 1/100 dB (buffer plus bin) to a 12-bit attenuation of 1/64 dB; -10000 and below: 0xFFF.
uint32_t attenuation(int32_t hundredths);
int16_t pitch_of(uint32_t hz);
int32_t clamp_volume(int32_t hundredths);

// Reads a mix-bin list {count, pairs {bin, 1/100 dB}} of 1-8 pairs into output slots, the
// volumes clamped to -10000..0; false for a list the processor cannot take.
bool read_mix_bins(GuestVa list, Slot* slots, uint32_t* count);

// Starts a voice from its buffer's position; voice off and waiting out the processor.
void voice_start(uint32_t v);
void voice_halt(uint32_t v);
// Takes and lets go the voice's lock: the processor takes it over every frame of the voice, so
// it waits until the processor is done with the voice, and the processor's next frame of it sees
// every store to guest memory made before.
void voice_handover(uint32_t v);

// Events to signal once the lock is left.
struct Signals {
    static constexpr uint32_t kCapacity = kBufferCount * kMaxNotifications;  // every entry once
    uint32_t count = 0;
    std::unique_ptr<uint32_t[]> event;  // kCapacity words, taken once per thread
};
// Gathers the events of the notifications a buffer's play position passed since the last look;
// a buffer that reached its end is settled (stopped, position 0). Under the lock.
void look(uint32_t v, Signals& out);
void look_all(Signals& out);
// Signals the events through the kernel, from the routine at `from`.
void signal_events(Signals& s, GuestVa from);
// The calling thread's gathering buffers: one for the library's routines, one for the
// interrupt routine, which may run inside a routine's signalling.
Signals& routine_signals();
Signals& interrupt_signals();

// Unlinks every idle voice from list 1 and starts the buffers played meanwhile; only while
// the frames are held. Under the lock.
void relink();

// The result of a routine that pops arg_bytes of arguments.
inline void finish(uint32_t result, uint32_t arg_bytes) {
    cpu.eax = result;
    ret(arg_bytes);
}

// Runs op(v, buffer) for the buffer named by the routine's first argument, under the lock and
// after its notifications are settled; the routine's result is op's, or an invalid-argument
// failure for a word that names no buffer. The events gathered are signalled last.
template <class Op>
void with_buffer(GuestVa from, uint32_t arg_bytes, Op op) {
    Signals& sig = routine_signals();
    uint32_t r = kErrInvalidArg;
    {
        std::lock_guard<std::mutex> g(library().lock);
        if (const uint32_t v = buffer_voice(stack_arg32(0))) {
            look(v, sig);
            r = op(v, buffer_of(v));
        }
    }
    signal_events(sig, from);
    finish(r, arg_bytes);
}

// Sets the audio processor up and connects the interrupt, once; false without memory.
bool device_set_up(GuestVa from);

// ---- The audio processor -----------------------------------------------------------------------
// The audio processor as the library drives it: the front-end methods it writes (offsets in
// the method window) and what it sets up once.
namespace apu_method {
inline constexpr uint32_t kLinkVoice = 0x120;      // where the next voice on goes: list << 16
inline constexpr uint32_t kVoiceOn = 0x124;        // voice | amplitude state << 28 | pitch state << 24
inline constexpr uint32_t kVoiceOff = 0x128;
inline constexpr uint32_t kPause = 0x140;          // voice | paused bit
inline constexpr uint32_t kCurrentVoice = 0x2F8;   // the voice the field methods address
inline constexpr uint32_t kVoiceLock = 0x2FC;
inline constexpr uint32_t kBins = 0x300;           // +0: mix bins of slots 0-5
inline constexpr uint32_t kFormat = 0x304;         // +4
inline constexpr uint32_t kEnvelope = 0x308;       // +8 .. +24: five words
inline constexpr uint32_t kHrtf = 0x31C;           // +28
inline constexpr uint32_t kVolumes = 0x360;        // +96, +100, +104
inline constexpr uint32_t kRelease = 0x36C;        // +108
inline constexpr uint32_t kFilters = 0x374;        // +116, +120
inline constexpr uint32_t kPitch = 0x37C;          // +124 bits 16-31
inline constexpr uint32_t kBase = 0x3A0;           // +32
inline constexpr uint32_t kLoop = 0x3A4;           // +36
inline constexpr uint32_t kCurrentOffset = 0x3D8;  // +88
inline constexpr uint32_t kEndOffset = 0x3DC;      // +92
inline constexpr uint32_t kBinHeadroom = 0x200;    // + 4 x bin: the bin's headroom in 6 dB steps
inline constexpr uint32_t kSgeIndex = 0x804;
inline constexpr uint32_t kSgePage = 0x808;
inline constexpr uint32_t kProbe = 0x10;           // a method-window read that answers 128
}  // namespace apu_method

inline constexpr uint32_t apu_voice_none = 0xFFFF;
inline constexpr uint32_t kProbeAnswer = 128;
inline constexpr uint32_t kBusLevel = 5;               // the processor's interrupt: vector 5
inline constexpr uint32_t kCounterPeriod = 256;        // samples between counter interrupts
inline constexpr uint32_t kTrapEnable = 0x8000;
inline constexpr uint32_t kFrontEndHeld = 0xFE0;       // FECTL bits the idle-voice trap sets
// The six speaker bins take every voice the title plays, each voice in all six at 0 dB (and a
// stereo one's channels folded into both sides at once): 18 dB of headroom in each is room for
// eight full-scale voices in one bin, so a scene stays below the mixdown's soft clip.
inline constexpr uint32_t kSpeakerBins = 6;
inline constexpr uint32_t kSpeakerHeadroom = 3;

}  // namespace guest::audio
