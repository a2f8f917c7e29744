#pragma once
// Fixture of the voice tests: SoundTest with the sound engine's statics cleared, a recording
// model of the console sound library (buffers with their bytes in guest memory, cursors,
// status, notifications, mix bins, levels), the system library's events (automatic reset,
// polled lowest first), a model of the wave reader (files by name, data by pattern) and a
// bank record made directly.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/title/sound/sound_fixture.h"

// One buffer of the library model.
struct LibBuffer {
    GuestVa data = 0;  // its bytes, in guest memory
    uint32_t size = 0, flags = 0;
    GuestVa format = 0;
    bool device = true;  // made on the device (false: the device-less creation)
    uint32_t play = 0;   // play cursor
    uint32_t write = 0;  // the hardware's write cursor, reported beside the play cursor
    bool playing = false, looping = false, released = false;
    uint32_t play_calls = 0, stops = 0, locks = 0, unlocks = 0;
    std::vector<std::pair<uint32_t, uint32_t>> notes;  // {offset, event handle}
    std::vector<std::pair<uint32_t, int32_t>> bins;    // the mix bins set up
    std::vector<std::vector<std::pair<uint32_t, int32_t>>> bin_volumes;  // every volume list sent
    std::vector<int32_t> volumes;
    std::vector<uint32_t> frequencies;
    std::vector<uint32_t> positions;  // every position set
    bool locked = false;
};

// Wave files the reader model opens, by the joined path.
struct WaveSpec {
    uint16_t channels = 1, block_align = 2, bits = 16;
    uint32_t rate = 22050, bytes_per_second = 44100;
    uint32_t data_bytes = 0;
    uint32_t request = 0;  // the reader's pending file request
};

class VoiceTest : public SoundTest {
protected:
    static constexpr GuestVa kName = kScratch + 0x100;  // a file name text
    static constexpr uint32_t kDevice = 0xDE0000;
    static constexpr uint32_t kEventBase = 0xE000;  // handle of event i: kEventBase + i

    void SetUp() override;
    void TearDown() override;

    // Byte i of every wave's data.
    static uint8_t wave_byte(uint32_t i) { return static_cast<uint8_t>(i * 13 + (i >> 8) + 1); }
    // A wave file the reader model opens under the path.
    void add_wave(const std::string& path, const WaveSpec& wave) { waves[path] = wave; }
    // A bank record as creation leaves it (device, factors, folder), made without creating.
    GuestVa make_bank(const std::string& folder = "d:\\snd\\");
    // The 56 event handles as creation leaves them.
    void make_events();
    // SndVoiceCreateBuffer of the name with the given option: the voice or 0.
    GuestVa buffer_voice(GuestVa bank, const std::string& name, uint32_t option = 1);
    // The model's buffer of a voice (its +8).
    LibBuffer& buf(GuestVa voice);
    // Whether n bytes at va hold the wave's data from offset `from`.
    static bool holds_data(GuestVa va, uint32_t n, uint32_t from);
    // Whether n bytes at va are all `value`.
    static bool holds_value(GuestVa va, uint32_t n, uint8_t value);
    // Moves the buffer's play cursor on by `bytes` as the hardware plays them: the bytes are
    // added to `heard`, each notification offset the cursor reaches signals its event, and a
    // buffer that does not loop stops at its end. Nothing for a buffer that is not playing.
    void advance(uint32_t buffer, uint32_t bytes);
    std::vector<uint8_t> heard;
    // Library calls by entry address, in order, with their arguments.
    struct Call {
        GuestVa va;
        std::vector<uint32_t> args;
    };
    std::vector<Call> lib_calls;
    unsigned count_calls(GuestVa va) const;

    std::map<uint32_t, LibBuffer> buffers;  // by buffer word
    uint32_t next_buffer = 0xB0000;
    GuestVa next_data = 0x04000000;
    // Failure switches: the library's answers for creation, lock, notifications, play.
    uint32_t create_result = 0, lock_result = 0, notify_result = 0, play_result = 0, status_result = 0;
    unsigned locks_before_failure = ~0u;  // lock calls answered before the lock fails
    bool never_stops = false;             // a stopped buffer still reports playing

    std::map<std::string, WaveSpec> waves;
    std::vector<std::pair<std::string, uint32_t>> wave_opens;  // path, option
    std::vector<GuestVa> wave_closes;                          // holders closed
    unsigned file_closes = 0, file_reopens = 0;

    std::set<uint32_t> signalled;   // event indices signalled
    std::vector<uint32_t> resets;   // event handles reset
    std::vector<uint32_t> cancels, releases;  // file requests through the loader's table
    unsigned polls = 0;
};
