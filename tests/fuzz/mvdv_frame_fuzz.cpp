// The title's 'MVDV' codec over generated video chunks: a codec is constructed and begun for a
// picture of 4 to 64 pixels a side and one of the six output forms, then up to eight chunks are
// decoded into one destination as the player decodes a movie's pictures. Input byte 0 chooses
// the form, raw chunks (slices of the input) or frames built from the input's ops (key and delta
// frames, codebooks up to 512 entries with the high-bit plane, change maps, damaged counts,
// indices and lengths) packed by the title's own compressor or stored, behind the 8-byte prefix
// or not, with a packed byte flipped; bytes 1-3 the picture's size and the precision control.
// The work buffer and every other heap block end at an inaccessible page, so does the
// destination (a canary guards its front) and the chunk (4 bytes of slack for the prefix read);
// every copy and fill must lie inside a live block or the harness's buffers; a decode answers 0
// or -1, and everything taken is given back. Any breach aborts.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guarded_heap.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
constexpr uint32_t kPage = guarded_heap::kPage;
constexpr GuestVa kStackTop = 0x00300000, kCodec = 0x00400000, kIn = 0x00400100, kOut = 0x00400200,
                  kScratchIn = 0x00500000, kScratchOut = 0x00580000, kChunkEnd = 0x00680000 - kPage,
                  kDestEnd = 0x00700000 - kPage, kHeap = 0x01000000;
constexpr uint32_t kScratchBytes = 0x80000, kChunkRoom = 0x70000, kDestRoom = 0x10000, kCanaryBytes = 256;
constexpr uint32_t kSlotBytes = 0x40000, kSlots = 8, kSlack = 4, kMaxChunks = 8;

GuestVa g_chunk = 0, g_dest = 0;
uint32_t g_chunk_bytes = 0, g_dest_bytes = 0;

void set_up() {
    fuzz_guest_start(kStackTop);
    guarded_heap::set_up(kHeap, kSlotBytes, kSlots);
    FUZZ_CHECK(mprotect(guest_memory_base + kChunkEnd, kPage, PROT_NONE) == 0);
    FUZZ_CHECK(mprotect(guest_memory_base + kDestEnd, kPage, PROT_NONE) == 0);
    // The title's kind of BT.601 constants and the clamp table's pointer.
    const std::pair<GuestVa, float> constants[] = {
        {kVFromB, 0.081312f}, {kVFromG, 0.418688f}, {kUFromG, 0.331264f}, {kUFromR, -0.168736f},
        {kYFromB, 0.114f},    {kYFromG, 0.587f},    {kYFromR, 0.299f},    {kBFromU, 1.772f},
        {kGFromV, 0.714136f}, {kGFromU, 0.344136f}, {kRFromV, 1.402f},    {kChromaOffset, 128.0f},
        {kHalfWeight, 0.5f}};
    for (const auto& [va, v] : constants) storef32(va, v);
    store32(kClampPointer, kClampIdentity);
}

uint32_t this_call(GuestVa routine, std::initializer_list<uint32_t> args) {
    cpu.ecx = kCodec;
    uint32_t eax = 0;
    guest_call(routine, args, kGuestCallRestoreEsp, &eax);
    return eax;
}

// The input's bytes in order, zeros once they run out.
struct Ops {
    const uint8_t *p, *end;
    uint32_t byte() { return p < end ? *p++ : 0; }
    uint32_t word() { return byte() | byte() << 8; }
    bool empty() const { return p >= end; }
};

void put16(std::string& s, uint32_t v) { s += static_cast<char>(v), s += static_cast<char>(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, v), put16(s, v >> 16); }

// An unpacked frame from the ops: well formed unless the op's damage bits say otherwise.
std::string generated_frame(Ops& ops, uint32_t w, uint32_t h, uint32_t op) {
    const bool key = (op & 1) != 0;
    const uint32_t damage = op >> 5;  // 0-3 none; 4 N, 5 M, 6 an index, 7 the length
    uint32_t n = 1 + ops.word() % 512;
    if (damage == 4) n = ops.word();
    std::string s;
    put16(s, n);
    put16(s, key ? 1 : 0);
    const uint32_t pitch = (w + 31) / 32;
    uint32_t coded = w / 2 * (h / 2);
    if (!key) {
        std::string map(pitch * (h / 4), '\0');
        uint32_t marked = 0;
        for (uint32_t band = 0; band < h / 4; ++band)
            for (uint32_t column = 0; column < w / 4; ++column)
                if (ops.byte() & 1) map[band * pitch + column / 8] |= static_cast<char>(1 << (column & 7)), ++marked;
        coded = 4 * marked;
        put32(s, damage == 5 ? coded + 1 + ops.byte() % 8 : coded);
        s += map;
    }
    const uint32_t entries = n >= 1 && n <= 512 ? n : 1;
    for (uint32_t i = 0; i < 12 * entries; ++i) s += static_cast<char>(ops.byte());
    std::string indices;
    std::string plane(n > 256 ? (key ? w / 2 * h / 16 : (coded + 7) / 8) : 0, '\0');
    for (uint32_t i = 0; i < coded; ++i) {
        uint32_t index = (ops.byte() | ops.byte() << 8) % entries;
        if (damage == 6 && i == coded / 2) index = entries + ops.byte();
        indices += static_cast<char>(index);
        if (!plane.empty() && (index & 0x100)) plane[i / 8] |= static_cast<char>(1 << (i & 7));
    }
    s += plane + indices;
    if (damage == 7) s.resize(ops.byte() * s.size() / 256);
    return s;
}

// The chunk the player would hand over for a frame: packed by the title or stored, perhaps
// behind the prefix, perhaps with a byte flipped.
std::string packed_chunk(const std::string& frame, uint32_t op, Ops& ops) {
    std::string block;
    if ((op & 2) != 0 && frame.size() + 64 <= kScratchBytes) {
        std::memcpy(guest_memory_base + kScratchIn, frame.data(), frame.size());
        const GuestVa length = kScratchOut + kScratchBytes - 4;
        uint32_t ignored = 0;
        guest_call(gva::Lzrw1aCompress, {kScratchIn, static_cast<uint32_t>(frame.size()), kScratchOut, length}, 0,
                   &ignored);
        FUZZ_CHECK(load32(length) <= frame.size() + 4);
        block.assign(reinterpret_cast<const char*>(guest_memory_base + kScratchOut), load32(length));
    } else {
        block = std::string("\1\0\0\0", 4) + frame;
    }
    if ((op & 8) != 0 && !block.empty()) block[ops.word() % block.size()] ^= static_cast<char>(1 + ops.byte() % 255);
    if ((op & 4) == 0) return block;
    std::string prefixed;
    put32(prefixed, static_cast<uint32_t>(block.size()) + ((op & 16) != 0 ? ops.byte() : 0));
    put32(prefixed, 0);
    return prefixed + block;
}

void output_format(uint32_t form, uint32_t w, uint32_t h) {
    struct Form {
        uint32_t compression, bits;
        bool top_down;
    } const forms[] = {{kBiRgb, 24, true},   {kBiRgb, 24, false}, {kBiBitfields, 16, true},
                       {kBiRgb, 16, false},  {kUyvy, 16, true},   {kYuy2, 16, true},
                       {kBiBitfields, 24, true}, {kBiRgb, 32, true}};
    const Form& f = forms[form & 7];
    std::memset(guest_memory_base + kOut, 0, 56);
    store32(kOut + kBmpSize, 40);
    store32(kOut + kBmpWidth, w);
    store32(kOut + kBmpHeight, f.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
    store16(kOut + kBmpBitCount, static_cast<uint16_t>(f.bits));
    store32(kOut + kBmpCompression, f.compression);
    store32(kOut + kBmpRedMask, 0xF800);
    store32(kOut + kBmpGreenMask, 0x07E0);
    store32(kOut + kBmpBlueMask, 0x001F);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (set_up(), true);
    (void)ready;
    if (size < 4) return 0;
    const uint32_t w = 4 * (1 + (data[1] & 15)), h = 4 * (1 + (data[2] & 15));
    cpu.x87_control = (data[3] & 1) != 0 ? 0x007F : 0x027F;
    guarded_heap::g_live.clear();
    store32(kBaseCount, 0);
    store32(kDerivedCount, 0);

    std::memset(guest_memory_base + kIn, 0, 56);
    store32(kIn + kBmpSize, 40);
    store32(kIn + kBmpWidth, w);
    store32(kIn + kBmpHeight, h);
    store16(kIn + kBmpBitCount, 24);
    store32(kIn + kBmpCompression, kMvdv);
    output_format(data[0] & 7, w, h);
    g_dest_bytes = w * h * (load16(kOut + kBmpBitCount) == 16 ? 2 : 4);
    FUZZ_CHECK(g_dest_bytes <= kDestRoom);
    g_dest = kDestEnd - g_dest_bytes;
    std::memset(guest_memory_base + g_dest - kCanaryBytes, 0xA5, kCanaryBytes + g_dest_bytes);

    // What copies and fills may touch besides the heap: the compressor's buffers, the clamp
    // table, dest, and (added for each) the chunk.
    guarded_heap::g_buffers = {{kScratchIn, kScratchBytes},
                               {kScratchOut, kScratchBytes},
                               {kClampZeros, kClampFull + 256 - kClampZeros},
                               {g_dest, g_dest_bytes}};
    this_call(gva::MvdvCodecConstruct, {});
    FUZZ_CHECK(this_call(gva::MvdvDecompressBegin, {kIn, kOut}) == kIcOk);
    Ops ops{data + 4, data + size};
    for (uint32_t i = 0; i < kMaxChunks && !ops.empty(); ++i) {
        const uint32_t op = ops.byte();
        std::string chunk;
        if ((data[0] & 8) != 0) {
            const uint32_t n = ops.word() % 2048;
            for (uint32_t k = 0; k < n && !ops.empty(); ++k) chunk += static_cast<char>(ops.byte());
        } else {
            chunk = packed_chunk(generated_frame(ops, w, h, op), op, ops);
        }
        if (chunk.size() > kChunkRoom) continue;
        g_chunk_bytes = static_cast<uint32_t>(chunk.size());
        g_chunk = kChunkEnd - kSlack - g_chunk_bytes;
        std::memcpy(guest_memory_base + g_chunk, chunk.data(), chunk.size());
        guarded_heap::g_buffers.resize(4);
        guarded_heap::g_buffers.push_back({g_chunk, g_chunk_bytes});
        store32(kIn + kBmpSizeImage, g_chunk_bytes);
        const uint32_t result = this_call(gva::MvdvDecompressFrame, {0, kIn, g_chunk, kOut, g_dest});
        FUZZ_CHECK(result == kIcOk || result == kIcUnsupported);
        for (uint32_t k = 0; k < kCanaryBytes; ++k) FUZZ_CHECK(load8(g_dest - kCanaryBytes + k) == 0xA5);
    }
    FUZZ_CHECK(this_call(gva::MvdvDecompressEnd, {}) == kIcOk);
    this_call(gva::MvdvCodecDestruct, {});
    FUZZ_CHECK(guarded_heap::g_live.empty());
    FUZZ_CHECK(load32(kBaseCount) == 0 && load32(kDerivedCount) == 0);
    return 0;
}
