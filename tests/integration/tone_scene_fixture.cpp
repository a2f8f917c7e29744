// The tone scene: one second of a 1 kHz sine at 48 kHz in a sound buffer made through the
// console sound library, played once at the scene's volume; the title waits until the buffer
// has stopped and a little longer, so the whole tone reaches the host's audio output.
#include <cstdio>
#include <vector>

#include "host/core/translated.h"
#include "tests/integration/first_light_fixture.h"
#include "tests/integration/scenes.h"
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
    int waited = 0;
    while (status(b) != 0 && waited < 10000) {
        title_sleep(10);
        waited += 10;
    }
    std::printf("[FL] stopped after %d\n", waited);
    title_sleep(300);
}
