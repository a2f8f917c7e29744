/*
 * Builds RIFF files in memory and sets up the guest state in which the WAVE reader can open them
 * from the test folder. SetUp starts the loader's base fixture first, then the wait fakes, the
 * loader's function table and the recording stream fakes, since opens need all of them. After that
 * write_wave places a file and open_wave selects the read path and calls the guest's open.
 */
#include "tests/title/sound/wave_fixture.h"

#include <filesystem>
#include <fstream>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

namespace {
// The stream functions' fakes, at title addresses nothing else uses.
constexpr GuestVa kFakes = 0x0D2000;

// Appends the lowest byte first, the order RIFF sizes are stored in.
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
}  // namespace

// The outer size covers the form type and the chunks but not its own 8-byte header: a 16-byte fmt
// and 10 bytes of data give 4 + 24 + 18 = 46.
std::string riff_file(const std::vector<RiffChunkSpec>& chunks, const std::string& form) {
    std::string body = form;
    for (const RiffChunkSpec& c : chunks) {
        body += c.id;
        put_u32(body, c.declared == 0xFFFFFFFFu ? static_cast<uint32_t>(c.data.size()) : c.declared);
        body += c.data;
        if (c.pad) body += '\0';
    }
    std::string file = "RIFF";
    put_u32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

void WaveTest::SetUp() {
    LoaderReadsTest::SetUp();
    waits = std::make_unique<SoundWaits>(*heap);
    // A waiting read finishes only when its request is served, so each wait runs the request pump.
    waits->on_task_wait = [] { call(gva::RunFileRequests, gva::TaskWait); };
    call_guest(gva::FillFileFuncTable, {1, loader::kSharedFuncs});
    put_text(snd::kWaveOpenMode, "r");
    put_text(snd::kWaveReopenMode, "r");
    test_guest_clear(kBuffer, 0x1000);
    struct Pass {
        uint32_t slot;
        GuestVa routine;
    };
    const Pass passes[] = {{snd::kStreamOpen, gva::LoaderOpen},   {snd::kStreamClose, gva::LoaderClose},
                           {snd::kStreamRead, gva::LoaderRead},   {snd::kStreamSeek, gva::LoaderSeek},
                           {snd::kStreamAtEnd, gva::LoaderAtEnd}, {snd::kStreamLength, gva::LoaderFileSize}};
    for (const Pass& p : passes) {
        const GuestVa fake = kFakes + p.slot;
        store32(snd::kStreamFuncs + p.slot, fake);
        // The entry is captured by value because the table is local to SetUp, while the fakes run
        // later.
        fakes.push_back(std::make_unique<ScopedFake>(fake, [this, p] {
            if (p.slot == snd::kStreamOpen) stream_opens.push_back(text_at(load32(cpu.esp + 4)));
            if (p.slot == snd::kStreamClose) ++stream_closes;
            // A jump leaves the stack untouched, so the loader's routine finds the original
            // arguments and returns straight to the reader.
            jump(p.routine);
        }));
    }
    std::filesystem::create_directories(host_path("d:\\"));
}

void WaveTest::TearDown() {
    // The wait fakes were built on the base fixture's heap, so they go before it.
    waits.reset();
    LoaderReadsTest::TearDown();
}

void WaveTest::write_wave(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are on disc before the
    // file is opened.
    std::ofstream(host_path("d:\\" + name), std::ios::binary) << bytes;
}

GuestVa WaveTest::open_wave(const std::string& name, Path path) {
    // Written on every open, so a yielding open does not carry over into the next path.
    store32(snd::kYieldingFlag, path == Path::kYielding ? 1 : 0);
    put_text(kName, name);
    return call_guest(gva::WaveOpen, {kName, path == Path::kUseLoader ? 1u : 0u});
}
