// The header of a movie file: the stream formats taken out of its first 4,096 bytes into the
// player. The video stream's list comes first, right after the main header chunk; a second
// stream list of sound is optional. Only the fourccs the player relies on are compared, and
// every offset the file gives is checked against the 4,096 bytes before it is read, so a header
// that would reach past them is refused.
#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
struct Field {
    uint32_t offset, width;
};
// A stream header ('strh', 52 bytes copied) and a video format (BITMAPINFOHEADER and the
// 12 bytes after it) are copied with the same widths; a sound format (WAVEFORMATEX) with its
// own.
constexpr Field kStreamFields[] = {{0, 4},  {4, 4},  {8, 4},  {12, 4}, {16, 2}, {18, 2}, {20, 4},
                                   {24, 4}, {28, 4}, {32, 4}, {36, 4}, {40, 4}, {44, 4}, {48, 4}};
constexpr uint32_t kStreamBytes = 52;
constexpr Field kWaveFields[] = {{0, 2}, {2, 2}, {4, 4}, {8, 4}, {12, 2}, {14, 2}, {16, 2}};
constexpr uint32_t kWaveBytes = 18;
// Where the lists are found: the main header chunk's size at 28 (its data from 32), a stream
// list's size at +4, its 'strh' size at +16 and data at +20; the sound 'strh' is taken to be
// 56 bytes, its 'strf' at +76 with data from +84.
constexpr uint32_t kMainHeaderSize = 28, kMainHeaderEnd = 32, kListSize = 4, kListBody = 8, kStrhSize = 16,
                   kStrhData = 20, kChunkBody = 8, kSoundStrf = 76, kSoundFormat = 84;
}  // namespace

// ReadAviHeader(header), this = the player: 1 with the formats copied, 0 at the first check
// that fails. The has-sound byte is 1 once a sound list was found.
GUEST_FUNCTION(ReadAviHeader, 0x085591) {
    constexpr GuestVa self = gva::ReadAviHeader;
    const GuestVa player = cpu.ecx, header = stack_arg32(0);
    // Offsets are 64-bit: sizes from the file cannot wrap them back into the buffer.
    auto holds = [](uint64_t offset, uint32_t n) { return offset + n <= kAviHeaderBytes; };
    auto u32 = [&](uint64_t offset) {
        return call_cdecl(*this, gva::ReadU32LE, self, {header + static_cast<uint32_t>(offset)});
    };
    auto is = [&](uint64_t offset, uint32_t code) { return holds(offset, 4) && u32(offset) == code; };
    auto copy = [&](GuestVa dst, uint64_t offset, const auto& fields) {
        for (const Field& f : fields) {
            const GuestVa at = header + static_cast<uint32_t>(offset) + f.offset;
            if (f.width == 4)
                store32(dst + f.offset, call_cdecl(*this, gva::ReadU32LE, self, {at}));
            else
                store16(dst + f.offset, static_cast<uint16_t>(call_cdecl(*this, gva::ReadU16LE, self, {at})));
        }
    };
    auto answer = [&](uint32_t v) {
        cpu.eax = v;
        ret(4);
    };

    store8(player + kPlayerHasSound, 0);
    if (!is(0, kRiff) || !is(8, kAvi)) return answer(0);
    const uint64_t l1 = kMainHeaderEnd + uint64_t{u32(kMainHeaderSize)};
    if (!is(l1, kList) || !is(l1 + kStrhData, kVids)) return answer(0);
    if (!holds(l1 + kStrhData, kStreamBytes)) return answer(0);
    copy(player + kPlayerVideoHeader, l1 + kStrhData, kStreamFields);
    const uint64_t strf = l1 + kStrhData + u32(l1 + kStrhSize);
    if (!is(strf, kStrf) || !holds(strf + kChunkBody, kStreamBytes)) return answer(0);
    copy(player + kPlayerInputFormat, strf + kChunkBody, kStreamFields);

    const uint64_t l2 = l1 + kListBody + u32(l1 + kListSize);
    if (!holds(l2, 4)) return answer(0);
    if (u32(l2) != kList) return answer(1);
    if (!holds(l2 + kStrhData, 4)) return answer(0);
    if (u32(l2 + kStrhData) != kAuds) return answer(1);
    store8(player + kPlayerHasSound, 1);
    if (!holds(l2 + kStrhData, kStreamBytes)) return answer(0);
    copy(player + kPlayerSoundHeader, l2 + kStrhData, kStreamFields);
    if (!is(l2 + kSoundStrf, kStrf) || !holds(l2 + kSoundFormat, kWaveBytes)) return answer(0);
    copy(player + kPlayerSoundFormat, l2 + kSoundFormat, kWaveFields);
    answer(1);
}
