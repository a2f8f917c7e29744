/*
 * Builds the movie data that the tests feed to the guest code, and sets up the guest memory around
 * one codec. Pictures are laid out as plain frames, then either packed or given the stored header,
 * and placed in AVI list elements. SetUp clears the shared tables and counts, fills the vtable and
 * the colour constants, and only then constructs the codec. A test describes its formats with
 * input_format and output_format before begin, and calls begin before decode, since both calls go
 * through a record pointing at those two formats.
 */
#include "tests/title/movie/mvdv_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// Low byte first, as the guest reads its words.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}
}  // namespace

// The layout is the codebook's size, the key flag, for a picture that is no key its index count
// and change map, then the codebook, the ninth bits of the indices and their low bytes. The order
// matters, as nothing in the frame says where a part begins.
std::string unpacked_frame(const MvdvFrame& f) {
    const uint32_t n = static_cast<uint32_t>(f.codebook.size());
    std::string s;
    put16(s, n);
    put16(s, f.key ? 1 : 0);
    if (!f.key) {
        put_le32(s, static_cast<uint32_t>(f.indices.size()));
        s.append(f.change_map.begin(), f.change_map.end());
    }
    for (const auto& e : f.codebook) s.append(e.begin(), e.end());
    if (n > 256) {
        // An index above 255 needs a ninth bit, one per 2 x 2 block. A key picture sizes this
        // plane from its dimensions, 160 x 240 / 16 = 2400 bytes for 320 x 240; the other kind
        // rounds its own index count up to whole bytes.
        const size_t plane = f.key ? size_t{f.width} / 2 * f.height / 16 : (f.indices.size() + 7) / 8;
        std::string bits(plane, '\0');
        for (size_t i = 0; i < f.indices.size(); ++i)
            if (f.indices[i] & 0x100) bits[i / 8] = static_cast<char>(bits[i / 8] | 1 << (i % 8));
        s += bits;
    }
    // The cast keeps the low eight bits. Index 300, or 0x12C, is written as 0x2C here with its bit
    // set in the plane above.
    for (uint32_t index : f.indices) s += static_cast<char>(index);
    return s;
}

// LZRW1-A as Ross Williams published it (1991): a 4,096-entry hash table of the last position
// of each 3-byte prefix, items in groups of 16 behind a control word (bit 0 first), copies of 3
// to 18 bytes from 1 to 4,095 back, the stored form when the output would pass the input's size.
std::string lzrw1a_pack(const std::string& in) {
    const size_t len = in.size();
    auto at = [&](size_t i) { return static_cast<uint8_t>(in[i]); };
    // Four zero bytes mark the packed form; the stored form has a 1 in the first.
    std::string out(4, '\0');
    std::vector<long> hash(4096, -1);
    size_t p = 0, control_at = out.size();
    out += std::string(2, '\0');
    uint32_t control = 0, bits = 0;
    while (true) {
        // Tested before the end of the input is, so the finished output is checked too, with the
        // reserved control word counted. Five bytes of input are stored at once, since the output
        // already holds six.
        if (out.size() > len) return lzrw1a_stored(in);
        // Sixteen items consume at most 16 x 18 = 288 bytes. With more than that left a whole
        // group can run; nearer the end the size is checked after each item.
        size_t group = len - p > 16 * 18 ? 16 : 1;
        if (p == len) break;
        for (; group > 0 && p < len; --group) {
            bool copied = false;
            // The last 18 bytes go out as literals, so a match of full length never reads past the
            // input.
            if (len - p > 18) {
                const uint32_t index = ((40543u * (((uint32_t(at(p)) << 4 ^ at(p + 1)) << 4) ^ at(p + 2))) >> 4) & 0xFFF;
                const long prev = hash[index];
                // The slot takes the new position whether or not the old one matches. Positions
                // inside a copy are not entered.
                hash[index] = static_cast<long>(p);
                // An empty slot holds -1 and makes this offset meaningless; the test of prev comes
                // first and rejects it.
                const size_t offset = p - static_cast<size_t>(prev);
                if (prev >= 0 && offset >= 1 && offset <= 4095 && at(prev) == at(p) && at(prev + 1) == at(p + 1) &&
                    at(prev + 2) == at(p + 2)) {
                    size_t n = 3;
                    while (n < 18 && at(prev + n) == at(p + n)) ++n;
                    // The offset's upper four bits share a byte with the length less 3. An offset
                    // of 300 and a length of 5 give 0x12, then 0x2C.
                    out += static_cast<char>((offset & 0xF00) >> 4 | (n - 3));
                    out += static_cast<char>(offset & 0xFF);
                    p += n;
                    control |= 1u << bits;
                    copied = true;
                }
            }
            if (!copied) out += in[p++];
            if (++bits == 16) {
                // The control word is known only after its sixteen items, so it is written back
                // into the two bytes reserved before them.
                out[control_at] = static_cast<char>(control), out[control_at + 1] = static_cast<char>(control >> 8);
                control_at = out.size();
                out += std::string(2, '\0');
                control = bits = 0;
            }
        }
    }
    if (bits == 0) {
        // The last group was full, so the control word reserved after it has no items and is
        // dropped.
        out.resize(out.size() - 2);
    } else {
        out[control_at] = static_cast<char>(control), out[control_at + 1] = static_cast<char>(control >> 8);
    }
    return out;
}

// The length is given because the header's zero bytes would otherwise end the literal after one
// character.
std::string lzrw1a_stored(const std::string& bytes) { return std::string("\1\0\0\0", 4) + bytes; }

// One bit stands for 4 x 4 pixels, so a byte spans 32 pixels of a band. At a width of 36 the pitch
// is 2, and column 8 of band 1 is bit 0 of byte 1 x 2 + 1 = 3.
std::vector<uint8_t> change_map(uint32_t width, uint32_t height, const std::vector<std::pair<uint32_t, uint32_t>>& marked) {
    const uint32_t pitch = (width + 31) / 32;
    std::vector<uint8_t> map(pitch * (height / 4), 0);
    for (const auto& [band, column] : marked) map[band * pitch + column / 8] |= static_cast<uint8_t>(1 << (column % 8));
    return map;
}

std::vector<AviElement> solid_pictures(uint32_t pictures, uint32_t width, uint32_t height, uint32_t sound_bytes,
                                       bool packed) {
    std::vector<AviElement> list;
    for (uint32_t i = 0; i < pictures; ++i) {
        // Every index is 0 and the codebook has a single entry, so the whole picture repeats that
        // entry.
        MvdvFrame frame{true, width, height, {}, std::vector<uint32_t>(width / 2 * (height / 2), 0), {}};
        std::array<uint8_t, 12> e{};
        // Only the first byte of each of the four triples is set; the other two stay 0. The value
        // is a byte, so pictures are distinct up to the 255th.
        for (int p = 0; p < 4; ++p) e[3 * p] = static_cast<uint8_t>(i + 1);
        frame.codebook.push_back(e);
        const std::string bytes = unpacked_frame(frame);
        AviElement el{true, {{"00dc", packed ? lzrw1a_pack(bytes) : lzrw1a_stored(bytes)}}};
        if (sound_bytes != 0) el.chunks.push_back({"01wb", std::string(sound_bytes, static_cast<char>(i))});
        list.push_back(el);
    }
    return list;
}

// Works in double and returns blue, green, red, the order in memory. It truncates after adding the
// half and clamps last, so a result outside 0 to 255 saturates and does not wrap.
std::array<uint8_t, 3> yuv_to_bgr_reference(uint8_t y, uint8_t u, uint8_t v, const ColourConstants& k) {
    const double du = u - double{k.offset}, dv = v - double{k.offset};
    auto clamp = [&](double x) {
        const double r = std::trunc(x + double{k.half});
        return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
    };
    return {clamp(y + du * k.b_from_u), clamp(y - du * k.g_from_u - dv * k.g_from_v), clamp(y + dv * k.r_from_v)};
}

void MvdvTest::SetUp() {
    MovieTest::SetUp();
    // With tables and counts at zero, the codec constructed below is the first one and has to
    // build the tables, whatever an earlier test left behind.
    for (GuestVa table : {kClampZeros, kEightToFive}) test_guest_clear(table, 0x100);
    test_guest_clear(kClampIdentity, kBaseCount + 4 - kClampIdentity);  // to the base parts' count
    test_guest_clear(kDerivedCount, 4);
    store32(kClampPointer, kClampIdentity);
    const std::pair<uint32_t, GuestVa> slots[] = {{kCodecSlotDelete, gva::MvdvCodecDelete},
                                                  {kCodecSlotBegin, gva::MvdvDecompressBegin},
                                                  {kCodecSlotBeginRecord, gva::MvdvBeginFromRecord},
                                                  {kCodecSlotDecompress, gva::MvdvDecompress},
                                                  {kCodecSlotEnd, gva::MvdvDecompressEnd}};
    // begin and decode call through these slots, so the guest vtable must be filled before either
    // is used.
    for (const auto& [slot, routine] : slots) store32(kCodecVtableAddress + slot, routine);
    set_constants(kUnitWeights);
    call_guest_thiscall(gva::MvdvCodecConstruct, kCodec);
}

void MvdvTest::set_constants(const ColourConstants& k) {
    const std::pair<GuestVa, float> values[] = {
        {kVFromB, k.v_from_b}, {kVFromG, k.v_from_g}, {kUFromG, k.u_from_g}, {kUFromR, k.u_from_r},
        {kYFromB, k.y_from_b}, {kYFromG, k.y_from_g}, {kYFromR, k.y_from_r}, {kBFromU, k.b_from_u},
        {kGFromV, k.g_from_v}, {kGFromU, k.g_from_u}, {kRFromV, k.r_from_v}, {kChromaOffset, k.offset},
        {kHalfWeight, k.half}};
    for (const auto& [va, v] : values) storef32(va, v);
}

void MvdvTest::input_format(uint32_t width, int32_t height, uint32_t bits, uint32_t compression) {
    // Clears 56 bytes, more than the 40 that biSize declares, so nothing of an earlier format
    // remains behind the header.
    test_guest_clear(kIn, 56);
    store32(kIn + kBmpSize, 40);
    store32(kIn + kBmpWidth, width);
    store32(kIn + kBmpHeight, static_cast<uint32_t>(height));
    store16(kIn + 12, 1);
    store16(kIn + kBmpBitCount, static_cast<uint16_t>(bits));
    store32(kIn + kBmpCompression, compression);
}

void MvdvTest::output_format(uint32_t compression, uint32_t bits, uint32_t width, int32_t height,
                             std::array<uint32_t, 3> masks) {
    test_guest_clear(kOut, 56);
    store32(kOut + kBmpSize, 40);
    store32(kOut + kBmpWidth, width);
    store32(kOut + kBmpHeight, static_cast<uint32_t>(height));
    store16(kOut + kBmpBitCount, static_cast<uint16_t>(bits));
    store32(kOut + kBmpCompression, compression);
    store32(kOut + kBmpRedMask, masks[0]);
    store32(kOut + kBmpGreenMask, masks[1]);
    store32(kOut + kBmpBlueMask, masks[2]);
}

void MvdvTest::player_data(GuestVa path) {
    put_text(kOpenMode, "rb");
    put_text(path, "m.avi");
    storef32(kOne, 1.0f);
    // Step compares its time with this value: a longer step is counted as 1/60 s.
    storef32(kLongStep, 0.1f);
    store8(kSkipTime, 0);
    test_guest_clear(kPlayerFuncs, 0x54);
}

uint32_t MvdvTest::begin() {
    // The pointers are set on every call, because a test may have changed the record in between.
    store32(kRecord + kIcInputFormat, kIn);
    store32(kRecord + kIcOutputFormat, kOut);
    guest::HostRoutine rt;
    return call_thiscall_indirect(rt, load32(kCodecVtableAddress + kCodecSlotBeginRecord), kCodec, kTestReturn, {kRecord, 0});
}

uint32_t MvdvTest::decode(const std::string& chunk, uint32_t size_image) {
    std::memcpy(test_guest_window() + kChunk, chunk.data(), chunk.size());
    // The chunk's length reaches the codec as biSizeImage of the input format. A test can pass a
    // size that differs from the real one; 0 means the real one.
    store32(kIn + kBmpSizeImage, size_image != 0 ? size_image : static_cast<uint32_t>(chunk.size()));
    store32(kRecord + kIcFlags, 0);
    store32(kRecord + kIcInputFormat, kIn);
    store32(kRecord + kIcInput, kChunk);
    store32(kRecord + kIcOutputFormat, kOut);
    store32(kRecord + kIcOutput, kDest);
    const uint32_t esp = cpu.esp;
    guest::HostRoutine rt;
    const uint32_t result =
        call_thiscall_indirect(rt, load32(kCodecVtableAddress + kCodecSlotDecompress), kCodec, kTestReturn, {kRecord, 0});
    EXPECT_EQ(cpu.esp, esp) << "the decompress slot pops its arguments";
    return result;
}
