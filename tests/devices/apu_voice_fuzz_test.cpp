// Bad input for the voice engine: random voice records, SGE tables, stream entries, HRTF
// entries and lists, run through the voice processor and the mixdown on the real layout
// (where memory outside the guest's regions faults). Every read must stay inside guest RAM
// and the contiguous window, and a broken voice must be silent or switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/devices/apu_mixdown.h"
#include "host/devices/apu_voice.h"
#include "tests/devices/apu_fixture.h"
#include "tests/support/guest_layout.h"

using namespace apu_test;

namespace {

class Random {
public:
    explicit Random(uint32_t seed) : rng_(seed) {}
    uint32_t word() { return rng_(); }
    uint32_t below(uint32_t n) { return rng_() % n; }
    bool chance(int percent) { return below(100) < static_cast<uint32_t>(percent); }
    // Bus addresses that matter: inside RAM, at its end, inside and at the end of the
    // contiguous window, with high bits set, and anywhere.
    uint32_t address() {
        switch (below(7)) {
        case 0: return 0x00400000 + below(0x100000);
        case 1: return 0x03FFF000 + below(0x1000);
        case 2: return 0x80000000 + below(0x4000000);
        case 3: return 0x83FFF000 + below(0x1000);
        case 4: return 0xF0000000 | below(0x4000000);
        case 5: return 0x0C000000 + below(0x1000);
        default: return word();
        }
    }

private:
    std::mt19937 rng_;
};

void randomize(MCPXAPUState* s, Random& r) {
    for (int v = 0; v < kApuVoices; ++v) {
        for (uint32_t off = 0; off < 128; off += 4) voice_store(v, off, r.word());
        uint32_t state = r.word();
        if (r.chance(90)) state = (state & 0x0FFFFFFF) | r.below(7) << 28;  // mostly known envelope states
        if (r.chance(80)) state |= 1u << 21;
        if (r.chance(80)) state &= ~(1u << 18);
        voice_store(v, 84, state);
        voice_store(v, 88, r.chance(50) ? r.below(64) : r.word());
        voice_store(v, 92, r.chance(50) ? r.below(4096) : r.word());
        const uint32_t next = r.chance(94) ? r.below(256) : r.chance(50) ? 0xFFFF : r.word() & 0xFFFF;
        voice_store(v, 124, (r.word() & 0xFFFF0000) | next);
        apu_method(s, 0x2F8, static_cast<uint32_t>(v));
        apu_method(s, 0x320, r.word());
        apu_method(s, 0x35C, r.word());
        if (v < kApu3dVoices) apu_method(s, 0x31C, r.below(140));
    }
    for (uint32_t i = 0; i < 1024; ++i) {
        store32(kSgeTable + 8 * i, r.address());
        store32(kSgeTable + 8 * i + 4, r.word());
    }
    for (uint32_t i = 0; i < 2048; ++i) {
        store32(kStreamSgeTable + 8 * i, r.address());
        store32(kStreamSgeTable + 8 * i + 4, r.word());
    }
    for (uint32_t e = 0; e < 130; ++e) {
        apu_method(s, 0x160, e);
        for (uint32_t m = 0x400; m <= 0x43C; m += 4) apu_method(s, m, r.word());
    }
    apu_method(s, 0x2C0, r.word());
    for (uint32_t k = 0; k < 32; ++k) apu_method(s, 0x200 + 4 * k, r.word());
    for (int l = 1; l <= 3; ++l) s->set_reg(apu_reg::list_head(l), r.chance(80) ? r.below(256) : r.word() & 0xFFFF);
    s->set_reg(apu_reg::kNotifierBase, r.chance(70) ? kNotifierBase : r.address());
    if (r.chance(20)) s->set_reg(apu_reg::kVoiceBase, r.address());
}

TEST(VoiceFuzz, RandomVoicesNeverLeaveGuestMemory) {
    test_guest_layout();
    apu_resampler_init();
    MCPXAPUState* s = make_state();
    for (uint32_t round = 0; round < 12; ++round) {
        Random r(0xA9C0 + round);
        s->set_reg(apu_reg::kVoiceBase, kVoiceBase);
        randomize(s, r);
        for (int frame = 0; frame < 30; ++frame) {
            ApuMixBins bins = {};
            apu_voice_processor(s, &bins);
            for (const auto& bin : bins.bin)
                for (float v : bin) ASSERT_TRUE(std::isfinite(v)) << "round " << round;
            apu_mixdown(s, &bins);
            ++s->frame_counter;
        }
    }
}

TEST(VoiceFuzz, TheMemoryGateCoversRamAndTheWindowOnly) {
    test_guest_layout();
    MCPXAPUState* s = make_state();
    const uint32_t ram = guest_ram_size;
    struct Row {
        uint64_t at;
        uint32_t length;
        bool ok;
    };
    const Row rows[] = {
        {0, 4, true},
        {ram - 4, 4, true},
        {ram - 2, 4, false},
        {ram, 1, false},
        {0x80000000, 4, true},
        {0x83FFFFFC, 4, true},
        {0x83FFFFFE, 4, false},
        {0x84000000, 1, false},
        {0x7FFFFFFF, 2, false},
    };
    for (const Row& row : rows) EXPECT_EQ(apu_host_range_ok(s->ram + row.at, row.length), row.ok) << std::hex << row.at;
    EXPECT_EQ(apu_bus_ptr(0x83FFFFFE, 4), nullptr);
    EXPECT_EQ(apu_bus_read32(ram - 2), 0u);
}

}  // namespace
