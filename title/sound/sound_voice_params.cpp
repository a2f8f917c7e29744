// A voice's level, pan and frequency ratio combine the bank's factors, the instance's and the
// voice's own: levels and ratios multiply, pans add; a voice of the second group also takes the
// second factors of bank and instance. The bank's factors have one-field accessors.
#include "host/core/translated.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
// st(0) := bank factor (op) instance factor, the instance left out when inst is 0.
template <typename Op>
void load_factor(Routine& rt, GuestVa bank, GuestVa inst, uint32_t bank_field, uint32_t inst_field, Op op) {
    rt.fld_f32(bank + bank_field);
    if (inst != 0) op(loadf32(inst + inst_field));
}

void store_word(uint32_t field) {
    store32(stack_arg32(0) + field, stack_arg32(1));
    ret();
}

void load_word(Routine& rt, uint32_t field) {
    rt.fld_f32(stack_arg32(0) + field);
    ret();
}
}  // namespace
}  // namespace guest

// SndVoiceApplyParams(bank, inst or 0, voice): the combined level, pan and ratio set on the voice.
GUEST_FUNCTION(SndVoiceApplyParams, 0x01F720) {
    frame_enter(12);
    const GuestVa entry = gva::SndVoiceApplyParams;
    const GuestVa level = cpu.ebp - 4, pan = cpu.ebp - 8, ratio = cpu.ebp - 12;
    const GuestVa bank = arg32(0), inst = arg32(1), voice = arg32(2);
    const auto mul = [this](double v) { fmul(v); };
    const auto add = [this](double v) { fadd(v); };
    guest::load_factor(*this, bank, inst, kBankLevelA, kInstLevelA, mul);
    fmul(loadf32(voice + kVoiceLevel));
    fstp_f32(level);
    guest::load_factor(*this, bank, inst, kBankPanA, kInstPanA, add);
    fadd(loadf32(voice + kVoicePan));
    fstp_f32(pan);
    guest::load_factor(*this, bank, inst, kBankRatioA, kInstRatioA, mul);
    fmul(loadf32(voice + kVoiceRatio));
    fstp_f32(ratio);
    if ((load32(voice + kVoiceFlags) & kVoiceSecondGroup) != 0) {
        guest::load_factor(*this, bank, inst, kBankLevelB, kInstLevelB, mul);
        fmul(loadf32(level));
        fstp_f32(level);
        guest::load_factor(*this, bank, inst, kBankPanB, kInstPanB, add);
        fadd(loadf32(pan));
        fstp_f32(pan);
        guest::load_factor(*this, bank, inst, kBankRatioB, kInstRatioB, mul);
        fmul(loadf32(ratio));
        fstp_f32(ratio);
    }
    guest::call_cdecl(*this, gva::SndVoiceSetVolume, entry, {voice, load32(level)});
    guest::call_cdecl(*this, gva::SndVoiceSetPan, entry, {voice, load32(pan)});
    guest::call_cdecl(*this, gva::SndVoiceSetPitch, entry, {voice, load32(ratio)});
    frame_leave();
    ret();
}

// The factor setters (bank, word) store the word as it is; nothing is re-applied.
GUEST_FUNCTION(SndBankSetField464, 0x0215B0) { guest::store_word(kBankLevelA); }
GUEST_FUNCTION(SndBankSetField468, 0x0215C1) { guest::store_word(kBankPanA); }
GUEST_FUNCTION(SndBankSetField472, 0x0215D2) { guest::store_word(kBankRatioA); }
GUEST_FUNCTION(SndBankSetField476, 0x0215E3) { guest::store_word(kBankLevelB); }
GUEST_FUNCTION(SndBankSetField480, 0x0215F4) { guest::store_word(kBankPanB); }
GUEST_FUNCTION(SndBankSetField484, 0x021605) { guest::store_word(kBankRatioB); }

// The factor getters (bank): the float on the x87 stack. ObjGetFloat464 serves other records too.
GUEST_FUNCTION(ObjGetFloat464, 0x021616, 0x0DC72E) { guest::load_word(*this, kBankLevelA); }
GUEST_FUNCTION(SndBankGetField468, 0x021624) { guest::load_word(*this, kBankPanA); }
GUEST_FUNCTION(SndBankGetField472, 0x021632) { guest::load_word(*this, kBankRatioA); }
GUEST_FUNCTION(SndBankGetField476, 0x021640) { guest::load_word(*this, kBankLevelB); }
GUEST_FUNCTION(SndBankGetField480, 0x02164E) { guest::load_word(*this, kBankPanB); }
GUEST_FUNCTION(SndBankGetField484, 0x02165C) { guest::load_word(*this, kBankRatioB); }

// SndBankGetBufferBytes(bank): the bank's byte total of its buffers.
GUEST_FUNCTION(SndBankGetBufferBytes, 0x021824) {
    cpu.eax = load32(stack_arg32(0) + kBankBufferBytes);
    ret();
}
