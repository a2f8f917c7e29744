/*
 * Builds the state each effect test starts from and puts test data into guest memory. SetUp clears
 * the effect tables, installs the fakes, counts the live blocks, then attaches and opens the
 * module. That order matters: attaching calls the faked registrations, and the count must come
 * before the module's own blocks. The fakes for texture references read and write stream data
 * through the guest's stream routines. TearDown closes the module before counting again, then
 * removes the fakes.
 */
#include "tests/title/engine/fx/fx_def_fixture.h"

#include "title/engine/core/stream/stream_names.h"

using namespace fx_test;
using stream_test::append;
using stream_test::Bytes;

Bytes fx_test::header(uint32_t type, uint32_t length) {
    return stream_test::words({type, length, eng_stream::pack_version(0x32000, 0xFFFF)});
}
Bytes fx_test::chunk(uint32_t type, const Bytes& body) {
    Bytes b = header(type, static_cast<uint32_t>(body.size()));
    append(b, body);
    return b;
}
Bytes fx_test::string_chunk(const std::string& s) {
    Bytes body(s.begin(), s.end());
    // Rounds up to a multiple of 4 with room for at least one zero: 3 characters give 4 bytes, 4
    // give 8.
    body.resize((s.size() + 4) & ~size_t{3}, 0);
    return chunk(eng_stream::kChunkString, body);
}

namespace {
// A fake that logs its n stack arguments into `log` and answers `*answer`.
std::function<void()> logging(std::vector<std::vector<uint32_t>>& log, unsigned n, const int32_t* answer) {
    // The log and the answer are held by reference and pointer, so a test can change the answer
    // after SetUp and the next call returns the new value.
    return [&log, n, answer] {
        std::vector<uint32_t> args;
        for (unsigned i = 0; i < n; ++i) args.push_back(stack_arg32(i));
        log.push_back(args);
        answer_eax(static_cast<uint32_t>(*answer));
        ret();
    };
}
}  // namespace

void FxTest::SetUp() {
    StreamTest::SetUp();
    eng_fx::statics() = {};
    test_guest_clear(eng_fx::kTypeTable, eng_fx::kTypeCount * eng_fx::kTypeEntrySize);
    test_guest_clear(eng_fx::kLinkTable, eng_fx::kTypeCount * eng_fx::kLinkEntrySize);
    fakes_.emplace_back(gva::EngRegisterModule, logging(module_calls, 4, &module_answer));
    fakes_.emplace_back(gva::EngMaterialRegisterExtension, logging(extension_calls, 5, &extension_answer));
    fakes_.emplace_back(gva::EngMaterialRegisterExtStream, logging(ext_stream_calls, 4, &ext_stream_answer));
    fakes_.emplace_back(gva::EngTextureDestroy, [this] {
        const GuestVa t = stack_arg32(0);
        destroyed_textures.push_back(t);
        // Only the count is lowered; the record is not freed, so a test can still read it at 0.
        store32(t + 80, load32(t + 80) - 1);
        answer_eax(1);
        ret();
    });
    fakes_.emplace_back(gva::EngTexRefStreamSize, [] {
        answer_eax(stack_arg32(0) != 0 ? kTexRefBytes : 4);
        ret();
    });
    fakes_.emplace_back(gva::EngTexRefStreamWrite, [this] {
        guest::HostRoutine rt;
        const GuestVa stream = stack_arg32(0), t = stack_arg32(1);
        // The stream routines take guest addresses, so the two words to write are placed on the
        // guest stack. The arguments are read before esp moves, and esp is put back before ret().
        cpu.esp -= 8;
        store32(cpu.esp, t != 0 ? 1 : 0);
        store32(cpu.esp + 4, t);
        bool ok = call_cdecl(rt, gva::EngStreamWrite, 0, {stream, cpu.esp, 4}) != 0;
        if (ok && t != 0)
            ok = call_cdecl(rt, gva::EngStreamWriteChunkHeader, 0, {stream, eng_stream::kChunkTexture, 4, eng_stream::kChunkVersion,
                                                        eng_stream::kChunkBuild}) != 0 &&
                 call_cdecl(rt, gva::EngStreamWrite, 0, {stream, cpu.esp + 4, 4}) != 0;
        cpu.esp += 8;
        answer_eax(ok && !texref_fails ? (t != 0 ? kTexRefBytes : 4) : 0);
        ret();
    });
    fakes_.emplace_back(gva::EngTexRefStreamRead, [this] {
        guest::HostRoutine rt;
        const GuestVa stream = stack_arg32(0), slot = stack_arg32(1);
        cpu.esp -= 4;
        uint32_t answer = 0;
        if (!texref_fails && call_cdecl(rt, gva::EngStreamRead, 0, {stream, cpu.esp, 4}) == 4) {
            // The answer stays 4 when no texture was stored, and the slot is left as it was. With
            // a texture it falls back to 0 until the chunk is found and the address read, and only
            // then becomes 20.
            answer = 4;
            if (load32(cpu.esp) != 0) {
                answer = 0;
                if (call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, eng_stream::kChunkTexture, 0, 0}) != 0 &&
                    call_cdecl(rt, gva::EngStreamRead, 0, {stream, cpu.esp, 4}) == 4) {
                    const GuestVa t = load32(cpu.esp);
                    store32(t + 80, load32(t + 80) + 1);
                    store32(slot, t);
                    answer = kTexRefBytes;
                }
            }
        }
        cpu.esp += 4;
        answer_eax(answer);
        ret();
    });
    test_guest_clear(kMaterials, 0x1000);
    test_guest_clear(kTextures, 0x1000);
    // The stream layer takes the first block of its own freelist with its first stream.
    close_written(open_write());
    baseline_ = live_blocks();
    ASSERT_EQ(attach(), 1u);
    open_module();
}

void FxTest::TearDown() {
    close_module();
    EXPECT_EQ(owned(), 0u) << "blocks left allocated";
    fakes_.clear();
    StreamTest::TearDown();
}

uint32_t FxTest::attach() { return call_guest(gva::EngFxStateListAttach, {}); }

void FxTest::open_module() {
    EXPECT_EQ(call_guest(gva::EngFxModuleOpen, {engine_test::kGlobals, kPartOffset, eng_fx::kPartSize}),
              engine_test::kGlobals);
    open_ = true;
}

void FxTest::close_module() {
    // A test may close the module itself; the flag keeps TearDown from closing it again.
    if (!open_) return;
    EXPECT_EQ(call_guest(gva::EngFxModuleClose, {engine_test::kGlobals, kPartOffset, eng_fx::kPartSize}),
              engine_test::kGlobals);
    open_ = false;
}

GuestVa FxTest::name(const std::string& s) {
    // The counter goes on across calls and tests. The ninth name overwrites the first, and a
    // string must fit in 0x200 bytes with its terminator.
    static unsigned next = 0;
    const GuestVa at = kNames + 0x200 * (next++ % 8);
    put_string(at, s);
    return at;
}

GuestVa FxTest::make_texture(unsigned n, uint32_t refs) {
    store32(texture(n) + 80, refs);
    return texture(n);
}

GuestVa FxTest::make_material(unsigned n) {
    call_guest(gva::EngFxMatExtConstruct, {material(n), kExtOffset, 4});
    return material(n);
}

GuestVa FxTest::make_state_list(const std::string& s, uint32_t records) {
    guest::HostRoutine rt;
    // The new definition carries a reference for the caller, who has to release it.
    const GuestVa def = guest::EngFxStateListCreate(rt, records);
    if (def == 0) return 0;
    guest::EngFxDefSetName(rt, def, name(s));
    const GuestVa array = load32(def + eng_fx::kSlRecords);
    for (uint32_t i = 0; i < records; ++i)
        for (uint32_t b = 0; b < eng_fx::kSlRecordSize; ++b)
            store8(array + eng_fx::kSlRecordSize * i + b, static_cast<uint8_t>(i + 1));
    return def;
}

std::vector<std::string> FxTest::names_in(GuestVa dict) {
    std::vector<std::string> names;
    // The list is a ring that ends at the dictionary's own address. Links point at the kDefLink
    // member inside a definition, so that offset is taken off before the name's is added.
    for (GuestVa link = load32(dict + eng_fx::kDictFirst); link != dict; link = load32(link))
        names.push_back(get_string(link - eng_fx::kDefLink + eng_fx::kDefName));
    return names;
}

std::vector<GuestVa> FxTest::dictionaries() {
    std::vector<GuestVa> dicts;
    for (GuestVa link = load32(kPart + eng_fx::kPartFirst); link != kPart; link = load32(link))
        dicts.push_back(link - eng_fx::kDictLink);
    return dicts;
}
