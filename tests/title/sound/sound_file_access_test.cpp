/*
 * Checks the sound code's file access: a read that queues a request and waits for it, the switch
 * between two ways of waiting, and the opening of an archive. Fakes stand in for the loader's
 * routines and are reached through its function table, so a test scripts how many polls a request
 * takes and how many bytes it moves. A read runs in a fixed order: queue, poll and wait until
 * done, fetch the byte count, release.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
// Routines of a scripted loader table, at title addresses nothing else uses.
constexpr GuestVa kQueueRead = 0x0D1000, kIsDone = 0x0D1010, kBytes = 0x0D1020, kRelease = 0x0D1030,
                  kHook = 0x0D1040;
constexpr GuestVa kRequest = 0x00600000, kStream = 0x00610000, kBuffer = 0x00620000;

class SoundFileAccessTest : public SoundTest {
protected:
    uint32_t rounds = 2;     // polls that answer "not done" before the request is done
    uint32_t moved = 0;      // bytes the request moved
    bool refuse = false;     // the queue read gives no request
    std::vector<std::vector<uint32_t>> queued;
    unsigned polls = 0, releases = 0, hooks = 0;
    std::unique_ptr<ScopedFake> pump;
    void TearDown() override {
        // The pump's fake was installed last, so it is lifted before the base class tears down its
        // part.
        pump.reset();
        SoundTest::TearDown();
    }

    void SetUp() override {
        SoundTest::SetUp();
        fakes.push_back(std::make_unique<ScopedFake>(kQueueRead, [this] {
            std::vector<uint32_t> args;
            // All seven arguments of the queue read are kept, the first one lying just above the
            // return address.
            for (unsigned i = 0; i < 7; ++i) args.push_back(load32(cpu.esp + 4 + 4 * i));
            queued.push_back(args);
            answer_eax(refuse ? 0 : kRequest);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kIsDone, [this] {
            EXPECT_EQ(load32(cpu.esp + 4), kRequest);
            // The count is compared before it goes up: with rounds at 2 the first two polls answer
            // 0 and the third answers 1, which makes exactly two waits.
            answer_eax(polls++ >= rounds);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kBytes, [this] {
            answer_eax(moved);
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kRelease, [this] {
            ++releases;
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(kHook, [this] {
            ++hooks;
            ret();
        }));
        // The guest calls the loader through these slots, so pointing them at the fakes is what
        // puts the script in place.
        store32(loader::kSharedFuncs + loader::kFnQueueRead, kQueueRead);
        store32(loader::kSharedFuncs + loader::kFnIsDone, kIsDone);
        store32(loader::kSharedFuncs + loader::kFnBytes, kBytes);
        store32(loader::kSharedFuncs + loader::kFnRelease, kRelease);
        // Without yielding the pump is the loader's; here it only counts.
        pump = std::make_unique<ScopedFake>(gva::RunFileRequests, [this] {
            ++waits->pump_calls;
            ret();
        });
    }
};

TEST_F(SoundFileAccessTest, ReadsWaitForTheLoaderAndAnswerWholeElements) {
    struct Row {
        bool yielding;
        // The read asks for one element of 8 bytes and the answer counts whole elements: 8 moved
        // bytes give 1, and 7 give 0.
        uint32_t moved, result;
    } rows[] = {{false, 8, 1}, {false, 7, 0}, {true, 8, 1}, {true, 7, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.yielding ? "yielding" : "not yielding") << ", moved " << row.moved);
        // The fixture's logs last for the whole test, so each row has to start them from zero.
        polls = releases = hooks = waits->work_calls = waits->pump_calls = 0;
        waits->task_waits.clear();
        waits->waiting_seen.clear();
        queued.clear();
        moved = row.moved;
        store32(kYieldingFlag, row.yielding);
        // The hook is set in both modes, yet it is expected to run only while yielding, once per
        // wait.
        store32(kLoadWaitHook, kHook);
        EXPECT_EQ(call_guest(gva::SndFileRead, {kBuffer, 8, 1, kStream}), row.result);
        EXPECT_EQ(queued, (std::vector<std::vector<uint32_t>>{{kBuffer, 8, 1, kStream, kReadOrder, 0, 0}}));
        EXPECT_EQ(waits->work_calls, 2u);
        EXPECT_EQ(waits->pump_calls, row.yielding ? 0u : 2u);
        EXPECT_EQ(waits->task_waits, (row.yielding ? std::vector<uint32_t>{1, 1} : std::vector<uint32_t>{}));
        // The waiting flag is up during each task wait and must be down again once the read
        // returns.
        EXPECT_EQ(waits->waiting_seen, (row.yielding ? std::vector<uint8_t>{1, 1} : std::vector<uint8_t>{}));
        EXPECT_EQ(hooks, row.yielding ? 2u : 0u);
        EXPECT_EQ(releases, 1u);
        EXPECT_EQ(load8(kLoadWaiting), 0u);
    }
    polls = 0;
    // A zero element size still queues and releases a request, bringing the releases to 2; the
    // answer is 0 instead of a division by zero.
    EXPECT_EQ(call_guest(gva::SndFileRead, {kBuffer, 0, 1, kStream}), 0u) << "element size 0";
    refuse = true;
    EXPECT_EQ(call_guest(gva::SndFileRead, {kBuffer, 8, 1, kStream}), 0u);
    EXPECT_EQ(releases, 2u) << "nothing to release";
}

TEST_F(SoundFileAccessTest, TheYieldingSwitchStoresOneOrZeroAndAnswersTheOldValue) {
    store32(kYieldingFlag, 7);
    // The old word comes back as it was, 7, while the new one is reduced to 1 or 0.
    EXPECT_EQ(call_guest(gva::SoundSetLoadFlag, {5}), 7u);
    EXPECT_EQ(load32(kYieldingFlag), 1u);
    EXPECT_EQ(call_guest(gva::SoundSetLoadFlag, {0}), 1u);
    EXPECT_EQ(load32(kYieldingFlag), 0u);
    EXPECT_EQ(call_guest(gva::SndArchiveName, {}), kArchiveNameBuf);
    EXPECT_EQ(call_guest(gva::SndLoaderTable, {}), loader::kSharedFuncs);
}

TEST_F(SoundFileAccessTest, OpeningAnArchiveClosesThePreviousOneAndKeepsTheName) {
    constexpr GuestVa kOld = 0x00630000, kNew = 0x00630100;
    std::vector<uint32_t> closed;
    std::vector<std::string> opened;
    GuestVa answer = 0;
    ScopedFake close(gva::CloseArchive, [&] {
        closed.push_back(load32(cpu.esp + 4));
        answer_eax(0);
        ret();
    });
    ScopedFake open(gva::OpenArchive, [&] {
        opened.push_back(text_at(load32(cpu.esp + 4)));
        answer_eax(answer);
        ret();
    });
    store32(kArchiveHandle, kOld);
    put_text(kArchiveNameBuf, "old.arc");
    put_text(kScratch, "missing.arc");
    // The old archive is closed before the new one is tried, so a failed open leaves neither: the
    // handle is 0 and the name is empty.
    EXPECT_EQ(call_guest(gva::SndOpenArchive, {kScratch}), 0u);
    EXPECT_EQ(closed, std::vector<uint32_t>{kOld});
    EXPECT_EQ(load32(kArchiveHandle), 0u);
    EXPECT_EQ(text_at(kArchiveNameBuf), "");

    answer = kNew;
    // With its terminator, a name of 47 characters takes 48 bytes and is the longest accepted.
    put_text(kScratch, std::string(47, 's'));
    EXPECT_EQ(call_guest(gva::SndOpenArchive, {kScratch}), 1u);
    EXPECT_EQ(load32(kArchiveHandle), kNew);
    EXPECT_EQ(text_at(kArchiveNameBuf), std::string(47, 's'));

    // The length is checked before opening, so the log stays at the two earlier names, but the
    // archive that was open is gone all the same.
    put_text(kScratch, std::string(48, 'l'));
    EXPECT_EQ(call_guest(gva::SndOpenArchive, {kScratch}), 0u);
    EXPECT_EQ(opened.size(), 2u) << "a name of 48 characters is not opened";
    EXPECT_EQ(load32(kArchiveHandle), 0u);
    EXPECT_EQ(text_at(kArchiveNameBuf), "");
}
}  // namespace
