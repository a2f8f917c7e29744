// Model-group loading over the engine's real streams and chunk search (memory blocks, and files
// of the stream fixture's temporary folder by name), with the whole-file loader, its release,
// printf and the group reader recorded; the reader notes which chunk its stream stood at.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/engine/stream_fixture.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/world/model_names.h"
#include "title/state/state_names.h"

// Checks LoadStreamObject by the order of its outside steps: the fakes and spies append to one
// trace, which the tests compare whole or by its last entry. A test lays chunks in guest memory
// for kind 3, or sets the file pointer or writes a real file for kind 2, and then calls load().
// The open and close spies record and pass on to the routines they replaced, so the chunk search
// works on a real stream. The marker in each chunk's payload tells which chunk the group reader
// was given.
GUEST_EXTERN(LoadFileBuffer, 0x075555)
GUEST_EXTERN(ReleaseFileBuffer, 0x07559D)

namespace {
using stream_test::Bytes;
// These areas must not overlap. kCallerBlock holds a two-word record, data address then size,
// describing the bytes at kCallerData.
constexpr GuestVa kCallerData = 0x00520000, kCallerBlock = 0x0051F000, kFileBuffer = 0x00530000,
                  kNames = 0x00540000;
constexpr GuestVa kGroup = 0x00550000, kMarker = 0x00558000;
constexpr GuestVa kMissingFileFormat = 0x2FBD88;
constexpr uint32_t kGroupChunk = eng_world::kChunkModelGroup;

// A chunk whose payload begins with a marker word.
Bytes chunk(uint32_t type, uint32_t marker) {
    // The size word, 8, counts only the two payload words, so with its three header words a chunk
    // takes 20 bytes.
    return stream_test::words({type, 8, eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild),
                               marker, 0});
}
Bytes chunks(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) stream_test::append(all, p);
    return all;
}

class StreamObjectTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        // The range runs to 0x3B9147 and so covers 0x3B9143, which the last test sets; left in
        // place, that byte could lengthen the names of a later test.
        test_guest_clear(0x3B9138, 0x10);  // the name builder's affixes: empty
        log.fake(gva::EngModelGroupStreamRead, [this](const CallLog::Call& c) -> uint32_t {
            guest::HostRoutine rt;
            // Reads through the real stream, so the marker comes out right only if the search
            // stopped just past the header of the chunk it found.
            call_cdecl(rt, gva::EngStreamRead, 0, {c.arg[0], kMarker, 4});
            read_markers.push_back(load32(kMarker));
            trace.push_back("read");
            // Tests set this to 0 to play a group that the reader rejects.
            return group_answer;
        });
        log.fake(gva::LoadFileBuffer, [this](const CallLog::Call& c) -> uint32_t {
            loaded_names.push_back(text_at(c.arg[0]));
            trace.push_back("load");
            // A null file plays a failed load: the name is already recorded, but the size word at
            // the second argument is not written.
            if (!file) return 0;
            put_bytes(kFileBuffer, *file);
            store32(c.arg[1], static_cast<uint32_t>(file->size()));
            return kFileBuffer;
        });
        log.fake(gva::ReleaseFileBuffer, [this](const CallLog::Call& c) -> uint32_t {
            trace.push_back("release " + std::to_string(c.arg[0]));
            return 0;
        });
        log.fake(gva::CrtPrintf, [this](const CallLog::Call& c) -> uint32_t {
            EXPECT_EQ(c.arg[0], kMissingFileFormat);
            trace.push_back("print " + text_at(c.arg[1]));
            return 0;
        });
        // The arguments are recorded before the replaced routine runs on the same guest frame.
        // That routine also does the return, so there is no ret() here. The lambda looks up
        // open_spy at call time, which is why the spy has to be a member.
        open_spy = std::make_unique<ScopedFake>(gva::EngStreamOpen, [this] {
            opens.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2)});
            trace.push_back("open " + std::to_string(stack_arg32(0)));
            open_spy->previous()();
        });
        close_spy = std::make_unique<ScopedFake>(gva::EngStreamClose, [this] {
            // Holds for the closes of all tests here: the second argument must be 0.
            EXPECT_EQ(stack_arg32(1), 0u);
            trace.push_back("close");
            close_spy->previous()();
        });
    }
    void TearDown() override {
        // The spies are removed before the base fixture is torn down, in the reverse order of
        // their installation.
        close_spy.reset();
        open_spy.reset();
        StreamTest::TearDown();
    }

    // The data argument is the address of a name for kind 2 and of an address-and-size record for
    // kind 3. The result is the group's address, or 0.
    uint32_t load(uint32_t kind, GuestVa data) { return call_guest(gva::LoadStreamObject, {kind, data}); }
    // There is one name area, so each call overwrites the name before it.
    GuestVa name(const std::string& s) {
        put_text(kNames, s);
        return kNames;
    }

    struct Open {
        uint32_t kind, access, data;
    };
    CallLog log;
    std::unique_ptr<ScopedFake> open_spy, close_spy;
    std::vector<std::string> trace, loaded_names;
    std::vector<uint32_t> read_markers;
    std::vector<Open> opens;
    // Not owned: it points at a test's local bytes, which must outlive the load. While it is null
    // the whole-file loader fails.
    const Bytes* file = nullptr;
    uint32_t group_answer = kGroup;
};

TEST_F(StreamObjectTest, DataZeroOpensNothing) {
    // An empty trace shows that neither the whole-file loader nor the stream open was reached, for
    // either kind.
    for (const uint32_t kind : {2u, 3u}) EXPECT_EQ(load(kind, 0), 0u);
    EXPECT_TRUE(trace.empty());
}

TEST_F(StreamObjectTest, KindThreeReadsTheCallersBlockAsItStands) {
    // Two 20-byte chunks come first, so the first group chunk starts at byte 40 and its marker
    // 0xA1 lies at byte 52.
    const Bytes data = chunks({chunk(1, 0x11), chunk(3, 0x33), chunk(kGroupChunk, 0xA1), chunk(kGroupChunk, 0xA2)});
    put_bytes(kCallerData, data);
    store32(kCallerBlock + 0, kCallerData);
    store32(kCallerBlock + 4, static_cast<uint32_t>(data.size()));
    EXPECT_EQ(load(3, kCallerBlock), kGroup);
    EXPECT_EQ(trace, (std::vector<std::string>{"open 3", "read", "close"})) << "no load, no release, no line";
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].access, 1u);
    EXPECT_EQ(opens[0].data, kCallerBlock);
    EXPECT_EQ(read_markers, (std::vector<uint32_t>{0xA1})) << "the chunks before the first group chunk are skipped";
    // The block belongs to the caller, so both its bytes and its record must come through
    // unchanged.
    EXPECT_EQ(guest_bytes(kCallerData, static_cast<uint32_t>(data.size())), data);
    EXPECT_EQ(load32(kCallerBlock), kCallerData);
}

TEST_F(StreamObjectTest, OnlyTheFirstGroupChunkIsReadAlsoWhenRejected) {
    const Bytes data = chunks({chunk(kGroupChunk, 0xA1), chunk(kGroupChunk, 0xA2)});
    put_bytes(kCallerData, data);
    store32(kCallerBlock + 0, kCallerData);
    store32(kCallerBlock + 4, static_cast<uint32_t>(data.size()));
    // The reader's 0 must be passed on as the result, without a try at the second group chunk and
    // with the stream still closed.
    group_answer = 0;
    EXPECT_EQ(load(3, kCallerBlock), 0u);
    EXPECT_EQ(read_markers, (std::vector<uint32_t>{0xA1}));
    EXPECT_EQ(trace.back(), "close");
}

TEST_F(StreamObjectTest, AStreamWithoutAGroupChunkIsClosedWithNothingRead) {
    const Bytes data = chunks({chunk(1, 0x11), chunk(3, 0x33)});
    put_bytes(kCallerData, data);
    store32(kCallerBlock + 0, kCallerData);
    store32(kCallerBlock + 4, static_cast<uint32_t>(data.size()));
    // The search runs off the end of the data; the result is 0, and the close must happen all the
    // same.
    EXPECT_EQ(load(3, kCallerBlock), 0u);
    EXPECT_EQ(trace, (std::vector<std::string>{"open 3", "close"}));
}

// A named file is loaded whole and read as a memory block; its buffer goes back only after the
// stream over it is closed.
TEST_F(StreamObjectTest, ANamedFileIsReadFromItsBufferReleasedAfterTheClose) {
    const Bytes data = chunks({chunk(7, 0x77), chunk(kGroupChunk, 0xB1)});
    file = &data;
    EXPECT_EQ(load(2, name("models\\stadium.dff")), kGroup);
    EXPECT_EQ(loaded_names, (std::vector<std::string>{"models\\stadium.dff"})) << "the built name (empty affixes)";
    // The load was asked with kind 2, but the stream is opened with kind 3, since the file's bytes
    // are by then a block in memory.
    EXPECT_EQ(trace, (std::vector<std::string>{"load", "open 3", "read", "close", "release " + std::to_string(kFileBuffer)}));
    ASSERT_EQ(opens.size(), 1u);
    // The record is inspected after the call has returned, so this is its content as the call left
    // it.
    EXPECT_EQ(load32(opens[0].data + 0), kFileBuffer) << "the block record holds the buffer and its size";
    EXPECT_EQ(load32(opens[0].data + 4), data.size());
    EXPECT_EQ(read_markers, (std::vector<uint32_t>{0xB1}));
    EXPECT_TRUE(opened_names().empty()) << "no file opened by the engine";
}

// A file the loader cannot give: one line naming it, then the engine opens the name itself.
TEST_F(StreamObjectTest, AFileTheLoaderCannotGiveIsOpenedByName) {
    EXPECT_EQ(load(2, name("missing.dff")), 0u);
    // The open by name fails here, so neither a read nor a close follows it.
    EXPECT_EQ(trace, (std::vector<std::string>{"load", "print missing.dff", "open 2"}));
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(text_at(opens[0].data), "missing.dff");
    EXPECT_NE(opens[0].data, kNames) << "the name buffer, not the caller's text";
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"missing.dff"}));
    EXPECT_EQ(fclose_calls(), 0u) << "nothing held";

    // Only the trace is cleared. The read_markers check below still sees a single entry because
    // the missing file gave nothing to read.
    trace.clear();
    // The file pointer is still null, so the whole-file loader fails although the file exists on
    // disk, and the engine has to open it.
    write_file("direct.dff", chunks({chunk(kGroupChunk, 0xC1)}));
    EXPECT_EQ(load(2, name("direct.dff")), kGroup);
    EXPECT_EQ(trace, (std::vector<std::string>{"load", "print direct.dff", "open 2", "read", "close"}));
    EXPECT_EQ(read_markers, (std::vector<uint32_t>{0xC1}));
    EXPECT_EQ(fclose_calls(), 1u);
}

// The name buffer holds 260 bytes with the terminator: a name that would not fit opens nothing.
TEST_F(StreamObjectTest, ANameThatDoesNotFitTheBufferOpensNothing) {
    // 259 characters and the terminator make exactly 260, so the name reaches the loader. The 0
    // comes from there being no such file, which is why loaded_names is checked as well.
    EXPECT_EQ(load(2, name(std::string(259, 'n'))), 0u);
    EXPECT_EQ(loaded_names.size(), 1u);
    EXPECT_EQ(loaded_names[0].size(), 259u);
    trace.clear();
    // One character more makes 261, and the empty trace shows that not even the loader is called.
    EXPECT_EQ(load(2, name(std::string(260, 'n'))), 0u);
    EXPECT_TRUE(trace.empty());

    // One prefix character, 259 of the name and the terminator make 261, so the length that fitted
    // above is now too long.
    store8(0x3B9143, 'p');  // the prefix counts too
    EXPECT_EQ(load(2, name(std::string(259, 'n'))), 0u);
    EXPECT_TRUE(trace.empty());
}
}  // namespace
