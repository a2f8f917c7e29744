// Every byte the sound engine writes into a library buffer: the voice's wave data from its
// read position, wrapped to the start for looping voices with the loops counted, and silence
// where no data is left.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

// SndSilenceValue(bits): the byte of silence for the sample width: 0x80 for unsigned 8-bit
// data, 0 for 4- and 16-bit data and for any width the title never names.
GUEST_FUNCTION(SndSilenceValue, 0x025CAE) {
    frame_enter();
    cpu.eax = (arg32(0) & 0xFFFF) == 8 ? 0x80 : 0;
    frame_leave();
    ret();
}

namespace guest {
namespace {
// Silence over bytes at dst in the voice's sample width.
void fill_silence(Routine& rt, GuestVa voice, GuestVa dst, uint32_t bytes) {
    const uint32_t value =
        call_cdecl(rt, gva::SndSilenceValue, gva::SndVoiceFill, {load16(load32(voice + kVoiceHolder) + kFormatBits)});
    call_cdecl(rt, gva::CrtMemset, gva::SndVoiceFill, {dst, value, bytes});
}
}  // namespace
}  // namespace guest

// SndVoiceFill(voice, bank, slot, dst, bytes): 0 done, 1 when a read gave nothing or the
// stream's slot was emptied meanwhile (the rest of the region is then left as it was). A voice
// of 0 is the slot's streamed voice.
GUEST_FUNCTION(SndVoiceFill, 0x025A9D) {
    frame_enter(8);
    const GuestVa n = cpu.ebp - 4, total = cpu.ebp - 8;
    const GuestVa entry = gva::SndVoiceFill;
    const GuestVa dst = arg32(3);
    const uint32_t bytes = arg32(4);
    if (dst == 0) return guest::answer(0);
    auto slot_emptied = [] { return arg32(1) != 0 && load32(arg32(1) + kBankStreamSlots + 4 * arg32(2)) == 0; };
    if (arg32(0) == 0) store32(cpu.ebp + 8, load32(arg32(1) + kBankStreamSlots + 4 * arg32(2)));
    const GuestVa voice = arg32(0);
    if (voice == 0) return guest::answer(1);
    const GuestVa holder = load32(voice + kVoiceHolder);
    if (load32(voice + kVoiceEnd) != kEndNone) {
        guest::fill_silence(*this, voice, dst, bytes);
        store32(n, bytes);
    } else {
        store32(n, guest::call_cdecl(*this, gva::WaveRead, entry, {holder, dst, bytes}));
        if (load32(n) == 0 || slot_emptied()) return guest::answer(1);
        if (load32(n) < bytes) {
            if ((load32(voice + kVoiceFlags) & kVoiceLooping) == 0) {
                store32(voice + kVoiceEnd, kEndData);
                guest::fill_silence(*this, voice, dst + load32(n), bytes - load32(n));
                return guest::answer(0);
            }
            for (store32(total, load32(n)); load32(total) < bytes;) {
                if (load32(voice + kVoiceLoops) != 0) {
                    store32(voice + kVoiceLoopsFilled, load32(voice + kVoiceLoopsFilled) + 1);
                    if (load_s32(voice + kVoiceLoopsFilled) >= load_s32(voice + kVoiceLoops)) {
                        guest::fill_silence(*this, voice, dst + load32(total), bytes - load32(total));
                        store32(total, bytes);
                        store32(voice + kVoiceEnd, kEndLoops);
                        break;
                    }
                }
                store32(holder + kHandlePosition, 0);
                store32(n, guest::call_cdecl(*this, gva::WaveRead, entry, {holder, dst + load32(total), bytes - load32(total)}));
                if (load32(n) == 0 || slot_emptied()) return guest::answer(1);
                store32(total, load32(total) + load32(n));
            }
            return guest::answer(0);
        }
    }
    if (load32(holder + kHandlePosition) == load32(voice + kVoiceDataBytes)) store32(holder + kHandlePosition, 0);
    guest::answer(0);
}
