#pragma once
// Fixture of the WAVE reader's tests: the loader started over LoaderReadsTest's folder with its
// shared table of plain files, the sound engine's stream functions as recording fakes that pass
// each call on to the loader's blocking routine of the same role, the sound-load wait fakes
// (TaskWait runs the request pump, as the title's frame does), and a writer of RIFF files.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/sound/sound_fixture.h"

struct RiffChunkSpec {
    std::string id, data;
    uint32_t declared = 0xFFFFFFFFu;  // the stored size; all ones: the data's size
    bool pad = false;                 // a pad byte after the data
};

// "RIFF", the size of the rest, the form type and the chunks in order.
std::string riff_file(const std::vector<RiffChunkSpec>& chunks, const std::string& form = "WAVE");

// How a WAVE file's reads go: straight through the streams, or through the loader with yielding
// on, or through the loader by the file's use-loader flag.
enum class WavePath { kStreams, kYielding, kUseLoader };

class WaveTest : public LoaderReadsTest {
protected:
    using Path = WavePath;
    static constexpr GuestVa kName = kScratch + 0x200, kBuffer = 0x00500000;

    void SetUp() override;
    void TearDown() override;
    void write_wave(const std::string& name, const std::string& bytes);
    // WaveOpen of the name along the path: the handle or 0.
    GuestVa open_wave(const std::string& name, Path path);

    std::unique_ptr<SoundWaits> waits;
    std::vector<std::string> stream_opens;  // names the stream open was called with
    unsigned stream_closes = 0;
};
