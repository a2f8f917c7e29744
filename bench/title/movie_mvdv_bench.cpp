// One movie picture of 640 x 480 decoded by the title's 'MVDV' codec into 32-bit top-down
// output (LZRW1-A unpacked into the work buffer, the codebook converted to B, G, R, every block
// painted), as a key frame of 400 codebook entries (the high-bit plane in use) and as a typical
// delta frame (a third of the macroblocks marked, 200 entries), against plain C++ doing the same
// work on host memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// Guest memory layout: bitmap headers at kIn and kOut, the two packed chunks 2 MB apart, then the
// picture. At four bytes a pixel the picture takes 1,228,800 bytes and ends at 0x0152C000, below
// the 4 MB scratch area that set_up_guest uses just under kHeap. Allocations grow upward from
// kHeap.
constexpr GuestVa kStackTop = 0x00300000, kCodec = 0x00400000, kIn = 0x00400100, kOut = 0x00400200,
                  kKeyChunk = 0x01000000, kDeltaChunk = 0x01200000, kDest = 0x01400000, kHeap = 0x02000000;
constexpr uint32_t kWidth = 640, kHeight = 480;
// Paired by position with kConstantAt below, thirteen entries each; an entry added or moved in one
// must be added or moved in the other.
constexpr float kConstants[] = {0.081312f, 0.418688f, 0.331264f, -0.168736f, 0.114f, 0.587f, 0.299f,
                                1.772f,    0.714136f, 0.344136f, 1.402f,     128.0f, 0.5f};
constexpr GuestVa kConstantAt[] = {kVFromB, kVFromG, kUFromG, kUFromR, kYFromB, kYFromG,      kYFromR,
                                   kBFromU, kGFromV, kGFromU, kRFromV, kChromaOffset, kHalfWeight};

// A fixed seed, so the frames come out the same in each run. It must not be zero: this
// shift-and-xor generator would then return zero for ever.
uint32_t g_rng = 0x9E3779B9;
uint32_t next_random() { return g_rng ^= g_rng << 13, g_rng ^= g_rng >> 17, g_rng ^= g_rng << 5; }

// Low byte first: 400 (0x190) becomes 0x90, 0x01. Higher bits are dropped, so a 32-bit value takes
// two calls.
void put16(std::string& s, uint32_t v) { s += static_cast<char>(v), s += static_cast<char>(v >> 8); }

// An unpacked frame: a smooth index pattern with some noise, as a movie's codebook picture.
std::string frame(bool key, uint32_t n, std::vector<uint8_t>* map_out) {
    // The macroblock map has one bit for each 4x4 block, so a byte spans 32 pixels: 20 bytes a
    // band and 120 bands, 2400 bytes in all.
    const uint32_t pitch = (kWidth + 31) / 32, bands = kHeight / 4;
    std::string s;
    // Order of an unpacked frame: entry count, key flag, for a delta frame the index count and the
    // map, then the codebook, the high-bit plane if there is one, and the low index bytes.
    // BM_MvdvFrameHost finds its pointers by the same order.
    put16(s, n);
    put16(s, key ? 1 : 0);
    std::vector<uint8_t> map(pitch * bands, 0);
    // A key frame has one index for each 2x2 block: 320 * 240 = 76800.
    uint32_t coded = kWidth / 2 * (kHeight / 2);
    if (!key) {
        coded = 0;
        // A marked macroblock adds four indices, one for each of its 2x2 blocks. Column 10, for
        // instance, is bit 2 of byte 1 in its band.
        for (uint32_t b = 0; b < bands; ++b)
            for (uint32_t c = 0; c < kWidth / 4; ++c)
                if (next_random() % 3 == 0) map[b * pitch + c / 8] |= static_cast<uint8_t>(1 << (c & 7)), coded += 4;
        put16(s, coded), put16(s, coded >> 16);
        s.append(map.begin(), map.end());
        *map_out = map;
    }
    // Twelve bytes an entry: four pixels of three components each.
    for (uint32_t i = 0; i < 12 * n; ++i) s += static_cast<char>(next_random());
    std::vector<uint32_t> indices(coded);
    // Indices come in runs of seven, which gives the compressor repeats to find, and about one in
    // eight is disturbed by a random value. The modulo keeps each below n, inside the codebook.
    for (uint32_t i = 0; i < coded; ++i) indices[i] = ((i / 7) * 13 + (next_random() % 8 == 0 ? next_random() : 0)) % n;
    // An index above 255 does not fit its byte, so bit 8 goes into a plane of one bit an index.
    // Index 300 is stored as plane bit 1 and byte 44. The key plane is 9600 bytes, which is 76800
    // / 8.
    if (n > 256) {
        std::string plane(key ? kWidth / 2 * kHeight / 16 : (coded + 7) / 8, '\0');
        for (uint32_t i = 0; i < coded; ++i)
            if (indices[i] & 0x100) plane[i / 8] |= static_cast<char>(1 << (i & 7));
        s += plane;
    }
    for (uint32_t index : indices) s += static_cast<char>(index);
    return s;
}

// A bump allocator: returns the current address in eax and advances by the size rounded up to 16,
// so a request for 20 bytes takes 32. Nothing is reused, which is why the matching delete only
// returns.
void fake_new() {
    static GuestVa next = kHeap;
    cpu.eax = next;
    next += (stack_arg32(0) + 15) & ~15u;
    ret();
}
void fake_delete() { ret(); }
constexpr BenchSlot kStandIns[] = {{gva::CrtOperatorNew, fake_new}, {gva::CrtOperatorDelete, fake_delete}};

// Calls a codec method: arguments pushed last to first, then a return address, with the object in
// ecx. Unlike the compressor call in set_up_guest, no pop_args may follow.
void this_call(GuestVa routine, std::initializer_list<uint32_t> args) {
    for (auto it = std::rbegin(args); it != std::rend(args); ++it) push32(*it);
    push32(0x00DEAD00);
    cpu.ecx = kCodec;
    dispatch_lookup(routine)();  // the callee pops its arguments
}

struct Chunks {
    std::string key, delta;  // packed by the title's compressor
    std::string key_frame, delta_frame;
    std::vector<uint8_t> delta_map;
};

// (Under kStandIns.)
const Chunks& set_up_guest() {
    static const Chunks chunks = [] {
        bench_guest_window();
        cpu.esp = kStackTop;
        for (size_t i = 0; i < std::size(kConstants); ++i) storef32(kConstantAt[i], kConstants[i]);
        store32(kClampPointer, kClampIdentity);
        this_call(gva::MvdvCodecConstruct, {});
        store32(kIn + kBmpSize, 40), store32(kIn + kBmpWidth, kWidth), store32(kIn + kBmpHeight, kHeight);
        store16(kIn + kBmpBitCount, 24), store32(kIn + kBmpCompression, kMvdv);
        store32(kOut + kBmpSize, 40), store32(kOut + kBmpWidth, kWidth);
        // A negative height marks a top-down bitmap: -480 is stored as 0xFFFFFE20.
        store32(kOut + kBmpHeight, static_cast<uint32_t>(-static_cast<int32_t>(kHeight)));
        store16(kOut + kBmpBitCount, 24), store32(kOut + kBmpCompression, kBiRgb);
        this_call(gva::MvdvDecompressBegin, {kIn, kOut});
        Chunks c;
        c.key_frame = frame(true, 400, nullptr);
        c.delta_frame = frame(false, 200, &c.delta_map);
        // For each frame, the plain bytes go to the scratch area, the title's compressor packs
        // them to the chunk address, and the packed length is read back from the word just below
        // kHeap.
        for (auto [bytes, at, packed] : {std::tuple{&c.key_frame, kKeyChunk, &c.key},
                                         std::tuple{&c.delta_frame, kDeltaChunk, &c.delta}}) {
            std::memcpy(guest_memory_base + kHeap - 0x400000, bytes->data(), bytes->size());
            push32(kHeap - 4), push32(at), push32(static_cast<uint32_t>(bytes->size())), push32(kHeap - 0x400000);
            push32(0x00DEAD00);
            dispatch_lookup(gva::Lzrw1aCompress)();
            // The compressor leaves its four argument words on the stack for the caller to remove.
            pop_args(16);
            packed->assign(reinterpret_cast<const char*>(guest_memory_base + at), load32(kHeap - 4));
        }
        return c;
    }();
    cpu.esp = kStackTop;
    cpu.x87_control = 0x037F;  // the control word at reset, whatever ran before
    return chunks;
}

void BM_MvdvFrameGuest(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);
    const Chunks& c = set_up_guest();
    const bool key = state.range(0) != 0;
    const GuestVa chunk = key ? kKeyChunk : kDeltaChunk;
    const uint32_t bytes = static_cast<uint32_t>((key ? c.key : c.delta).size());
    for (auto _ : state) {
        // Both kinds of frame share the header at kIn, so the size of the chunk being decoded has
        // to be stored there.
        store32(kIn + kBmpSizeImage, bytes);
        this_call(gva::MvdvDecompressFrame, {0, kIn, chunk, kOut, kDest});
    }
    state.SetLabel(key ? "key frame" : "delta frame");
}
BENCHMARK(BM_MvdvFrameGuest)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same decode in plain C++: LZRW1-A, the codebook converted with the same float formulas,
// the blocks painted top-down.
uint32_t lzrw1a_unpack(const uint8_t* src, uint32_t len, uint8_t* dst) {
    // A first byte of 1 marks data stored without packing: the payload after the 4-byte header is
    // copied as it is.
    if (src[0] == 1) return std::memcpy(dst, src + 4, len - 4), len - 4;
    const uint8_t *p = src + 4, *end = src + len;
    uint8_t* out = dst;
    uint32_t control = 1;
    while (p < end) {
        // Sixteen flag bits are loaded with a marker bit above them. After sixteen shifts only the
        // marker is left, control equals 1, and the next pair is read; the starting value 1 forces
        // the first load.
        if (control == 1) control = 0x10000 | p[0] | p[1] << 8, p += 2;
        if (control & 1) {
            // A copy item packs a 12-bit distance and a length of 3 to 18 into two bytes: 0x21
            // 0x05 means 4 bytes from 517 back.
            const uint32_t offset = (p[0] & 0xF0) << 4 | p[1], n = (p[0] & 0x0F) + 3;
            p += 2;
            // Must go byte by byte: when the distance is shorter than the length, the copy reads
            // bytes it has just written, so distance 1 repeats the last byte. memcpy would not
            // allow that overlap.
            for (uint32_t i = 0; i < n; ++i, ++out) *out = out[-static_cast<int32_t>(offset)];
        } else {
            *out++ = *p++;
        }
        control >>= 1;
    }
    return static_cast<uint32_t>(out - dst);
}

// Adding 0.5 and truncating rounds positive values to nearest; the clamp then holds the integer in
// 0 to 255, so 254.6 gives 255 and -20 gives 0.
uint8_t clamp_round(float x) { return static_cast<uint8_t>(std::clamp(static_cast<int>(x + 0.5f), 0, 255)); }

void BM_MvdvFrameHost(benchmark::State& state) {
    const BenchStandIn stand_ins(kStandIns);  // for the set-up's guest calls
    const Chunks& c = set_up_guest();
    const bool key = state.range(0) != 0;
    const std::string& packed = key ? c.key : c.delta;
    // An unpacked key frame takes 4 + 4800 + 9600 + 76800 = 91204 bytes, well within the work
    // buffer. The picture outlives each pass, so blocks a delta frame skips keep their contents.
    std::vector<uint8_t> work(200000), dest(kWidth * kHeight * 4);
    const uint32_t pitch = (kWidth + 31) / 32;
    for (auto _ : state) {
        // Has to be repeated in each pass, not only for timing: the loop below converts the
        // codebook in place, and a second conversion would start from colours instead of Y, U, V.
        lzrw1a_unpack(reinterpret_cast<const uint8_t*>(packed.data()), static_cast<uint32_t>(packed.size()), work.data());
        const uint32_t n = work[0] | work[1] << 8;
        uint8_t* map = work.data() + 8;
        uint8_t* codebook = key ? work.data() + 4 : map + pitch * (kHeight / 4);
        const uint32_t coded = key ? kWidth / 2 * (kHeight / 2) : work[4] | work[5] << 8 | work[6] << 16 | work[7] << 24;
        for (uint32_t t = 0; t < 4 * n; ++t) {
            uint8_t* p = codebook + 3 * t;
            // All three components are read before any is written, because the blue, green, red
            // result replaces them in the same bytes. Y 100, U 128, V 228 becomes B 100, G 29, R
            // 240.
            const float y = p[0], du = p[1] - 128.0f, dv = p[2] - 128.0f;
            p[2] = clamp_round(y + dv * 1.402f);
            p[1] = clamp_round(y - du * 0.344136f - dv * 0.714136f);
            p[0] = clamp_round(y + du * 1.772f);
        }
        const uint8_t* plane = n > 256 ? codebook + 12 * n : nullptr;
        // The low index bytes start after the codebook and, when present, the plane, whose length
        // is computed as in frame().
        const uint8_t* index = codebook + 12 * n + (plane ? (key ? kWidth / 2 * kHeight / 16 : (coded + 7) / 8) : 0);
        uint32_t i = 0;
        for (uint32_t y = 0; y < kHeight; y += 2) {
            // Rows are filled from the end of the buffer: y = 0 writes row 479 and, through the
            // second pass of k, row 478.
            uint8_t* row = dest.data() + (kHeight - 1 - y) * kWidth * 4;
            for (uint32_t x = 0; x < kWidth; x += 2) {
                // An unmarked macroblock consumes no index, so neither index nor i may advance
                // here; they must stay in step for the plane lookup. At x = 40, y = 6 the test
                // reads byte 21, bit 2.
                if (!key && !(map[(y / 4) * pitch + x / 32] >> ((x / 4) & 7) & 1)) continue;
                const uint32_t e = *index++ | (plane ? (plane[i / 8] >> (i & 7) & 1) << 8 : 0);
                ++i;
                // An entry holds two rows of two pixels, six bytes a row, which is why s moves on
                // by 6 between the output rows.
                const uint8_t* s = codebook + 12 * e;
                for (int k = 0; k < 2; ++k) {
                    uint8_t* d = k == 0 ? row + 4 * x : row - kWidth * 4 + 4 * x;
                    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255, d[4] = s[3], d[5] = s[4], d[6] = s[5], d[7] = 255;
                    s += 6;
                }
            }
        }
        // Together with the clobber, keeps the compiler from dropping the picture's stores, which
        // nothing else reads.
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(key ? "key frame" : "delta frame");
}
// The argument picks the frame as in the guest benchmark: 1 for key, 0 for delta.
BENCHMARK(BM_MvdvFrameHost)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCH_MAIN();
