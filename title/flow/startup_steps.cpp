// The once-only start-up of the audio layer and storage, the per-frame input step and the
// sound-system creation routine that the audio layer calls through its routine pair.
#include "host/core/translated.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/sound/sound_names.h"
#include "title/soundcues/soundcues_names.h"

namespace guest {
namespace {
constexpr GuestVa kAudioStorageStarted = 0x339B24;  // once flag
constexpr GuestVa kAudioRoutinePair = 0x249318;     // {create sound object, shut down}
// Front-end screen words that decide the pad poll's additional per-pad step.
constexpr GuestVa kScreenWordB = 0x28B398;  // compared with 5 in game state 4
constexpr GuestVa kScreenWordC = 0x34AF9C;  // non-zero: step on
constexpr GuestVa kScreenWordD = 0x28BD08;  // 0 or more: step on
constexpr uint32_t kPerPadStep = 1;         // bit of the input option word
}  // namespace
}  // namespace guest

// Starts the audio layer with the title's routine pair and the file-request and storage
// layer, once; answers 1. Their results are not looked at: without a sound object the audio
// layer keeps sound off.
GUEST_FUNCTION(InitAudioAndStorage, 0x071C0E) {
    if (load32(kAudioStorageStarted) == 0) {
        push32(1);
        call(gva::EmptyStub, gva::InitAudioAndStorage);
        pop_args(4);
        call(gva::EmptyStub, gva::InitAudioAndStorage);
        call(gva::ReturnOne, gva::InitAudioAndStorage);
        push32(kAudioRoutinePair);
        call(gva::AudioSystemStart, gva::InitAudioAndStorage);
        pop_args(4);
        call(gva::StorageStartup, gva::InitAudioAndStorage);
        store32(kAudioStorageStarted, 1);
    }
    cpu.eax = 1;
    ret();
}

// Decides the pad poll's per-pad step from the game state and the screen words (tests in
// this order, the first that holds sets the bit), then runs the pad update.
GUEST_FUNCTION(FrameInputUpdate, 0x071C59) {
    call(gva::GetGameState, gva::FrameInputUpdate);
    const int32_t state = static_cast<int32_t>(cpu.eax);
    const bool per_pad_step = (state == 4 && load_s32(kScreenWordB) != 5) || state == 2 ||
                              load32(kScreenWordC) != 0 || load_s32(kScreenWordD) >= 0;
    push32(kPerPadStep);
    call(per_pad_step ? gva::SetInputFlags : gva::ClearInputFlags, gva::FrameInputUpdate);
    pop_args(4);
    call(gva::PadUpdate, gva::FrameInputUpdate);
    call(gva::EmptyStub, gva::FrameInputUpdate);
    ret();
}

// Creates the title's sound system (0, 7, 44100, 0) and sets the sound engine's load flag;
// answers the sound-system object, 0 when creation failed.
GUEST_FUNCTION(StartSoundSystem, 0x071A10) {
    push32(cpu.esi);
    push32(0);
    push32(44100);
    push32(7);
    push32(0);
    call(gva::SoundSystemCreate, gva::StartSoundSystem);
    pop_args(16);
    cpu.esi = cpu.eax;
    push32(1);
    call(gva::SoundSetLoadFlag, gva::StartSoundSystem);
    pop_args(4);
    cpu.eax = cpu.esi;
    cpu.esi = pop32();
    ret();
}
