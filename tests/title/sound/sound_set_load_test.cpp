/*
 * Checks how the title reads a sound-set file into a set, and how it frees one. SoundSetLoadTest
 * runs the whole load: fake stream functions serve a file from memory, and the set, or 0, comes
 * out through a callback. The other tests reach the parser and the destroy call by shorter ways,
 * with blocks that fail, images cut short, counts too large and a read still pending. expect_set
 * compares a loaded set with the SetFile it was written from, and heap->live tells after a failure
 * whether a block was left behind.
 */
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_set_fixture.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// Every field of the loaded set against the file it came from.
void expect_set(GuestVa set, const SetFile& f) {
    const uint32_t v = f.version;
    // A failed ASSERT leaves only this function, and the calling test goes on; it keeps the loop
    // below from reading past a table of the wrong size.
    ASSERT_EQ(load32(set + kSetWaveCount), f.waves.size());
    for (uint32_t i = 0; i < f.waves.size(); ++i) {
        const GuestVa w = load32(set + kSetWaves) + i * kWaveEntryBytes;
        EXPECT_EQ(text_at(load32(w + kWaveEntryName)), f.waves[i].first);
        EXPECT_EQ(load32(w + kWaveEntryFlags), f.waves[i].second);
        EXPECT_EQ(load32(w + kWaveEntryBuffer), 0u);
    }
    ASSERT_EQ(load32(set + kSetSoundCount), f.sounds.size());
    for (uint32_t i = 0; i < f.sounds.size(); ++i) {
        SCOPED_TRACE(f.sounds[i].name);
        const GuestVa e = load32(set + kSetSounds) + i * kEntryBytes;
        const GuestVa def = load32(e + kEntryDef);
        // Parts that came with a later version must read as 0 when an older file is loaded: flags
        // come with version 3, the second name with 1, ids with 2, values with 4.
        EXPECT_EQ(load32(e + kEntryFlags), v >= 3 ? f.sounds[i].flags : 0u);
        EXPECT_EQ(text_at(load32(def + kDefName)), f.sounds[i].name);
        if (v >= 1)
            EXPECT_EQ(text_at(load32(def + kDefName2)), f.sounds[i].name2);
        else
            EXPECT_EQ(load32(def + kDefName2), 0u);
        ASSERT_EQ(load32(def + kDefStepCount), f.sounds[i].steps.size());
        if (f.sounds[i].steps.empty()) {
            EXPECT_EQ(load32(def + kDefSteps), 0u);
        }
        for (uint32_t s = 0; s < f.sounds[i].steps.size(); ++s) {
            const SetStep& t = f.sounds[i].steps[s];
            const GuestVa p = load32(def + kDefSteps) + s * kStepBytes;
            // The file holds whole numbers and the set holds floats: 64 becomes 0.25 and -1
            // becomes -0.00390625. The division is done in double and then rounded once.
            const auto fixed = [](int32_t x) { return static_cast<float>(x / static_cast<double>(kScale)); };
            EXPECT_EQ(load32(p + kStepKind), t.kind);
            EXPECT_EQ(text_at(load32(p + kStepName)), t.name);
            EXPECT_EQ(text_at(load32(p + kStepArg)), t.arg);
            // These words are copied unscaled. kStepVoice has no place in the file and must start
            // at 0.
            const std::pair<uint32_t, uint32_t> words[] = {{kStepFlags, t.flags}, {kStepRestart, t.restart},
                                                           {kStepCount, t.count}, {kStepParam, t.param},
                                                           {kStepStart, t.start}, {kStepFlags2, t.flags2},
                                                           {kStepVoice, 0}};
            for (const auto& [at, want] : words) EXPECT_EQ(load32(p + at), want) << "+" << at;
            const std::pair<uint32_t, int32_t> floats[] = {{kStepPan, t.pan},     {kStepRatio, t.ratio},
                                                           {kStepDelay, t.delay}, {kStepDuration, t.duration},
                                                           {kStepLevel, t.level}};
            for (const auto& [at, want] : floats) EXPECT_EQ(loadf32(p + at), fixed(want)) << "+" << at;
        }
    }
    EXPECT_EQ(load32(set + kSetIdCount), v >= 2 ? f.ids.size() : 0u);
    for (uint32_t id = 0; v >= 2 && id < f.ids.size(); ++id) EXPECT_EQ(load32(load32(set + kSetIds) + 4 * id), f.ids[id]);
    EXPECT_EQ(load32(set + kSetValueCount), v >= 4 ? f.values.size() : 0u);
    for (uint32_t i = 0; v >= 4 && i < f.values.size(); ++i) {
        const GuestVa n = load32(set + kSetValues) + i * kValueBytes;
        EXPECT_EQ(load32(n + kValueFirst), f.values[i].first);
        EXPECT_EQ(load32(n + kValueSecond), f.values[i].second);
        EXPECT_EQ(text_at(load32(n + kValueName)), f.values[i].name);
    }
}

// SndSetLoad over a file served by fake stream functions and a fake SndFileRead.
class SoundSetLoadTest : public SoundSetTest {
protected:
    static constexpr GuestVa kOpen = 0x0D3000, kClose = 0x0D3004, kLength = 0x0D3008, kCallback = 0x0D300C;
    static constexpr GuestVa kName = kScratch + 0x100;
    static constexpr uint32_t kHandle = 0x44;
    std::vector<uint8_t> file;
    int64_t reported_length = -1;  // the length function's answer as a word; -1: the file's size
    bool opens = true;
    std::vector<std::string> lengths_asked, opened;
    unsigned closes_seen = 0;
    std::vector<GuestVa> callbacks;
    // What the switch and the hook held at the moment of a read. Both are put back by the end of
    // the load, so their values can only be seen from inside the read.
    struct DuringRead {
        uint32_t yielding, hook;
    };
    std::vector<DuringRead> reads;

    void SetUp() override {
        SoundSetTest::SetUp();
        // The title joins directory, separator and name, giving d:\snd\crowd.set, and opens that
        // path with the mode "rb".
        put_text(kArchiveNameBuf, "d:\\snd");
        put_text(0x243F18, "\\");
        put_text(0x243F4C, "rb");
        store32(kStreamFuncs + kStreamOpen, kOpen);
        store32(kStreamFuncs + kStreamClose, kClose);
        store32(kStreamFuncs + kStreamLength, kLength);
        fakes.push_back(std::make_unique<ScopedFake>(kLength, [this] {
            lengths_asked.push_back(text_at(sarg(0)));
            answer_eax(reported_length >= 0 ? static_cast<uint32_t>(reported_length) : static_cast<uint32_t>(file.size()));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kOpen, [this] {
            opened.push_back(text_at(sarg(0)) + " " + text_at(sarg(1)));
            answer_eax(opens ? kHandle : 0);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kClose, [this] {
            EXPECT_EQ(sarg(0), kHandle);
            ++closes_seen;
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndFileRead, [this] {
            reads.push_back({load32(kYieldingFlag), load32(kLoadWaitHook)});
            EXPECT_EQ(sarg(3), kHandle);
            for (uint32_t i = 0; i < sarg(1) && i < file.size(); ++i) store8(sarg(0) + i, file[i]);
            // Only a single request for the exact file size succeeds, so a wrong reported length
            // ends as a failed read.
            answer_eax(sarg(1) == file.size() && sarg(2) == 1 ? 1 : 0);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kCallback, [this] {
            callbacks.push_back(sarg(0));
            // The tests still get 0 from load, which shows that the callback's own answer is not
            // passed on.
            answer_eax(0x77);
            ret();
        }));
    }
    uint32_t load(const std::string& name) {
        put_text(kName, name);
        return call_guest(gva::SndSetLoad, {kBank, kName, kCallback});
    }
};

TEST_F(SoundSetLoadTest, EveryVersionLoadsWhatWasWritten) {
    for (uint32_t v = 0; v <= 5; ++v) {
        SCOPED_TRACE(testing::Message() << "version " << v);
        const SetFile f = sample_set(v);
        file = write_set(f);
        callbacks.clear();
        reads.clear();
        store32(kYieldingFlag, 0);
        EXPECT_EQ(load("crowd.set"), 0u);
        ASSERT_EQ(callbacks.size(), 1u);
        const GuestVa set = callbacks[0];
        ASSERT_NE(set, 0u);
        expect_set(set, f);
        EXPECT_EQ(load32(set + kSetBank), kBank) << "attached";
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].yielding, 1u) << "yielding reads during the load";
        EXPECT_EQ(reads[0].hook, 0x01EA98u);
        EXPECT_EQ(load32(kYieldingFlag), 0u) << "the switch restored";
        EXPECT_EQ(load32(kLoadWaitHook), 0u);
        EXPECT_EQ(call_guest(gva::SndSetDestroy, {set}), 0u);
        EXPECT_TRUE(heap->live.empty()) << "image and every table freed";
    }
    EXPECT_EQ(lengths_asked.back(), "d:\\snd\\crowd.set");
    EXPECT_EQ(opened.back(), "d:\\snd\\crowd.set rb");
    EXPECT_EQ(closes_seen, 6u);
    EXPECT_EQ(attaches, 6u);
    EXPECT_EQ(detaches, 6u);
    // A yielding switch that was on stays on.
    store32(kYieldingFlag, 1);
    load("crowd.set");
    EXPECT_EQ(load32(kYieldingFlag), 1u);
}

TEST_F(SoundSetLoadTest, FilesThatCannotBeLoadedGiveTheCallbackZero) {
    file = write_set(sample_set(5));
    // The expected numbers of length and open calls show how far each load got. 0xFFFFFFFB is
    // positive as a 64-bit value, so it is not taken for the -1 default, and reaches the title as
    // the word for -5. A length of 4000 differs from the file's size, which makes the fake read
    // fail. The last name gives 6 + 1 + 253 = 260 characters and is refused before any stream
    // call.
    struct Row {
        const char* what;
        std::string name;
        int64_t length;
        bool opens;
        size_t lengths, opens_asked;
    } rows[] = {
        {"no length", "a.set", 0, true, 1, 0},
        {"negative length", "a.set", 0xFFFFFFFB, true, 1, 0},
        {"missing file", "a.set", -1, false, 1, 1},
        {"short read", "a.set", 4000, true, 1, 1},
        {"path over 259 characters", std::string(253, 'n'), -1, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        lengths_asked.clear();
        opened.clear();
        callbacks.clear();
        reported_length = row.length;
        opens = row.opens;
        // The return value is 0 for a failure as well; only the callback's argument tells the two
        // apart.
        EXPECT_EQ(load(row.name), 0u);
        EXPECT_EQ(callbacks, std::vector<GuestVa>{0});
        EXPECT_EQ(lengths_asked.size(), row.lengths);
        EXPECT_EQ(opened.size(), row.opens_asked);
        EXPECT_TRUE(heap->live.empty());
    }
    EXPECT_EQ(closes_seen, 1u) << "only the file that opened is closed";
    // 252 characters make a path of exactly 259.
    reported_length = -1;
    opens = true;
    callbacks.clear();
    load(std::string(252, 'n'));
    EXPECT_EQ(callbacks.size(), 1u);
    EXPECT_NE(callbacks[0], 0u);
}

TEST_F(SoundSetTest, AllocationFailingAnywhereFreesEverything) {
    const std::vector<uint8_t> image = write_set(sample_set(5));
    unsigned n = 1;
    for (;; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " fails");
        // Counting starts again each round, so n is the block's number within this one create. The
        // first n beyond the last block needed lets the set be made and ends the loop.
        allocations = 0;
        fail_at = n;
        const GuestVa set = create(image);
        if (set != 0) break;
        EXPECT_TRUE(heap->live.empty());
        ASSERT_LT(n, 100u);
    }
    EXPECT_GT(n, 20u) << "every string and table is an allocation";
    EXPECT_EQ(attaches, 1u) << "only the set that was made is attached";
}

TEST_F(SoundSetTest, ParseStaysInsideTheImage) {
    SetFile f = sample_set(5);
    const std::vector<uint8_t> whole = write_set(f);
    // Bound by SndSetLoadFile; SndSetCreate is reached through it here.
    uint32_t bytes = 0;
    // Reports success without copying, because load_image has already written the bytes at kImage,
    // the address that TitleAlloc hands out below.
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndFileRead, [] {
        answer_eax(1);
        ret();
    }));
    const GuestVa length = 0x0D3008, open = 0x0D3000, close = 0x0D3004;
    fakes.push_back(std::make_unique<ScopedFake>(length, [&bytes] {
        answer_eax(bytes);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(open, [] {
        answer_eax(1);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(close, [] { ret(); }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleAlloc, [] {
        answer_eax(kImage);
        ret();
    }));
    // kImage never came from the heap, so freeing it is ignored; other blocks are taken off the
    // live list for the leak checks.
    fakes.push_back(std::make_unique<ScopedFake>(gva::TitleFree, [this] {
        if (sarg(0) != kImage) heap->live.erase(sarg(0));
        ret();
    }));
    store32(kStreamFuncs + kStreamLength, length);
    store32(kStreamFuncs + kStreamOpen, open);
    store32(kStreamFuncs + kStreamClose, close);
    put_text(kScratch, "x");
    auto load_image = [&](const std::vector<uint8_t>& image) {
        for (size_t i = 0; i < image.size(); ++i) store8(kImage + static_cast<uint32_t>(i), image[i]);
        // Bytes of 0xFF neither end a string nor make a small count, so reading on past the image
        // is unlikely to look like valid data.
        store32(kImage + static_cast<uint32_t>(image.size()), 0xFFFFFFFF);  // what follows must not be read
        bytes = static_cast<uint32_t>(image.size());
        return call_guest(gva::SndSetLoadFile, {kBank, kScratch});
    };
    // The whole image is 630 bytes. The cuts fall inside the version (2), the word after it (6),
    // the wave count that starts at 19 (20), the 259-character string (315), and just before the
    // last name's ending zero (629).
    for (size_t cut : {size_t{2}, size_t{6}, size_t{20}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(testing::Message() << cut << " bytes of " << whole.size());
        EXPECT_EQ(load_image(std::vector<uint8_t>(whole.begin(), whole.begin() + cut)), 0u);
        EXPECT_TRUE(heap->live.empty());
    }
    const GuestVa ok = load_image(whole);
    ASSERT_NE(ok, 0u);
    expect_set(ok, f);
    call_guest(gva::SndSetDestroy, {ok});
    // A count past the image is refused before its table is sized.
    SetFile huge = f;
    huge.ids.clear();
    std::vector<uint8_t> image = write_set(huge);
    // Counted back from the end: the value count, the "volume" value (15 bytes), the unnamed value
    // (9) and the id count itself. The image is 610 bytes here, so this is offset 578. With no ids
    // written, the patched count is the only thing wrong in it.
    const size_t id_count_at = image.size() - 4 - (4 + 4 + 7) - (4 + 4 + 1) - 4;
    // 100 ids need 400 bytes where only 28 are left. 0x40000001 times 4 wraps to 4 in 32 bits, so
    // a check of the product alone would let it through.
    for (uint32_t count : {100u, 0x40000001u, 0xFFFFFFFFu}) {
        for (int i = 0; i < 4; ++i) image[id_count_at + i] = static_cast<uint8_t>(count >> (8 * i));
        EXPECT_EQ(load_image(image), 0u) << count;
        EXPECT_TRUE(heap->live.empty());
    }
    // A string of 260 characters does not fit the reader's buffer.
    f.sounds[0].steps[1].arg += "b";
    EXPECT_EQ(load_image(write_set(f)), 0u);
    EXPECT_TRUE(heap->live.empty());
}

TEST_F(SoundSetTest, DestroyWaitsForAPendingRead) {
    const GuestVa set = create(write_set(sample_set(1)));
    ASSERT_NE(set, 0u);
    store8(kLoadWaiting, 1);
    // Each wait of the destroy call runs this hook. The third one clears the flag; without that
    // the call would keep waiting.
    waits->on_task_wait = [this] {
        EXPECT_EQ(detaches, 0u) << "nothing is torn down while the read waits";
        if (waits->task_waits.size() == 3) store8(kLoadWaiting, 0);
    };
    EXPECT_EQ(call_guest(gva::SndSetDestroy, {set}), 0u);
    EXPECT_EQ(waits->task_waits, (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(detaches, 1u);
    EXPECT_TRUE(heap->live.empty());
    // A null set is accepted and detaches nothing.
    EXPECT_EQ(call_guest(gva::SndSetDestroy, {0}), 0u);
    EXPECT_EQ(detaches, 1u);
}
}  // namespace
