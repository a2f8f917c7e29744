/*
 * Prepares the guest memory, fake routines and open modules that the material and light tests run
 * on, and builds their streams and textures. SetUp fills registries and constants first, then
 * installs the fakes, then counts the live blocks, and only then opens the two modules. The fakes
 * talk to the test through members such as ext_bytes, reports and reallocs, and hand words to
 * guest routines through fixed scratch addresses. TearDown closes streams and modules before it
 * compares the block count, and drops the fakes last so that they are still in place while the
 * modules close.
 */
#include "tests/title/engine/world_fixture.h"

#include <cmath>
#include <cstring>

#include "title/console/crt/crt_names.h"
#include "title/engine/core/pipeline/pipeline.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"

GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)

using namespace world_test;

namespace {
// Addresses without guest code of their own: SetUp puts fakes there, and the guest reaches them
// through pointers stored in its tables.
constexpr GuestVa kRefusingWrite = stream_test::kTestRoutines + 0x300;
constexpr GuestVa kLoggedRealloc = stream_test::kTestRoutines + 0x310;

// Zero means that the header was not written, so the fakes below write no payload after it.
uint32_t header(GuestVa stream, uint32_t type, uint32_t length) {
    guest::HostRoutine rt;
    return call_cdecl(rt, gva::EngStreamWriteChunkHeader, 0, {stream, type, length, eng_stream::kChunkVersion, 0xFFFF});
}
}  // namespace

namespace world_test {
stream_test::Bytes chunk_header(uint32_t type, uint32_t length) {
    return stream_test::words({type, length, eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild)});
}
uint32_t float_bits(float f) {
    uint32_t u;
    // Copying the bytes keeps the exact bit pattern: 1.0f gives 0x3F800000.
    std::memcpy(&u, &f, 4);
    return u;
}
}  // namespace world_test

void WorldTest::SetUp() {
    StreamTest::SetUp();
    create_entry_list();
    make_registry(eng_world::kMaterialRegistry, kMaterialBase);
    make_registry(eng_world::kLightRegistry, kLightBase);
    for (unsigned i = 0; i < 3; ++i) storef32(eng_world::kMatDefaults + 4 * i, kDefaultCoefficients[i]);
    storef32(eng_world::kConeMin, 0.0f);
    storef32(eng_world::kConeMax, 3.14159265f);
    for (unsigned i = 0; i < 13; ++i) storef32(eng_world::kAcosPi + 4 * i, kAcosCoefficients[i]);
    // Covers exactly the 16 records of 0x100 bytes that texture() hands out.
    test_guest_clear(kTextures, 0x1000);
    store16(eng_world::kLightVisitStamp, 0);

    // The double lies above the return address, and the result goes back on the x87 stack, where
    // the caller of a cdecl floating-point routine looks for it.
    fakes_.emplace_back(gva::CrtCos, [] {
        fld(std::cos(loadf64(cpu.esp + 4)));
        ret();
    });
    // The record given to EngErrorSet is read as two words only, so the first extra word is kept
    // here until that call joins it to the report.
    fakes_.emplace_back(gva::EngErrorCode, [this] {
        last_detail_ = stack_arg32(1);
        answer_eax(stack_arg32(0));
        ret();
    });
    fakes_.emplace_back(gva::EngErrorSet, [this] {
        const GuestVa record = stack_arg32(0);
        reports.push_back({load32(record), load32(record + 4), last_detail_});
        answer_eax(record);
        ret();
    });
    fakes_.emplace_back(gva::EngObjectUnlinkFromNode, [this] {
        unlinked.push_back(stack_arg32(0));
        ret();
    });
    // The record is not freed, so a test can still read its count afterwards.
    fakes_.emplace_back(gva::EngTextureDestroy, [] {
        store32(stack_arg32(0) + 80, load32(stack_arg32(0) + 80) - 1);
        answer_eax(1);
        ret();
    });
    // Must equal the payload that the write fake below puts in the chunk, which is one address.
    fakes_.emplace_back(gva::EngTextureStreamGetSize, [] {
        answer_eax(4);
        ret();
    });
    // The stream takes a guest address, so the value goes through a scratch word. A refused header
    // skips the payload and answers 0.
    fakes_.emplace_back(gva::EngTextureStreamWrite, [] {
        guest::HostRoutine rt;
        const GuestVa t = stack_arg32(0), stream = stack_arg32(1), word = engine_test::kScratch + 0xE100;
        store32(word, t);
        answer_eax(header(stream, eng_stream::kChunkTexture, 4) && call_cdecl(rt, gva::EngStreamWrite, 0, {stream, word, 4}) ? t : 0);
        ret();
    });
    // Expects the stream to stand at the payload, with the chunk header already consumed. The
    // count goes up because the reader now holds a reference of its own.
    fakes_.emplace_back(gva::EngTextureStreamRead, [] {
        guest::HostRoutine rt;
        const GuestVa word = engine_test::kScratch + 0xE100;
        GuestVa t = 0;
        if (call_cdecl(rt, gva::EngStreamReadExact, 0, {stack_arg32(0), word, 4}) != 0) {
            t = load32(word);
            store32(t + 80, load32(t + 80) + 1);
        }
        answer_eax(t);
        ret();
    });
    fakes_.emplace_back(gva::EngRegistryStreamSize, [this] {
        answer_eax(ext_bytes);
        ret();
    });
    // With ext_bytes at 0 the header is still written, but no empty write follows it.
    fakes_.emplace_back(gva::EngRegistryStreamWrite, [this] {
        guest::HostRoutine rt;
        const GuestVa stream = stack_arg32(1), data = engine_test::kScratch + 0xE200;
        for (uint32_t i = 0; i < ext_bytes; ++i) store8(data + i, 0xE7);
        const bool ok = header(stream, eng_stream::kChunkExtension, ext_bytes) &&
                        (ext_bytes == 0 || call_cdecl(rt, gva::EngStreamWrite, 0, {stream, data, ext_bytes}));
        answer_eax(ok ? stack_arg32(0) : 0);
        ret();
    });
    // A forced failure answers before the stream is touched. Otherwise the payload is skipped, so
    // that the next read starts after the extension.
    fakes_.emplace_back(gva::EngRegistryStreamRead, [this] {
        guest::HostRoutine rt;
        const GuestVa stream = stack_arg32(1), length = engine_test::kScratch + 0xE210;
        const bool ok = !ext_read_fails && call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, 3, length, 0}) &&
                        (load32(length) == 0 || call_cdecl(rt, gva::EngStreamSkip, 0, {stream, load32(length)}));
        answer_eax(ok ? stack_arg32(0) : 0);
        ret();
    });
    // Takes whole writes while the budget lasts. With 10 bytes left, two writes of 4 pass and
    // leave 2; a third of 4 is refused and sets the budget to 0, so a later write of 1 byte is
    // refused too.
    fakes_.emplace_back(kRefusingWrite, [this] {
        const uint32_t n = stack_arg32(2);
        answer_eax(n <= refusing_left_ ? 1 : 0);
        refusing_left_ = n <= refusing_left_ ? refusing_left_ - n : 0;
        ret();
    });

    // The size is logged before the failure is decided, so a refused request appears in reallocs
    // as well.
    fakes_.emplace_back(kLoggedRealloc, [this] {
        reallocs.push_back(stack_arg32(1));
        if (fail_next_realloc) {
            fail_next_realloc = false;
            answer_eax(0);
            return ret();
        }
        // A jump leaves the stack as it is, so the real routine finds the caller's arguments and
        // returns straight to the caller.
        jump(gva::CrtRealloc);
    });
    store32(engine_test::kGlobals + 0x138, kLoggedRealloc);

    // The stream records come from the stream module's freelist, whose blocks stay until it
    // closes: take its first block here so that the count of blocks compares like with like.
    const GuestVa warm[4] = {open_write(), open_write(), open_write(), open_write()};
    for (GuestVa s : warm) call_guest(gva::EngStreamClose, {s, 0});

    register_extensions();
    // Taken after the extensions are registered and before the modules open, so whatever the
    // modules allocate must be gone again by TearDown.
    baseline_blocks_ = live_blocks();
    ASSERT_EQ(call_guest(gva::EngMaterialModuleOpen, {engine_test::kGlobals, kMaterialPart, 4}), engine_test::kGlobals);
    ASSERT_EQ(call_guest(gva::EngLightModuleOpen, {engine_test::kGlobals, kLightPart, 4}), engine_test::kGlobals);
}

void WorldTest::TearDown() {
    for (GuestVa s : streams_) call_guest(gva::EngStreamClose, {s, 0});
    // A zero part word means that the module is not open, for example because the test closed it,
    // and there is nothing to close.
    if (load32(engine_test::kGlobals + kLightPart) != 0)
        call_guest(gva::EngLightModuleClose, {engine_test::kGlobals, kLightPart, 4});
    if (load32(engine_test::kGlobals + kMaterialPart) != 0)
        call_guest(gva::EngMaterialModuleClose, {engine_test::kGlobals, kMaterialPart, 4});
    EXPECT_EQ(live_blocks(), baseline_blocks_) << "blocks allocated and not freed";
    fakes_.clear();
    StreamTest::TearDown();
}

// The count is the word at +80 that the texture fakes raise and lower; texture(2) is the record at
// kTextures + 0x200. Asking for the same n again resets its count.
GuestVa WorldTest::texture(unsigned n, uint32_t count) {
    const GuestVa t = kTextures + 0x100 * n;
    store32(t + 80, count);
    return t;
}

// Only the word at +8 of the callback record is set, to the refusing routine; the others stay
// zero. The stream is closed here and so must not join streams_, which TearDown closes.
uint32_t WorldTest::write_refused(GuestVa routine, GuestVa object, uint32_t accept) {
    refusing_left_ = accept;
    const GuestVa cbs = engine_test::kScratch + 0x6F00;
    test_guest_clear(cbs, 20);
    store32(cbs + 8, kRefusingWrite);
    const GuestVa stream = call_guest(gva::EngStreamOpen, {eng_stream::kTypeCallbacks, 0, cbs});
    const uint32_t answer = call_guest(routine, {object, stream});
    call_guest(gva::EngStreamClose, {stream, 0});
    return answer;
}

GuestVa WorldTest::reading(const stream_test::Bytes& bytes) {
    streams_.push_back(open_read(bytes));
    return streams_.back();
}

// A missing chunk fails the test but does not stop it: the stream is returned all the same.
GuestVa WorldTest::inside(const stream_test::Bytes& bytes, uint32_t type) {
    const GuestVa s = reading(bytes);
    EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {s, type, 0, 0}), 1u);
    return s;
}
