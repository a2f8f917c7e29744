// The front-end methods as one table: each case presets voice words and registers, runs one
// method and checks the voice record, the registers and the host tables it changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "host/devices/apu_hrtf.h"
#include "tests/devices/apu_fixture.h"

using namespace apu_test;

namespace {

// Runs one APU front-end method at a time on a state from make_state() and checks what it changed.
// Each table case lists words to preset through write_word, the method and its data, and words to
// read back through read_word; results held in host fields go through an optional check function.
// The tests after the table cover what takes several methods or a second thread: HRTF entry upload
// and selection, the reset done by voice on, and the wait on a voice's spin lock.
enum Where { kReg, kVoice, kGuest };
// In a before list the value is written whole and the mask is ignored. In an after list the word
// read is masked and then compared with value, so value may hold no bit outside the mask, or the
// case can never pass.
struct Word {
    Where where;
    uint32_t a;       // register offset, voice number or guest address
    uint32_t offset;  // voice word offset
    uint32_t value;
    uint32_t mask = 0xFFFFFFFF;
};

// An empty after list is allowed: such a case relies on its check function or on the tests by
// method number in the test body.
struct MethodCase {
    const char* name;
    std::vector<Word> before;
    uint32_t method, data;
    std::vector<Word> after;
    std::function<void(MCPXAPUState*)> check = nullptr;
};
// Makes gtest show the case name in its output instead of the raw bytes of the struct.
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

// Only voice words use offset; registers and guest words are found by a alone, so their table rows
// carry 0 there.
uint32_t read_word(MCPXAPUState* s, const Word& w) {
    switch (w.where) {
    case kReg: return s->reg(w.a);
    case kVoice: return voice_load(w.a, w.offset);
    default: return load32(w.a);
    }
}

// Stores the full word, so a preset also replaces the bits that a case does not care about.
void write_word(MCPXAPUState* s, const Word& w) {
    switch (w.where) {
    case kReg: s->set_reg(w.a, w.value); break;
    case kVoice: voice_store(w.a, w.offset, w.value); break;
    default: store32(w.a, w.value);
    }
}

// Byte offsets of words in the voice record. The counter word holds two counts, each expected at
// 16 times its setting: the release case presets 0x10 and 0x20 and wants 0x10 * 16 in the low half
// and 0x20 * 16 in the high half.
constexpr uint32_t kState = 84, kCounters = 52, kLink = 124;
// Serves as both value and mask where only this bit matters, so other bits of the state word
// cannot fail the case.
constexpr uint32_t kActiveBit = 1u << 21;

// For voice on, the low bits of the data name the voice and the top byte lands in the top byte of
// the state word: 0x21000005 starts voice 5 and leaves 0x21 there.
const MethodCase kCases[] = {
    {"link at list 1 head",
     {{kReg, apu_reg::kLinkVoice, 0, 0x00010000}, {kReg, apu_reg::list_head(1), 0, 7}},
     0x124, 5,
     {{kVoice, 5, kLink, 7, 0xFFFF}, {kReg, apu_reg::list_head(1), 0, 5}, {kVoice, 5, kState, kActiveBit, kActiveBit}}},
    {"link after a voice",
     {{kReg, apu_reg::kLinkVoice, 0, 3}, {kVoice, 3, kLink, 9}},
     0x124, 5,
     {{kVoice, 5, kLink, 9, 0xFFFF}, {kVoice, 3, kLink, 5, 0xFFFF}}},
    {"voice on: attack and pitch delay",
     {{kVoice, 5, 16, 0x00007000}, {kVoice, 5, kCounters, 0xFFFFFFFF}, {kVoice, 5, 88, 0x00001234}},
     0x124, 0x21000005,
     {{kVoice, 5, kState, 0x21000000, 0xFF000000}, {kVoice, 5, kCounters, 7 * 16 << 16}, {kVoice, 5, 88, 0, 0xFFFFFF}}},
    {"voice on: delay and hold counters",
     {{kVoice, 6, 8, 0x00003000}, {kVoice, 6, 20, 0x00005000}},
     0x124, 0x13000006,
     {{kVoice, 6, kState, 0x13000000, 0xFF000000}, {kVoice, 6, kCounters, (5 * 16 << 16) | 3 * 16}}},
    {"release",
     {{kVoice, 4, 108, 0x10}, {kVoice, 4, 24, 0x20}, {kVoice, 4, kState, 0x33000000}},
     0x12C, 4,
     {{kVoice, 4, kState, 0x66000000, 0xFF000000}, {kVoice, 4, kCounters, (0x20 * 16 << 16) | 0x10 * 16}}},
    {"voice off writes notifier 0",
     {{kVoice, 8, kState, kActiveBit}},
     0x128, 8,
     {{kVoice, 8, kState, 0, kActiveBit}, {kGuest, kNotifierBase + 8 * 64 + 32 + 12, 0, 0x01010000, 0xFFFF0000},
      {kReg, apu_reg::kIrqStatus, 0, kApuIrqNotify, kApuIrqNotify}}},
    {"voice off of a stream voice in buffer 1 writes notifier 1",
     {{kVoice, 9, 4, 1u << 24}, {kVoice, 9, kState, kActiveBit}},
     0x128, 9,
     {{kGuest, kNotifierBase + 9 * 64 + 48 + 12, 0, 0x01010000, 0xFFFF0000},
      {kGuest, kNotifierBase + 9 * 64 + 32 + 12, 0, 0, 0xFFFF0000}},
     [](MCPXAPUState* s) { EXPECT_EQ(s->streams[9].current, 1); }},
    {"pause bit", {}, 0x140, 0x00040002, {{kVoice, 2, kState, 1u << 18, 1u << 18}}},
    {"headroom of bin 5", {}, 0x214, 0xF, {}, [](MCPXAPUState* s) { EXPECT_EQ(s->bin_headroom[5].load(), 7); }},
    {"HRTF bins", {}, 0x2C0, 0x1F0A0401, {},
     [](MCPXAPUState* s) {
         // The bins are the bytes of the data word, lowest first: 0x1F0A0401 splits into 0x01,
         // 0x04, 0x0A and 0x1F, which are 1, 4, 10 and 31.
         EXPECT_EQ(s->hrtf_bins[0].load(), 1);
         EXPECT_EQ(s->hrtf_bins[1].load(), 4);
         EXPECT_EQ(s->hrtf_bins[2].load(), 10);
         EXPECT_EQ(s->hrtf_bins[3].load(), 31);
     }},
    {"voice words", {{kReg, apu_reg::kCurVoice, 0, 12}}, 0x30C, 0xCAFEF00D, {{kVoice, 12, 12, 0xCAFEF00D}}},
    {"stream buffers", {{kReg, apu_reg::kCurVoice, 0, 12}}, 0x35C, 0x00012302, {},
     [](MCPXAPUState* s) {
         // One data word carries both fields: 0x00012302 has the count 2 in its low byte and the
         // first entry 0x123 above it.
         EXPECT_EQ(s->streams[12].first[1], 0x123u);
         EXPECT_EQ(s->streams[12].count[1], 2);
     }},
    {"pitch", {{kReg, apu_reg::kCurVoice, 0, 12}, {kVoice, 12, kLink, 0x0000FFFF}}, 0x37C, 0xF0000000,
     {{kVoice, 12, kLink, 0xF000FFFF}}},
    {"end offset keeps the level", {{kReg, apu_reg::kCurVoice, 0, 12}, {kVoice, 12, 92, 0xAB000000}}, 0x3DC,
     0xFF123456, {{kVoice, 12, 92, 0xAB123456}}},
    {"SGE entry A", {{kGuest, kSgeTable + 3 * 8, 0, 0}}, 0x804, 3, {}},
    {"SGE entry A page", {}, 0x808, 0x00123456, {{kGuest, kSgeTable, 0, 0x00123000}}},
    {"stream SGE word",
     {{kGuest, kStreamSgeTable + 2 * 8 + 4, 0, 0}},
     0x604, 0x00200010, {}},
    {"idle-voice trap with the trap enabled",
     {{kReg, apu_reg::kTrapEnable, 0, 0x8000}},
     0x8000, 3,
     {{kReg, apu_reg::kFectl, 0, 0xFE0}, {kReg, apu_reg::kIrqStatus, 0, kApuIrqTrap, kApuIrqTrap}},
     [](MCPXAPUState* s) { EXPECT_EQ(s->diag.traps.load(), 1u); }},
    {"idle-voice trap disabled", {}, 0x8000, 3, {{kReg, apu_reg::kFectl, 0, 0}}},
    {"voice 256 leaves everything alone",
     {{kReg, apu_reg::kLinkVoice, 0, 0x00010000}, {kReg, apu_reg::list_head(1), 0, 7}},
     0x124, 0x100,
     {{kReg, apu_reg::list_head(1), 0, 7}, {kReg, apu_reg::kLastMethod, 0, 0x124}, {kReg, apu_reg::kLastData, 0, 0x100}}},
    {"current voice 300: voice words untouched",
     {{kReg, apu_reg::kCurVoice, 0, 300}, {kVoice, 300, 0, 0x55}},
     0x300, 0x99, {{kVoice, 300, 0, 0x55}}},
    {"unknown method only records", {}, 0x1234, 0x77,
     {{kReg, apu_reg::kLastMethod, 0, 0x1234}, {kReg, apu_reg::kLastData, 0, 0x77}}},
};

class ApuMethod : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ApuMethod, ChangesWhatItNames) {
    MCPXAPUState* s = make_state();
    const MethodCase& c = GetParam();
    for (const Word& w : c.before) write_word(s, w);
    // These presets are host fields, which a Word cannot address, so they are chosen by method
    // number. A new case using one of these methods gets the same preset.
    if (c.method == 0x604) s->stream_sge_index = 2;
    if (c.method == 0x808) s->sge_a = 0;
    // Only voice 9 is moved to buffer 1; voice 8 keeps buffer 0. The expected notifier moves by 16
    // bytes with it, from offset 32 to 48 in the voice's 64 bytes.
    if (c.method == 0x128 && c.data == 9) s->streams[9].current = 1;
    apu_method(s, c.method, c.data);
    // Holds for every case, including the unknown method and voice 256: a method is recorded even
    // when it has no other effect.
    EXPECT_EQ(s->reg(apu_reg::kLastMethod), c.method);
    EXPECT_EQ(s->reg(apu_reg::kLastData), c.data);
    for (const Word& w : c.after) EXPECT_EQ(read_word(s, w) & w.mask, w.value) << "word at " << std::hex << w.a << "+" << w.offset;
    if (c.method == 0x604) {
        // With index 2 and 8 bytes per entry, the second word of the entry lies 2 * 8 + 4 = 20
        // bytes into the table.
        EXPECT_EQ(load32(kStreamSgeTable + 2 * 8 + 4), 0x00200010u);
    }
    if (c.method == 0x804) {
        // This method only selects the entry, so its result shows in the host field and not in
        // guest memory.
        EXPECT_EQ(s->sge_a, 3u);
    }
    // Calling an empty std::function throws, so cases without a check must be skipped here.
    if (c.check) c.check(s);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApuMethod, ::testing::ValuesIn(kCases));

TEST(ApuMethodHrtf, TapsAndDelayOfTheCurrentEntry) {
    MCPXAPUState* s = make_state();
    // Selects the entry that the tap writes below go to, so it has to come first.
    apu_method(s, 0x160, 3);
    // Each byte is a signed tap divided by 128: 0x7F gives 127/128, 0x80 gives -1 and 0xC0 gives
    // -64/128. A tap of +1 therefore cannot be expressed.
    apu_method(s, 0x400, 0x40C0807F);  // left 0 = 127/128, right 0 = -1, left 1 = -0.5, right 1 = 0.5
    // Each word holds two taps, so offset 0x3C is word 15 and starts at tap 30. Its upper half is
    // the signed delay in 1/512 steps: 0xFE00 is -512.
    apu_method(s, 0x43C, 0xFE007F80);  // left 30 = -1, right 30 = 127/128, delay = -512/512
    const ApuHrtfEntry& e = s->hrtf[3];
    EXPECT_FLOAT_EQ(e.left[0], 127.0f / 128);
    EXPECT_FLOAT_EQ(e.right[0], -1.0f);
    EXPECT_FLOAT_EQ(e.left[1], -0.5f);
    EXPECT_FLOAT_EQ(e.right[1], 0.5f);
    EXPECT_FLOAT_EQ(e.left[30], -1.0f);
    EXPECT_FLOAT_EQ(e.right[30], 127.0f / 128);
    EXPECT_FLOAT_EQ(e.delay, -1.0f);

    // An entry of 128 or more is beyond the table: nothing changes.
    const ApuHrtfEntry before = s->hrtf[127];
    // Entry 127 is compared because an index limited to the end of the table would overwrite it.
    apu_method(s, 0x160, 128);
    apu_method(s, 0x400, 0x7F7F7F7F);
    EXPECT_EQ(std::memcmp(&before, &s->hrtf[127], sizeof before), 0);
}

TEST(ApuMethodHrtf, SelectingAnEntryLoadsItForThe3dVoicesOnly) {
    MCPXAPUState* s = make_state();
    s->hrtf[2].left[0] = 0.5f;
    s->hrtf[2].right[0] = 0.25f;
    // Beyond the limit on purpose: the voice must get 42, and a left tap of 0.5 as the only one is
    // normalised to 1.
    s->hrtf[2].delay = 100;
    apu_method(s, 0x2F8, 10);
    apu_method(s, 0x31C, 2);
    EXPECT_EQ(voice_load(10, 28) & 0xFFFF, 2u);
    EXPECT_FLOAT_EQ(s->voices[10].hrtf.left_tgt[0], 1.0f);
    EXPECT_FLOAT_EQ(s->voices[10].hrtf.tgt_delay, 42.0f);

    // Voice 64 stores the number and loads nothing; so does a current voice of 0x80000000,
    // which a signed test would take for a 3D voice below the table.
    for (uint32_t cur : {64u, 0x80000000u}) {
        apu_method(s, 0x2F8, cur);
        apu_method(s, 0x31C, 2);
        // Voice 0 is checked too, because 0x80000000 without its top bit would select it.
        EXPECT_EQ(s->voices[64].hrtf.left_tgt[0], 0.0f);
        EXPECT_EQ(s->voices[0].hrtf.left_tgt[0], 0.0f);
    }
    EXPECT_EQ(voice_load(64, 28) & 0xFFFF, 2u);
}

TEST(ApuMethodVoiceOn, ClearsTheHostStateButKeepsHrtfTaps) {
    MCPXAPUState* s = make_state();
    // A reference into the state, so the checks below see what the method did to it.
    ApuVoiceHost& h = s->voices[7];
    h.filter[1].low = 0.5f;
    h.gains_init = true;
    h.hrtf.write_index = 9;
    h.hrtf.left_line[3] = 1;
    h.hrtf.right_line[4] = 1;
    h.hrtf.left_cur[0] = 0.25f;
    h.rs.p = 0.5f;
    h.rs.primed = true;
    s->page_copy[7][10] = 3;
    s->streams[7].current = 1;
    s->streams[7].consumed = 4;
    apu_method(s, 0x124, 7);
    EXPECT_EQ(h.filter[1].low, 0.0f);
    EXPECT_FALSE(h.gains_init);
    EXPECT_EQ(h.hrtf.write_index, 0);
    EXPECT_EQ(h.hrtf.left_line[3], 0.0f);
    EXPECT_EQ(h.hrtf.right_line[4], 0.0f);
    // The current taps must survive, since the filter glides from them to the next entry; the
    // delay lines and write index are cleared.
    EXPECT_EQ(h.hrtf.left_cur[0], 0.25f);
    EXPECT_EQ(h.rs.p, 0.0f);
    EXPECT_FALSE(h.rs.primed);
    EXPECT_EQ(s->page_copy[7][10], 0);
    EXPECT_EQ(s->streams[7].current, 0);
    EXPECT_EQ(s->streams[7].consumed, 0u);
    // The title never took this voice's lock, so voice on must not leave the flag set.
    EXPECT_EQ(s->voice_lock_flag[7].load(), 0);
}

TEST(ApuMethodVoiceLock, WaitsForTheProcessorToFinishTheVoice) {
    MCPXAPUState* s = make_state();
    apu_voice_spin_lock(s, 4);  // the processor is inside voice 4
    std::atomic<bool> done{false};
    std::thread title([&] {
        // Selecting the voice does not wait; the lock request after it has to block until the spin
        // lock is released.
        apu_method(s, 0x2F8, 4);
        apu_method(s, 0x2FC, 1);
        done = true;
    });
    // Gives the thread time to reach the lock. If it starts late, done is still false, so a slow
    // machine cannot fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    // Must come before join, because the thread ends only once it gets the lock.
    apu_voice_spin_unlock(s, 4);
    title.join();
    EXPECT_EQ(s->voice_lock_flag[4].load(), 1);
    // With the flag held, voice on leaves the lock to the title.
    apu_method(s, 0x124, 4);
    EXPECT_EQ(s->voice_lock_flag[4].load(), 1);
}

}  // namespace
