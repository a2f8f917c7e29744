// The sound bank: creation with its slots, events, effects image and file table; the registry
// of two banks; folder prefix; the active-list test; shutdown.
#include <functional>

#include "tests/title/sound/voice_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace {
// Argument n of the guest function being faked. On entry esp points at the return address, so
// argument 0 is at esp + 4. Read it before ret(), which moves esp.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
}  // namespace

// Adds fakes for the file calls to the voice fixture, so that bank creation can load its effects
// image without a real file. Tests steer the outcome with image_bytes and read_ok and read the
// recorded calls afterwards.
class BankTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        // ret() without a count leaves the arguments for the caller to pop. The system calls below
        // pop their own, so their ret takes the argument bytes, such as 28 for seven arguments.
        fakes.push_back(std::make_unique<ScopedFake>(gva::FillFileFuncTable, [this] {
            fills.emplace_back(sarg(0), sarg(1));
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysCreateFile, [this] {
            opened.push_back(text_at(sarg(0)));
            open_args = {sarg(1), sarg(2), sarg(3), sarg(4), sarg(5), sarg(6)};
            // A size of zero stands for a file that cannot be opened: the caller gets the invalid
            // handle value. Otherwise 0x77 is the handle to look for in closed.
            answer_eax(image_bytes != 0 ? 0x77u : 0xFFFFFFFFu);
            ret(28);
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetLastError, [] {
            // Error 2 is "file not found"; callers turn it into the result 0x80070002.
            answer_eax(2);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysSetFilePointer, [this] {
            // Method 2 seeks from the end of the file, so the returned position is the file size;
            // any other seek reports position 0.
            answer_eax(sarg(3) == 2 ? image_bytes : 0);
            ret(16);
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysReadFile, [this] {
            // The bytes and the count are delivered even when read_ok is false, so only the return
            // value tells the caller that the read failed.
            for (uint32_t i = 0; i < sarg(2); ++i) store8(sarg(1) + i, static_cast<uint8_t>(i));
            store32(sarg(3), sarg(2));
            answer_eax(read_ok ? 1 : 0);
            ret(20);
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SysCloseHandle, [this] {
            closed.push_back(sarg(0));
            answer_eax(1);
            ret(4);
        }));
    }
    GuestVa create(uint32_t slots = 7) { return call_guest(gva::SoundSystemCreate, {0, slots, 44100, 0}); }

    std::vector<std::pair<uint32_t, uint32_t>> fills;
    std::vector<std::string> opened;
    // open_args holds the arguments after the path from the latest open; closed collects handles
    // in the order they were closed.
    std::vector<uint32_t> open_args, closed;
    uint32_t image_bytes = 100;
    bool read_ok = true;
};

TEST_F(BankTest, CreationBuildsTheTitlesBank) {
    const GuestVa bank = create();
    ASSERT_NE(bank, 0u);
    EXPECT_EQ(load32(bank + kBankSlotCount), 7u);
    for (uint32_t i = 0; i < kBankSlotEntries; ++i) {
        // A slot entry is 8 bytes with the ring pointer in its second word. The table has all
        // kBankSlotEntries entries whatever the slot count, and only the first 7 get a ring here.
        const GuestVa ring = load32(load32(bank + kBankSlots) + 8 * i + 4);
        EXPECT_EQ(load32(load32(bank + kBankSlots) + 8 * i), 0u);
        if (i < 7) {
            ASSERT_NE(ring, 0u) << i;
            EXPECT_EQ(load32(ring + kQueueCapacity), 32u);
        } else {
            EXPECT_EQ(ring, 0u) << i;
        }
    }
    EXPECT_EQ(load32(bank + kBankDevice), kDevice);
    EXPECT_EQ(load32(bank + kBankRate), 44100u);
    EXPECT_EQ(load32(bank + kBankCurve), 0u);
    const float factors[6] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(loadf32(bank + kBankFactors + 4 * i), factors[i]);
    // The event table keeps creation order, so the handle for event i is kEventBase + i.
    for (uint32_t i = 0; i < kEventCount; ++i) EXPECT_EQ(load32(kEventTable + 4 * i), kEventBase + i);
    // The effects image: read whole from the title's path and downloaded to the device.
    ASSERT_EQ(opened, std::vector<std::string>{"d:\\media\\effects.bin"});
    // Read access, no sharing, and 3 for "open existing": a missing image must fail and not be
    // created.
    EXPECT_EQ(open_args, (std::vector<uint32_t>{0x80000000u, 0, 0, 3, 0, 0}));
    ASSERT_EQ(count_calls(gva::SndLibDownloadEffectsImage), 1u);
    // The call count asserted just above guarantees that find_if has something to find, so the
    // dereference is valid.
    const auto& dl = *std::find_if(lib_calls.begin(), lib_calls.end(),
                                   [](const Call& c) { return c.va == gva::SndLibDownloadEffectsImage; });
    EXPECT_EQ(dl.args[0], kDevice);
    // The length comes from the seek to the end, which reported image_bytes.
    EXPECT_EQ(dl.args[2], 100u);
    EXPECT_EQ(closed, std::vector<uint32_t>{0x77});
    EXPECT_EQ(count_calls(gva::SndLibSetModeConfig), 1u);
    EXPECT_EQ(fills, (std::vector<std::pair<uint32_t, uint32_t>>{{2, kSoundFuncs}}));
    EXPECT_EQ(load32(kMainBank), bank);
    EXPECT_EQ(load32(kBankTable), bank);
    EXPECT_EQ(load32(kBankCount), 1u);
}

TEST_F(BankTest, NoSlotsSucceedsWithoutRings) {
    // Zero slots is a valid request: the slot table is still allocated, with every ring pointer
    // null.
    const GuestVa bank = create(0);
    ASSERT_NE(bank, 0u);
    for (uint32_t i = 0; i < kBankSlotEntries; ++i) EXPECT_EQ(load32(load32(bank + kBankSlots) + 8 * i + 4), 0u);
}

TEST_F(BankTest, ThirdBankIsRefusedAndLeavesTheRegistry) {
    const GuestVa a = create(), b = create();
    ASSERT_NE(b, 0u);
    // Counted once both banks exist, so any block left behind by the refused third creation would
    // show.
    const size_t live = heap->live.size();
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(load32(kBankCount), 2u);
    EXPECT_EQ(load32(kBankTable), a);
    EXPECT_EQ(load32(kBankTable + 4), b);
    // The latest successful creation becomes the main bank, and a refused one must not take that
    // place.
    EXPECT_EQ(load32(kMainBank), b);
    EXPECT_EQ(heap->live.size(), live);
}

// Each step that can fail: creation returns 0 and gives back the bank, the slot table and the
// rings it made, and the registry and main bank are as before.
TEST_F(BankTest, EveryFailingStepGivesEverythingBack) {
    struct Case {
        const char* what;
        int allocations;  // allocations that succeed before the heap is empty; -1 no limit
        bool device_fails;
    };
    // The numbers follow the order of allocation: bank, slot table, then rings. With 1 the bank
    // succeeds and the slot table fails; with 2 both succeed and the first ring fails.
    const Case cases[] = {{"bank", 0, false}, {"device", -1, true}, {"slot table", 1, false}, {"ring", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int budget = c.allocations;
        // Both allocators draw on the same budget. size_arg says where each takes its size: the
        // second argument of TitleAlloc, the first of operator new.
        auto limited = [this, &budget](unsigned size_arg) {
            answer_eax(budget == 0 ? 0 : heap->allocate(sarg(size_arg)));
            // Only a positive budget counts down, so -1 never reaches the zero that means an empty
            // heap.
            if (budget > 0) --budget;
            ret();
        };
        ScopedFake alloc(gva::TitleAlloc, [limited] { limited(1); });
        ScopedFake new_(gva::CrtOperatorNew, [limited] { limited(0); });
        ScopedFake device(gva::SndLibCreateDevice, [&c] {
            // 0x80004005 is the general failure code; any negative result counts as a failure
            // here.
            answer_eax(c.device_fails ? 0x80004005u : 0);
            ret(12);
        });
        const size_t live = heap->live.size();
        EXPECT_EQ(create(), 0u);
        EXPECT_EQ(heap->live.size(), live);
        EXPECT_EQ(load32(kBankCount), 0u);
        EXPECT_EQ(load32(kBankTable), 0u);
        EXPECT_EQ(load32(kMainBank), 0u);
    }
    store32(kBankCount, 2);  // the registry full: the register step fails
    const size_t live = heap->live.size();
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(heap->live.size(), live);
    // The new bank never got into the registry, so cleaning it up must not lower the count.
    EXPECT_EQ(load32(kBankCount), 2u);
}

TEST_F(BankTest, UnregisterMovesLaterBanksDownAndClearsTheVacatedEntry) {
    const GuestVa a = create(), b = create();
    call_guest(gva::SndBankUnregister, {0x1234});  // not registered: nothing
    EXPECT_EQ(load32(kBankCount), 2u);
    // The table goes from a, b to b, 0 and the count from 2 to 1.
    call_guest(gva::SndBankUnregister, {a});
    EXPECT_EQ(load32(kBankCount), 1u);
    EXPECT_EQ(load32(kBankTable), b);
    EXPECT_EQ(load32(kBankTable + 4), 0u);
}

TEST_F(BankTest, ActiveListTestWalksEveryRegisteredBankAndNeverADestroyedOne) {
    const GuestVa a = create(), b = create();
    // Plain scratch addresses serve as instances, because the walk needs nothing but their next
    // links.
    const GuestVa inst1 = kScratch + 0x1000, inst2 = kScratch + 0x2000;
    store32(b + kBankActive, inst1);
    store32(inst1 + kInstNext, inst2);
    store32(inst2 + kInstNext, 0);
    EXPECT_EQ(call_guest(gva::SndInstanceInActiveList, {0}), 0u);
    // Finding inst2 takes both the second bank and the second link of its list.
    EXPECT_EQ(call_guest(gva::SndInstanceInActiveList, {inst2}), 1u);
    EXPECT_EQ(call_guest(gva::SndInstanceInActiveList, {kScratch + 0x3000}), 0u);
    call_guest(gva::SndBankDestroy, {b});
    // Destroying the main bank clears the pointer; the remaining bank a is not promoted.
    EXPECT_EQ(load32(kMainBank), 0u);
    EXPECT_EQ(load32(kBankTable + 4), 0u);
    // The links in scratch memory are still intact, so the 0 shows that the destroyed bank's list
    // is no longer walked.
    EXPECT_EQ(call_guest(gva::SndInstanceInActiveList, {inst2}), 0u);
    EXPECT_EQ(load32(kBankTable), a);
    call_guest(gva::SndDeviceReport, {});  // no main bank: nothing read
    EXPECT_EQ(count_calls(gva::SndLibGetDeviceCaps), 0u);
}

TEST_F(BankTest, FolderPrefixIsSetClearedAndRefusedWhenTooLong) {
    const GuestVa bank = make_bank("old\\");
    const GuestVa text = kScratch + 0x800, out = kScratch + 0xC00;
    put_text(text, "d:\\sound\\");
    EXPECT_EQ(call_guest(gva::SndBankSetFolder, {bank, text}), 0u);
    EXPECT_EQ(text_at(bank + kBankFolder), "d:\\sound\\");
    // The longest prefix that fits: 255 characters and the terminator fill 256 bytes. One
    // character more is refused and the old prefix stays.
    put_text(text, std::string(255, 'a'));
    call_guest(gva::SndBankSetFolder, {bank, text});
    EXPECT_EQ(text_at(bank + kBankFolder), std::string(255, 'a'));
    put_text(text, std::string(256, 'b'));
    call_guest(gva::SndBankSetFolder, {bank, text});
    EXPECT_EQ(text_at(bank + kBankFolder), std::string(255, 'a'));
    // A null pointer and an empty string both clear the prefix. It is set to something first in
    // each pass so that the clearing can be seen.
    for (GuestVa t : {GuestVa{0}, text}) {
        put_text(bank + kBankFolder, "x\\");
        put_text(text, "");
        call_guest(gva::SndBankSetFolder, {bank, t});
        EXPECT_EQ(load8(bank + kBankFolder), 0u);
    }
    // Marker bytes: copying the empty prefix may write the terminator and nothing after it.
    store8(out, 0x55);
    store8(out + 1, 0x55);
    EXPECT_EQ(call_guest(gva::SndBankGetFolder, {bank, out}), 0u);
    EXPECT_EQ(load8(out), 0u);
    EXPECT_EQ(load8(out + 1), 0x55u);
}

TEST_F(BankTest, EffectsImageFailuresBecomeCodes) {
    const GuestVa bank = make_bank();
    put_text(kScratch + 0x800, "d:\\missing.bin");
    image_bytes = 0;  // the open fails with error 2
    EXPECT_EQ(call_guest(gva::SndBankLoadEffectsImage, {bank, kScratch + 0x800}), 0x80070002u);
    EXPECT_EQ(count_calls(gva::SndLibDownloadEffectsImage), 0u);
    EXPECT_TRUE(closed.empty());
    image_bytes = 64;
    read_ok = false;
    // The open works this time and the read fails. The code is the same because the faked last
    // error stays 2, and the handle must still be closed.
    EXPECT_EQ(call_guest(gva::SndBankLoadEffectsImage, {bank, kScratch + 0x800}), 0x80070002u);
    EXPECT_EQ(count_calls(gva::SndLibDownloadEffectsImage), 0u);
    EXPECT_EQ(closed, std::vector<uint32_t>{0x77});
    // a size the run-time cannot allocate is refused before any read
    read_ok = true;
    image_bytes = 0xFFFFFFFFu;
    unsigned reads = 0;
    // Replaces the fixture's read, which would otherwise try to store 0xFFFFFFFF bytes into guest
    // memory.
    ScopedFake read(gva::SysReadFile, [&reads] {
        ++reads;
        answer_eax(1);
        ret(20);
    });
    ScopedFake refuse(gva::CrtOperatorNew, [] {
        answer_eax(0);
        ret();
    });
    // 0x8007000E is the out-of-memory result.
    EXPECT_EQ(call_guest(gva::SndBankLoadEffectsImage, {bank, kScratch + 0x800}), 0x8007000Eu);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(count_calls(gva::SndLibDownloadEffectsImage), 0u);
    // One handle from the failed read and one from this attempt; the failed open had none to
    // close.
    EXPECT_EQ(closed.size(), 2u);
}

TEST_F(BankTest, ShutdownClosesTheEventsAndDestroysTheBankWithoutWaiting) {
    const GuestVa bank = create();
    // Creation already closed the effects file, so the list is emptied to leave only the event
    // handles.
    closed.clear();
    EXPECT_EQ(call_guest(gva::SndBankShutdown, {bank}), 0u);
    ASSERT_EQ(closed.size(), kEventCount);
    // Events are closed in table order, so position 55 holds the handle of event 55.
    EXPECT_EQ(closed[55], kEventBase + 55);
    EXPECT_EQ(load32(kBankCount), 0u);
    EXPECT_EQ(load32(kMainBank), 0u);
    EXPECT_EQ(heap->live.count(bank), 0u);
}

// Every forwarder hands its arguments to its library entry once, unchanged, and leaves the
// stack as its caller expects (caller pops; the library entry popped its own).
TEST_F(BankTest, ForwardersPassTheirArgumentsOnce) {
    struct Row {
        GuestVa forwarder, library;
        // Number of 32-bit arguments. It sets both how many are compared and how many bytes the
        // faked library entry pops.
        unsigned count;
    };
    const Row rows[] = {
        {gva::SndBufferGetStatus, gva::SndLibGetStatus, 2},
        {gva::SndBufferSetVolume, gva::SndLibSetVolume, 2},
        {gva::SndBufferSetMixBinVolumes, gva::SndLibSetMixBinVolumes, 2},
        {gva::SndBufferSetFrequency, gva::SndLibSetFrequency, 2},
        {gva::SndBufferSetPosition, gva::SndLibSetPosition, 2},
        {gva::SndBufferRelease, gva::SndLibReleaseBuffer, 1},
        {gva::SndDeviceGetCaps, gva::SndLibGetDeviceCaps, 2},
        {gva::SndBufferStop, gva::SndLibStop, 1},
        {gva::SndBufferLock, gva::SndLibLock, 8},
        {gva::SndBufferUnlock, gva::SndLibUnlock, 5},
        {gva::SndDeviceCreateBuffer, gva::SndLibCreateBuffer, 4},
        {gva::SndBufferSetMixBins, gva::SndLibSetMixBins, 2},
        {gva::SndBufferSetNotifications, gva::SndLibSetNotifications, 3},
        {gva::SndBufferGetPosition, gva::SndLibGetPosition, 3},
        {gva::SndBufferPlay, gva::SndLibPlay, 4},
        {gva::SndDeviceDownloadEffects, gva::SndLibDownloadEffectsImage, 5},
    };
    for (const Row& r : rows) {
        std::vector<uint32_t> seen;
        ScopedFake lib(r.library, [&seen, &r] {
            for (unsigned i = 0; i < r.count; ++i) seen.push_back(sarg(i));
            answer_eax(0x80001234u);
            ret(4 * r.count);
        });
        std::vector<uint32_t> args;
        // Each value encodes its position and the row's count, for example 0x1003, 0x2003, 0x3003
        // for three arguments, so a swapped or dropped one is noticed.
        for (unsigned i = 0; i < r.count; ++i) args.push_back(0x1000 * (i + 1) + r.count);
        uint32_t eax = 0;
        // Each count needs a braced list of its own length. A row with a count that has no case
        // would leave the forwarder uncalled and fail the checks below.
        switch (r.count) {
            case 1: eax = call_guest(r.forwarder, {args[0]}); break;
            case 2: eax = call_guest(r.forwarder, {args[0], args[1]}); break;
            case 3: eax = call_guest(r.forwarder, {args[0], args[1], args[2]}); break;
            case 4: eax = call_guest(r.forwarder, {args[0], args[1], args[2], args[3]}); break;
            case 5: eax = call_guest(r.forwarder, {args[0], args[1], args[2], args[3], args[4]}); break;
            case 8:
                eax = call_guest(r.forwarder, {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]});
                break;
        }
        EXPECT_EQ(lib.calls(), 1u) << std::hex << r.forwarder;
        EXPECT_EQ(seen, args) << std::hex << r.forwarder;
        // The library's result, a failure code here, must come back unchanged.
        EXPECT_EQ(eax, 0x80001234u);
    }
}

TEST_F(BankTest, SmallAccessors) {
    EXPECT_EQ(call_guest(gva::ReturnSecondArg, {5, 9}), 9u);
    // These two routines take their object in ecx and hand that pointer back.
    for (GuestVa va : {0x027430u, 0x16B2D0u}) {
        cpu.ecx = 0x1000;
        EXPECT_EQ(call_guest(va, {}), 0x1000u);
    }
    const GuestVa reader = kScratch + 0x400;
    store32(reader + kWaveStream, 0);
    store32(reader + kWavePending, 0x99);
    // ecx is loaded again before each accessor because a guest call need not preserve it.
    cpu.ecx = reader;
    EXPECT_EQ(call_guest(gva::SndWaveGetFile, {}), 0u);
    cpu.ecx = reader;
    EXPECT_EQ(call_guest(gva::SndWaveGetRequest, {}), 0x99u);
    cpu.ecx = reader;
    // Returns the address of the data inside the reader, not a value loaded from it.
    EXPECT_EQ(call_guest(gva::SndWaveGetInfo, {}), reader + kWaveData);
}
