/*
 * Checks the chunk form of textures and texture dictionaries by writing them to memory streams,
 * comparing sizes and bytes, and reading them back. Expected input is put together from small
 * builders for headers, strings and extensions, so a test can also hand the readers short, long or
 * missing chunks. The fixture replaces the extension registry with fakes that consume real chunks
 * from the stream, which keeps the position right for whatever follows. Dictionary tests also
 * supply driver routines, since the native texture data is the driver's to write and read.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "tests/title/engine/surface_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"

// The four registry routines are replaced by the fixture's fakes; the dictionary routines and the
// struct-bytes reader are called as they are.
GUEST_EXTERN(EngRegistryStreamRead, 0x1BAD5A)
GUEST_EXTERN(EngRegistryStreamSize, 0x1BAF3F)
GUEST_EXTERN(EngRegistryStreamWrite, 0x1BAFA6)
GUEST_EXTERN(EngRegistryStreamSkip, 0x1BB090)
GUEST_EXTERN(EngTexDictStreamGetSize, 0x1B46B8)
GUEST_EXTERN(EngTexDictStreamWrite, 0x1B4775)
GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)
GUEST_EXTERN(EngStreamReadStructBytes, 0x1B4C0A)

using namespace eng_texture;
using stream_test::Bytes;
using stream_test::words;

namespace {
// Version and build packed into one word, the third word of each expected header.
const uint32_t kPacked = eng_stream::pack_version(eng_stream::kChunkVersion, eng_stream::kChunkBuild);

// A header is 12 bytes, and its length word counts only what follows it. Sizes in these tests
// therefore add 12 for each nested chunk.
Bytes header(uint32_t type, uint32_t length) { return words({type, length, kPacked}); }
// Strings are stored with at least one zero and padded to a multiple of 4: "grass" takes 8 bytes,
// "grassmask" 12, and an empty string still takes 4. A name of 4 characters gets a whole extra
// word, so the terminator is never lost.
Bytes string_chunk(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.resize((s.size() + 4) & ~size_t{3}, 0);
    Bytes out = header(eng_stream::kChunkString, static_cast<uint32_t>(b.size()));
    stream_test::append(out, b);
    return out;
}
// The data is the finished list of inner extension chunks; empty data gives a bare 12-byte header.
Bytes extension_chunk(const Bytes& data) {
    Bytes out = header(eng_stream::kChunkExtension, static_cast<uint32_t>(data.size()));
    stream_test::append(out, data);
    return out;
}

}  // namespace

// The extension registry's stream routines stand in for a test extension that stores 4 bytes
// (the object's address low byte and a mark) in every object of both registries.
class TextureChunkTest : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // The size is 4 bytes of data plus their own 12-byte header. The header of the enclosing
        // extension chunk is left to the caller, so expected totals add another 12.
        fakes_.emplace_back(gva::EngRegistryStreamSize, [] { answer_eax(4 + 12); ret(); });
        // Writes what the size fake promised: an extension header of length 16, the inner header
        // 0x99 of length 4, and one marked word. The && chain stops at the first failing write and
        // turns the answer into 0, as a caller would see from a failing registry.
        fakes_.emplace_back(gva::EngRegistryStreamWrite, [this] {
            guest::HostRoutine rt;
            const GuestVa stream = stack_arg32(1), data = engine_test::kScratch + 0xE000;
            ext_written.push_back(stack_arg32(2));
            store32(data, 0xE7E7E7E7);
            answer_eax(call_cdecl(rt, gva::EngStreamWriteChunkHeader, 0, {stream, 3, 16, eng_stream::kChunkVersion, 0xFFFF}) &&
                      call_cdecl(rt, gva::EngStreamWriteChunkHeader, 0, {stream, 0x99, 4, eng_stream::kChunkVersion, 0xFFFF}) &&
                      call_cdecl(rt, gva::EngStreamWrite, 0, {stream, data, 4}));
            ret();
        });
        // Notes which object the data was meant for, then steps over the whole extension chunk.
        // Without that the next read would start in the middle of it.
        fakes_.emplace_back(gva::EngRegistryStreamRead, [this] {
            guest::HostRoutine rt;
            const GuestVa stream = stack_arg32(1), length = engine_test::kScratch + 0xE010;
            ext_read.push_back(stack_arg32(2));
            answer_eax(call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, 3, length, 0}) &&
                      call_cdecl(rt, gva::EngStreamSkip, 0, {stream, load32(length)}));
            ret();
        });
        // Moves the stream just as the read fake does but has no object to note, so a test can
        // tell a skipped extension from one that was read.
        fakes_.emplace_back(gva::EngRegistryStreamSkip, [this] {
            guest::HostRoutine rt;
            const GuestVa stream = stack_arg32(1), length = engine_test::kScratch + 0xE010;
            ++skips;
            answer_eax(call_cdecl(rt, gva::EngStreamFindChunk, 0, {stream, 3, length, 0}) &&
                      call_cdecl(rt, gva::EngStreamSkip, 0, {stream, load32(length)}));
            ret();
        });
    }
    // The fakes are released before the base fixture is taken down, the reverse of the order in
    // SetUp.
    void TearDown() override {
        fakes_.clear();
        TextureTest::TearDown();
    }
    // A read stream over the bytes, positioned after the outer chunk header of `type`.
    GuestVa open_inside(const Bytes& bytes, uint32_t type) {
        const GuestVa stream = open_read(bytes);
        // The chunk readers expect the outer header to be consumed already. The two zeros decline
        // the length and version outputs.
        EXPECT_EQ(call_guest(gva::EngStreamFindChunk, {stream, type, 0, 0}), 1u);
        return stream;
    }

    // Objects handed to the read and write fakes, in call order, so back() is the latest one.
    std::vector<GuestVa> ext_written, ext_read;
    unsigned skips = 0;

private:
    // A list builds each fake in place and never moves it when another is added.
    std::list<ScopedFake> fakes_;
};

// The filter keeps its low byte and each address mode its low 4 bits: 0x1FF becomes 0xFF, 0x13
// becomes 3 and 0x2A becomes 0xA. With flag byte 1 for a surface that has its own levels, they
// pack into 0x0001A3FF.
TEST_F(TextureChunkTest, TextureWordMasksModesAndCarriesTheSurfaceFlag) {
    const GuestVa t = make_texture("grass");
    call_guest(gva::EngTextureSetMaskName, {t, name_at("grassmask")});
    store32(t + kFilter, 0x1FF);
    store32(t + kAddressU, 0x13);
    store32(t + kAddressV, 0x2A);
    const GuestVa stream = open_write();
    EXPECT_EQ(call_guest(gva::EngTextureStreamWrite, {t, stream}), t);
    const Bytes out = close_written(stream);
    // Struct 16, name 20, mask name 24 and extension 28 make 88. The texture's own 12-byte header
    // is not part of the size, though it is part of the written bytes.
    const uint32_t length = 16 + (8 + 12) + (12 + 12) + (16 + 12);
    EXPECT_EQ(call_guest(gva::EngTextureStreamGetSize, {t}), length);
    Bytes expected = header(eng_stream::kChunkTexture, length);
    stream_test::append(expected, header(eng_stream::kChunkStruct, 4));
    stream_test::append(expected, words({0x0001A3FF}));
    stream_test::append(expected, string_chunk("grass"));
    stream_test::append(expected, string_chunk("grassmask"));
    stream_test::append(expected, extension_chunk(words({0x99, 4, kPacked, 0xE7E7E7E7})));
    EXPECT_EQ(out, expected);

    // Driver-made levels (format bit 0x10) and no surface both give flag byte 0.
    store8(load32(t + kSurface) + eng_surface::kFormat, 0x10);
    Bytes with_driver_levels = close_written([&] {
        const GuestVa s = open_write();
        call_guest(gva::EngTextureStreamWrite, {t, s});
        return s;
    }());
    // Offset 24 passes the outer and the struct header; byte 2 of the little-endian word there
    // holds bits 16 to 23, the flag byte.
    EXPECT_EQ(with_driver_levels[24 + 2], 0u);
}

// The reader has to set the global mip switches from the stored word before the callback runs,
// because the callback decides by them how to load the texture. They must not leak into later
// loads, so the previous values come back afterwards.
TEST_F(TextureChunkTest, ReadSetsMipSwitchesForTheLookupAndRestoresThem) {
    // Stored filter, U and V, the flag byte, and the switches seen by the read callback.
    struct Case { uint32_t word, mip, autos, filter, u, v; } cases[] = {
        {0x00000204, 1, 1, 4, 2, 2},  // V 0 reads as U; mip-mapped without own levels
        {0x00013506, 1, 0, 6, 5, 3},  // own levels: no automatic levels
        {0x00001102, 0, 0, 2, 1, 1},
        {0x00000007, 0, 0, 7, 0, 0},
    };
    std::vector<GuestVa> made;
    // 9 is a value no case expects, so a callback that never ran cannot pass by accident.
    uint32_t seen_mip = 9, seen_auto = 9;
    ScopedFake callback(texture_test::kTestReadCallback, [&] {
        seen_mip = load32(texture_part() + kMipmapping);
        seen_auto = load32(texture_part() + kAutoMipmapping);
        answer_eax(made.back());
        ret();
    });
    call_guest(gva::EngTextureSetReadCallback, {texture_test::kTestReadCallback});
    for (const Case& c : cases) {
        made.push_back(call_guest(gva::EngTextureCreate, {0}));
        // 7 and 8 are odd settings on purpose: a reader that restored plain 0 or 1 would be
        // caught.
        call_guest(gva::EngTextureSetMipmapModes, {7, 8});
        // The stream starts at the struct chunk, with no outer header. An absent mask is still a
        // chunk, holding an empty string.
        Bytes in = header(eng_stream::kChunkStruct, 4);
        stream_test::append(in, words({c.word}));
        stream_test::append(in, string_chunk("tex" + std::to_string(made.size())));
        stream_test::append(in, string_chunk(""));
        stream_test::append(in, extension_chunk({}));
        const GuestVa t = call_guest(gva::EngTextureStreamRead, {open_read(in)});
        ASSERT_EQ(t, made.back());
        EXPECT_EQ(seen_mip, c.mip);
        EXPECT_EQ(seen_auto, c.autos);
        EXPECT_EQ(load32(t + kFilter), c.filter);
        EXPECT_EQ(load32(t + kAddressU), c.u);
        EXPECT_EQ(load32(t + kAddressV), c.v);
        EXPECT_EQ(load32(texture_part() + kMipmapping), 7u);
        EXPECT_EQ(load32(texture_part() + kAutoMipmapping), 8u);
        EXPECT_EQ(ext_read.back(), t);
    }
}

// One set of bytes is read twice, first with the texture in the current dictionary and then with
// it removed. A hit returns the existing object and leaves its modes alone, so filter 1, set after
// writing, is not replaced by the stored 5. Its extension data is read all the same.
TEST_F(TextureChunkTest, RoundTripThroughAMemoryStream) {
    const GuestVa t = make_texture("wall");
    store32(t + kFilter, 5);
    store32(t + kAddressU, 3);
    store32(t + kAddressV, 4);
    const GuestVa out = open_write();
    ASSERT_EQ(call_guest(gva::EngTextureStreamWrite, {t, out}), t);
    const Bytes bytes = close_written(out);
    // Found in the current dictionary: one more reference, its own modes kept.
    call_guest(gva::EngTexDictAddTexture, {load32(kDefaultDict), t});
    store32(t + kFilter, 1);
    EXPECT_EQ(call_guest(gva::EngTextureStreamRead, {open_inside(bytes, eng_stream::kChunkTexture)}), t);
    EXPECT_EQ(load32(t + kRefCount), 2u);
    EXPECT_EQ(load32(t + kFilter), 1u);
    EXPECT_EQ(ext_read, (std::vector<GuestVa>{t}));
    // Not found anywhere: the extension chunk is skipped, the switches are back, nothing read.
    call_guest(gva::EngTexDictRemoveTexture, {t});
    ScopedFake nothing(texture_test::kTestReadCallback, [] { answer_eax(0); ret(); });
    call_guest(gva::EngTextureSetReadCallback, {texture_test::kTestReadCallback});
    const GuestVa stream = open_inside(bytes, eng_stream::kChunkTexture);
    EXPECT_EQ(call_guest(gva::EngTextureStreamRead, {stream}), 0u);
    EXPECT_EQ(skips, 1u);
    EXPECT_EQ(load32(texture_part() + kMipmapping), 0u);
    // Even when no texture results, the stream ends behind the chunk, so a caller could go on with
    // the next one.
    EXPECT_EQ(load32(stream + eng_stream::kPosition), bytes.size());
}

// 0x0304 gives filter 4, U 3 and V 0, and V 0 takes over U's 3. With length 8 the flag byte is
// 0xFF, so automatic levels are off; with length 2 it is 0 and they are on.
TEST_F(TextureChunkTest, StructChunksOfOtherLengthsAndLongNames) {
    std::string asked;
    uint32_t seen_auto = 9;
    const GuestVa made = call_guest(gva::EngTextureCreate, {0});
    ScopedFake callback(texture_test::kTestReadCallback, [&] {
        asked = get_string(stack_arg32(0)) + "|" + get_string(stack_arg32(1));
        seen_auto = load32(texture_part() + kAutoMipmapping);
        answer_eax(made);
        ret();
    });
    call_guest(gva::EngTextureSetReadCallback, {texture_test::kTestReadCallback});
    const std::string long_name(200, 'n');
    // Length 2: the upper half of the word (the flag byte) stays 0. Length 8: 4 bytes taken, 4
    // skipped.
    for (uint32_t length : {2u, 8u}) {
        Bytes in = header(eng_stream::kChunkStruct, length);
        stream_test::append(in, words({0xFFFF0304, 0xDDDDDDDD}));
        // Cuts the two words down to the stated length: 14 bytes in all for length 2, while for
        // length 8 the 20 bytes stay as they are.
        in.resize(12 + length);
        stream_test::append(in, string_chunk(long_name));
        stream_test::append(in, string_chunk("m"));
        stream_test::append(in, extension_chunk({}));
        // The same texture answers both rounds, so its count is put back for each to start alike.
        store32(made + kRefCount, 1);
        ASSERT_EQ(call_guest(gva::EngTextureStreamRead, {open_read(in)}), made) << length;
        EXPECT_EQ(load32(made + kFilter), 4u);
        EXPECT_EQ(load32(made + kAddressU), 3u);
        EXPECT_EQ(load32(made + kAddressV), 3u);
        EXPECT_EQ(seen_auto, length == 2 ? 1u : 0u);
        // The name is cut to 127 characters, and the rest of its chunk must be skipped, or the
        // mask name "m" would not be found.
        EXPECT_EQ(asked, long_name.substr(0, 127) + "|m");
    }
}

TEST_F(TextureChunkTest, DictionaryRoundTripThroughTheDriver) {
    // Native data: 8 bytes per texture, the texture's name's first 8 characters.
    driver(eng_surface::kDrvTextureSize) = [](uint32_t out, uint32_t, uint32_t) { store32(out, 8); return 1u; };
    driver(eng_surface::kDrvTextureWrite) = [](uint32_t stream, uint32_t t, uint32_t) {
        guest::HostRoutine rt;
        return call_cdecl(rt, gva::EngStreamWrite, 0, {stream, t + kName, 8}) != 0 ? 1u : 0u;
    };
    // The length handed to the driver covers 8 bytes of native data and the texture's 28-byte
    // extension chunk, 36 in all. The driver takes only its 8 and leaves the extension in the
    // stream for the reader.
    driver(eng_surface::kDrvTextureRead) = [](uint32_t stream, uint32_t out, uint32_t length) {
        guest::HostRoutine rt;
        const GuestVa t = call_cdecl(rt, gva::EngTextureCreate, 0, {0});
        call_cdecl(rt, gva::EngStreamRead, 0, {stream, t + kName, 8});
        // Eight copied characters might hold no terminator, so one is stored behind them.
        store8(t + kName + 8, 0);
        store32(out, t);
        return length == 8 + 16 + 12 ? 1u : 0u;
    };
    const GuestVa d = call_guest(gva::EngTexDictCreate, {});
    for (const char* n : {"first", "second"}) call_guest(gva::EngTexDictAddTexture, {d, make_texture(n)});
    // The count's struct chunk is 16. Each texture adds a 12-byte native header, 8 bytes of data
    // and 28 of extension, 48 together. The dictionary's own extension adds 28, which makes 140,
    // or 152 with the outer header.
    const uint32_t length = 16 + 2 * (8 + 12 + 16 + 12) + 16 + 12;
    EXPECT_EQ(call_guest(gva::EngTexDictStreamGetSize, {d}), length);
    const GuestVa out = open_write();
    ASSERT_EQ(call_guest(gva::EngTexDictStreamWrite, {d, out}), d);
    const Bytes bytes = close_written(out);
    EXPECT_EQ(bytes.size(), 12 + length);
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), words({2}));

    ext_read.clear();
    const GuestVa back = call_guest(gva::EngTexDictStreamRead, {open_inside(bytes, eng_stream::kChunkTexDict)});
    ASSERT_NE(back, 0u);
    std::vector<std::string> names;
    // The list links sit 8 bytes into each texture, so 8 is taken off to reach its start. The ring
    // closes at the dictionary's own head, which is not a texture.
    for (GuestVa link = load32(back + kTextures); link != back + kTextures; link = load32(link))
        names.push_back(get_string(link - 8 + kName));
    // Added in stream order, so the newest (read last) comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    // The dictionary's extension follows those of its textures, so it is the last object seen.
    EXPECT_EQ(ext_read.back(), back);

    // A texture the driver cannot measure: size 0, write fails.
    driver(eng_surface::kDrvTextureSize) = [](uint32_t, uint32_t, uint32_t) { return 0u; };
    EXPECT_EQ(call_guest(gva::EngTexDictStreamGetSize, {d}), 0u);
    EXPECT_EQ(call_guest(gva::EngTexDictStreamWrite, {d, open_write()}), 0u);
}

TEST_F(TextureChunkTest, DictionaryEdgeCases) {
    const GuestVa empty = call_guest(gva::EngTexDictCreate, {});
    // Only the count's struct chunk and the dictionary's extension remain: 16 + 28 = 44.
    EXPECT_EQ(call_guest(gva::EngTexDictStreamGetSize, {empty}), 16u + 12 + 16);
    const GuestVa out = open_write();
    ASSERT_EQ(call_guest(gva::EngTexDictStreamWrite, {empty, out}), empty);
    const Bytes bytes = close_written(out);
    const GuestVa back = call_guest(gva::EngTexDictStreamRead, {open_inside(bytes, eng_stream::kChunkTexDict)});
    ASSERT_NE(back, 0u);
    // An empty ring is a head that points to itself.
    EXPECT_EQ(load32(back + kTextures), back + kTextures);

    // Count 3 with no native chunk: no dictionary left behind.
    std::vector<GuestVa> dicts_before;
    // Walks the ring of all dictionaries and keeps the addresses, so that one left half built by
    // the failed read would show up in the second walk.
    for (GuestVa l = load32(texture_part()); l != texture_part(); l = load32(l)) dicts_before.push_back(l);
    Bytes short_one = header(eng_stream::kChunkStruct, 4);
    stream_test::append(short_one, words({3}));
    EXPECT_EQ(call_guest(gva::EngTexDictStreamRead, {open_read(short_one)}), 0u);
    std::vector<GuestVa> dicts_after;
    for (GuestVa l = load32(texture_part()); l != texture_part(); l = load32(l)) dicts_after.push_back(l);
    EXPECT_EQ(dicts_after, dicts_before);

    // A struct of 2 bytes: the count's upper half is 0.
    Bytes two = header(eng_stream::kChunkStruct, 2);
    stream_test::append(two, {0, 0});
    stream_test::append(two, extension_chunk({}));
    EXPECT_NE(call_guest(gva::EngTexDictStreamRead, {open_read(two)}), 0u);

    // The struct-bytes reader: the pair, the total, and nothing skipped for a short struct.
    const GuestVa pair = engine_test::kScratch + 0xD000, total = pair + 8;
    Bytes s8 = header(eng_stream::kChunkStruct, 8);
    stream_test::append(s8, words({0x00000B0A, 0x12345678, 0x55}));
    GuestVa stream = open_read(s8);
    EXPECT_EQ(call_guest(gva::EngStreamReadStructBytes, {stream, pair, total}), pair);
    // Each of the low two bytes is widened to a word of its own: 0x0B0A gives 0x0A and 0x0B. The
    // total counts the header too, 12 + 8 = 20, and the trailing 0x55 is left unread.
    EXPECT_EQ(load32(pair), 0x0Au);
    EXPECT_EQ(load32(pair + 4), 0x0Bu);
    EXPECT_EQ(load32(total), 20u);
    EXPECT_EQ(load32(stream + eng_stream::kPosition), 20u);
    // The total follows the stated length, 12 + 2 = 14, while the position moves by the header and
    // a full word, 12 + 4 = 16. The extra word behind the struct gives that read its bytes.
    Bytes s2 = header(eng_stream::kChunkStruct, 2);
    stream_test::append(s2, words({0x0201, 0x99}));
    stream = open_read(s2);
    EXPECT_EQ(call_guest(gva::EngStreamReadStructBytes, {stream, pair, total}), pair);
    EXPECT_EQ(load32(total), 14u);
    EXPECT_EQ(load32(stream + eng_stream::kPosition), 16u);
}
