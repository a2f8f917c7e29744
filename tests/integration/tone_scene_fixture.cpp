// The tone scene: one second of a 1 kHz sine at 48 kHz in a sound buffer made through the
// console sound library, played once at the scene's volume; the title waits until the buffer
// has stopped and the audio output has taken 300 ms more, so the whole tone reaches it.
#include <cstdio>
#include <vector>

#include "host/core/translated.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
#include "tests/support/wait_until.h"
#include "tests/title/console/audio/audio_fixture.h"
#include "title/console/audio/audio_names.h"

void tone_scene() {
    using namespace sound_rig;
    const std::vector<int16_t> samples = sine(48000, 1000, 48000, kToneAmplitude);
    const GuestVa b = buffer(Wave{1, 1, 48000, 16}, 2 * 48000);
    if (!b) {
        std::printf("[FL] buffer refused\n");
        return;
    }
    fill(b, samples.data(), 2 * 48000);
    title_call(gva::SndLibSetVolume, {b, static_cast<uint32_t>(kToneVolume)});
    std::printf("[FL] play %u\n", title_call(gva::SndLibPlay, {b, 0, 0, 0}));
    wait_until([&] { return status(b) == 0; }, kEventLimit, "the tone's buffer stopping", title_pause);
    wait_audio(audio_ms() + 300, title_pause);
}
