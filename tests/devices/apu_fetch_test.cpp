// The sample fetch as a table of cases (offsets, formats, page ends, streams, ADPCM blocks),
// the ADPCM decoder, and the switch between the two host copies of a page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "host/core/contig_arena.h"
#include "host/devices/apu_voice.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;
using namespace apu_voice;

namespace {

constexpr uint32_t kData = 0x00400000;
constexpr uint32_t kVoice = 100;

void map_page(uint32_t index, uint32_t bus) { store32(kSgeTable + index * 8, bus); }

struct FetchCase {
    const char* name;
    uint32_t format;
    uint32_t end, loop, current, base;
    std::vector<uint8_t> bytes;  // at kData, mapped from SGE offset 0
    int asked;
    int delivered;
    uint32_t current_after;
    std::vector<float> left;     // the first frames delivered
    bool active_after = true;
    std::function<void(MCPXAPUState*)> setup = nullptr;
    std::vector<float> right = {};
};
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> pcm16(std::initializer_list<int16_t> v) {
    std::vector<uint8_t> out;
    for (int16_t x : v) out.insert(out.end(), {static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>((x >> 8) & 0xFF)});
    return out;
}

std::vector<uint8_t> ramp16(int frames) {
    std::vector<uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const int16_t x = static_cast<int16_t>(i * 64);
        out.insert(out.end(), {static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>((x >> 8) & 0xFF)});
    }
    return out;
}

const FetchCase kFetches[] = {
    {"loop: end 99, loop 10, 32 asked at 90", 0x52000000, 99, 10, 90, 0, ramp16(100), 32, 10, 10,
     {90 * 64 / 32768.0f, 91 * 64 / 32768.0f}},
    {"one-shot reaching its end is switched off", 0x50000000, 3, 0, 2, 0, ramp16(4), 32, 2, 3,
     {2 * 64 / 32768.0f, 3 * 64 / 32768.0f}, false},
    {"unsigned 8-bit", 0x00000000, 2, 0, 0, 0, {0x80, 0x00, 0xFF}, 3, 3, 2, {0.0f, -1.0f, 127 / 128.0f}, false},
    {"signed 16-bit extremes", 0x50000000, 1, 0, 0, 0, pcm16({-32768, 32767}), 2, 2, 1,
     {-1.0f, 32767 / 32768.0f}, false},
    {"24-bit in 32", 0xE0000000, 1, 0, 0, 0, {0x00, 0x00, 0x80, 0x55, 0xFF, 0xFF, 0x7F, 0xAA}, 2, 2, 1,
     {-1.0f, 8388607 / 8388608.0f}, false},
    {"signed 32-bit", 0xF0000000, 0, 0, 0, 0, {0x00, 0x00, 0x00, 0xC0}, 1, 1, 0, {-0.5f}, false},
    {"stereo 16-bit", 0x58010000, 1, 0, 0, 0, pcm16({100, -200, 300, -400}), 2, 2, 1,
     {100 / 32768.0f, 300 / 32768.0f}, false, nullptr, {-200 / 32768.0f, -400 / 32768.0f}},
    {"mono 2-byte sample across a page end", 0x50000000, 0, 0, 0, 0xFFF, {}, 1, 1, 0, {0x1234 / 32768.0f}, false,
     [](MCPXAPUState*) {
         store8(kData + 0xFFF, 0x34);
         store8(kData + 0x1000, 0x12);
         store8(0x00500000, 0xEE);  // the page the SGE table maps next is not the one read
         map_page(1, 0x00500000);
     }},
    {"stereo 4-byte samples across a page end", 0xF8010000, 0, 0, 0, 0xFFE, {}, 1, 1, 0, {0.5f}, false,
     [](MCPXAPUState*) {
         for (uint32_t i = 0; i < 8; ++i) store8(kData + 0xFFE + i, 0);
         store8(kData + 0xFFE + 3, 0x40);  // left 0x40000000
         store8(kData + 0xFFE + 7, 0xE0);  // right 0xE0000000
     },
     {-0.25f}},
    {"paused voice", 0x50000000, 10, 0, 0, 0, ramp16(10), 4, -1, 0, {}, true,
     [](MCPXAPUState*) { voice_store(kVoice, 84, voice_load(kVoice, 84) | kStatePaused); }},
};

class Fetch : public ::testing::TestWithParam<FetchCase> {};

TEST_P(Fetch, DeliversWhatThePartSays) {
    const FetchCase& c = GetParam();
    MCPXAPUState* s = make_state();
    if (!c.bytes.empty()) std::memcpy(guest_ptr(kData), c.bytes.data(), c.bytes.size());
    map_page(0, kData);
    map_page(1, kData + 0x1000);
    voice_store(kVoice, 4, c.format);
    voice_store(kVoice, 32, c.base);
    voice_store(kVoice, 36, c.loop);
    voice_store(kVoice, 88, 0xAB000000 | c.current);
    voice_store(kVoice, 92, c.end);
    voice_store(kVoice, 84, kStateActive | kStateFetched);
    if (c.setup) c.setup(s);
    float out[130][2] = {};
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, c.asked), c.delivered);
    for (size_t i = 0; i < c.left.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i][0], c.left[i]) << "frame " << i;
        EXPECT_FLOAT_EQ(out[i][1], c.right.empty() ? c.left[i] : c.right[i]) << "frame " << i;
    }
    if (c.delivered >= 0) {
        EXPECT_EQ(voice_load(kVoice, 88), 0xAB000000 | c.current_after);  // the level byte is kept
        EXPECT_EQ((voice_load(kVoice, 84) & kStateActive) != 0, c.active_after);
        EXPECT_EQ(voice_load(kVoice, 84) & kStateFetched, 0u);
        EXPECT_EQ(load8(kNotifierBase + kVoice * 64 + 32 + 15), c.active_after ? 0 : 1);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, Fetch, ::testing::ValuesIn(kFetches));

TEST(FetchStream, BufferOfTwoEntriesSwitchesToBufferOneWithNotifier0) {
    MCPXAPUState* s = make_state();
    const std::vector<uint8_t> r = ramp16(8);
    std::memcpy(guest_ptr(kData), r.data(), r.size());
    for (uint32_t i = 0; i < 2; ++i) {
        store32(kStreamSgeTable + (5 + i) * 8, kData + 8 * i);
        store32(kStreamSgeTable + (5 + i) * 8 + 4, 4 | 1u << 16);
    }
    voice_store(kVoice, 4, 0x51800000);  // stream, persist, 16-bit
    voice_store(kVoice, 84, kStateActive);
    s->streams[kVoice].first[0] = 5;
    s->streams[kVoice].count[0] = 2;
    float out[8][2];
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 8), 4);  // one packet per call
    EXPECT_EQ(s->streams[kVoice].consumed, 1u);
    EXPECT_EQ(s->streams[kVoice].current, 0);
    EXPECT_EQ(load8(kNotifierBase + kVoice * 64 + 32 + 14), 0);
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 8), 4);
    EXPECT_FLOAT_EQ(out[0][0], 4 * 64 / 32768.0f);
    EXPECT_EQ(s->streams[kVoice].current, 1);
    EXPECT_EQ(s->streams[kVoice].consumed, 0u);
    EXPECT_EQ(load8(kNotifierBase + kVoice * 64 + 32 + 14), 1);
    EXPECT_EQ(load8(kNotifierBase + kVoice * 64 + 32 + 15), 1);
    EXPECT_EQ(s->reg(apu_reg::kIrqStatus) & kApuIrqNotify, kApuIrqNotify);
    // Buffer 1 has no entries: a persist voice notifies it each time and stays on.
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 8), -1);
    EXPECT_EQ(load8(kNotifierBase + kVoice * 64 + 48 + 15), 1);
    EXPECT_NE(voice_load(kVoice, 84) & kStateActive, 0u);
    // Without persist a stream voice that is not releasing is switched off.
    voice_store(kVoice, 4, 0x51000000);
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 8), -1);
    EXPECT_EQ(voice_load(kVoice, 84) & kStateActive, 0u);
}

// An ADPCM block whose header is this predictor and step index, with all nibbles `fill`.
std::vector<uint8_t> adpcm_block(int channels, int16_t p0, int16_t p1, uint8_t index, uint8_t fill) {
    std::vector<uint8_t> b(static_cast<size_t>(36 * channels), fill);
    for (int c = 0; c < channels; ++c) {
        const int16_t p = c ? p1 : p0;
        b[4 * c] = static_cast<uint8_t>(p & 0xFF);
        b[4 * c + 1] = static_cast<uint8_t>((p >> 8) & 0xFF);
        b[4 * c + 2] = index;
        b[4 * c + 3] = 0;
    }
    return b;
}

TEST(Adpcm, DecodesBlocksWithThePublishedTables) {
    int16_t out[2 * 65];
    // Nibble 7 from step 7 adds 7/8 + 7/4 + 7/2 + 7 (integer parts 0 + 1 + 3 + 7 = 11), then
    // the index moves by 8.
    std::vector<uint8_t> b = adpcm_block(1, 100, 0, 0, 0x77);
    EXPECT_EQ(adpcm_decode_block(out, b.data(), 36, 1), 65);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 111);
    EXPECT_EQ(out[2], 111 + 2 + 4 + 8 + 16);  // index 8: step 16
    // Step index 89 is taken as 88; a negative one as 0.
    b = adpcm_block(1, 0, 0, 89, 0x00);
    adpcm_decode_block(out, b.data(), 36, 1);
    EXPECT_EQ(out[1], 32767 >> 3);
    b = adpcm_block(1, 0, 0, 0xF0, 0x00);
    adpcm_decode_block(out, b.data(), 36, 1);
    EXPECT_EQ(out[1], 0);
    // Negative nibbles clamp at the bottom.
    b = adpcm_block(1, -32760, 0, 88, 0xFF);
    adpcm_decode_block(out, b.data(), 36, 1);
    EXPECT_EQ(out[1], -32768);
    // Stereo: 72 bytes, 65 frames per channel, interleaved.
    b = adpcm_block(2, 10, -10, 0, 0x00);
    EXPECT_EQ(adpcm_decode_block(out, b.data(), 72, 2), 65);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], -10);
    EXPECT_EQ(adpcm_decode_block(out, b.data(), 7, 2), 0);
}

TEST(Adpcm, StereoVoiceStartsBlockOneAtFrame64) {
    MCPXAPUState* s = make_state();
    std::vector<uint8_t> blocks = adpcm_block(2, 1000, -1000, 0, 0x00);
    const std::vector<uint8_t> second = adpcm_block(2, 2000, -2000, 0, 0x00);
    blocks.insert(blocks.end(), second.begin(), second.end());
    std::memcpy(guest_ptr(kData), blocks.data(), blocks.size());
    map_page(0, kData);
    voice_store(kVoice, 4, 0x88010000);  // ADPCM, stereo, block field 1: 72-byte blocks
    voice_store(kVoice, 88, 63);
    voice_store(kVoice, 92, 127);
    voice_store(kVoice, 84, kStateActive);
    float out[2][2];
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 2), 2);
    EXPECT_FLOAT_EQ(out[0][0], 1000 / 32768.0f);  // frame 63 of block 0: the nibbles 0 add 0
    EXPECT_FLOAT_EQ(out[0][1], -1000 / 32768.0f);
    EXPECT_FLOAT_EQ(out[1][0], 2000 / 32768.0f);  // frame 64: block 1's header
    EXPECT_FLOAT_EQ(out[1][1], -2000 / 32768.0f);
}

// A mono ADPCM voice over a page whose data the host keeps in the contiguous window, with
// the given blocks in the window copy and in the RAM copy. Returns the page's bus address.
uint32_t two_copy_voice(const std::vector<uint8_t>& in_window, const std::vector<uint8_t>& in_ram) {
    const GuestVa window = contig_alloc_any(0x1000, 0x1000);
    const uint32_t page = window - kContigWindowVa;
    std::memcpy(guest_ptr(window), in_window.data(), in_window.size());
    std::memcpy(guest_ptr(page), in_ram.data(), in_ram.size());
    map_page(0, page);
    voice_store(kVoice, 4, 0x80000000);
    voice_store(kVoice, 92, 200);
    voice_store(kVoice, 84, kStateActive);
    return page;
}

TEST(Adpcm, InvalidHeaderInTheCopyInUseSwitchesThePage) {
    MCPXAPUState* s = make_state();
    const std::vector<uint8_t> good = adpcm_block(1, 500, 0, 10, 0x00);
    std::vector<uint8_t> bad = good;
    bad[2] = 89;
    const uint32_t page = two_copy_voice(bad, good);
    float out[4][2];
    LogText capture;
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 1), 1);
    EXPECT_FLOAT_EQ(out[0][0], 500 / 32768.0f);
    EXPECT_EQ(apu_fetch_counters().page_switches, 1u);
    const std::string first = capture.text();
    char line[160];
    std::snprintf(line, sizeof line, "[apu] voice 100: ADPCM header invalid at %08X (win) [1 bad headers so far]\n", page);
    EXPECT_NE(first.find(line), std::string::npos) << first;
    std::snprintf(line, sizeof line,
                  "[apu] voice 100 block 0 at %08X: header invalid in the copy in use, valid in the other; page switched "
                  "(1 so far)\n",
                  page);
    EXPECT_NE(first.find(line), std::string::npos) << first;
    // The next fetch of that page reads the RAM copy at once.
    LogText again;
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 1), 1);
    EXPECT_EQ(again.text(), "");
    EXPECT_EQ(apu_fetch_counters().bad_headers, 1u);
    // Voice on forgets the choice.
    apu_method(s, 0x124, kVoice);
    EXPECT_EQ(s->page_copy[kVoice][page >> 14], 0);
}

TEST(Adpcm, InvalidInBothCopiesCountsABadBlockAndSwapsBack) {
    MCPXAPUState* s = make_state();
    std::vector<uint8_t> bad = adpcm_block(1, 500, 0, 10, 0x00);
    bad[3] = 1;
    const uint32_t page = two_copy_voice(bad, bad);
    float out[1][2];
    LogText capture;
    EXPECT_EQ(apu_voice_fetch(s, kVoice, out, 1), 1);  // decoded anyway
    EXPECT_EQ(apu_fetch_counters().bad_blocks, 1u);
    EXPECT_EQ(apu_fetch_counters().bad_headers, 2u);
    EXPECT_EQ(apu_voice_mem(s, kVoice, page), guest_ptr(kContigWindowVa + page));  // back on the window copy
}

}  // namespace
