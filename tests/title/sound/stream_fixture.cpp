/*
 * Prepares a registered bank and puts fakes in place of routines around the voice code, which
 * record their arguments, count their calls or return the fixture's clock. playing_stream adds a
 * wave, creates its voice through stream_voice, sets flags and loop count, and then plays it.
 */
#include "tests/title/sound/stream_fixture.h"

#include "title/files/loader_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

void StreamTest::SetUp() {
    VoiceTest::SetUp();
    make_events();
    bank = make_bank();
    store32(kBankTable, bank);
    store32(kBankCount, 1);
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndVoiceApplyParams, [this] {
        applied.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)});
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndBankUpdate, [this] {
        ++updates;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::RunFileRequests, [this] {
        ++pumps;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndGetTime, [this] {
        fld(clock);
        ret();
    }));
}

GuestVa StreamTest::stream_voice(const std::string& name) {
    put_text(kName, name);
    return call_guest(gva::SndVoiceCreateStream, {bank, kName});
}

GuestVa StreamTest::playing_stream(uint32_t bytes, int32_t loops, bool looping) {
    WaveSpec w;
    w.channels = 2;
    w.rate = 44100;
    w.bytes_per_second = 176400;
    w.block_align = 4;
    w.data_bytes = bytes;
    // The wave count makes the name new on each call, so several streams can exist side by side.
    const std::string name = "s" + std::to_string(waves.size());
    add_wave("d:\\snd\\" + name + ".sng", w);
    const GuestVa v = stream_voice(name);
    // A failed create returns before the stores below, which would otherwise write at small
    // offsets from guest address 0.
    if (v == 0) return 0;
    store32(v + kVoiceFlags, kVoiceStreamed | (looping ? kVoiceLooping : 0));
    store32(v + kVoiceLoops, static_cast<uint32_t>(loops));
    EXPECT_EQ(call_guest(gva::SndVoicePlayStream, {bank, 0, v}), 0u);
    return v;
}
