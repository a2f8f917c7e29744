// The ANI3 blob's two byte readers and its parser: the whole blob copied into a bank record, an
// entry table and a name list (each block holding its names), and one track block with every
// track table, key area and extra area of the bank, sized by a first pass over the blob.
#include <cstdint>
#include <tuple>

#include "host/core/translated.h"
#include "title/animation/anim_bank_bound.h"
#include "title/animation/anim_frame.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"
#include "title/console/crt/crt_names.h"

// Routines of families above this one.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleRealloc, 0x073DD0)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace anim;
using guest::anim_frame::leave;
using guest::anim_frame::leave_with;

namespace anim {
namespace {
// The bound the loader opened, if any. Banks load on the title's main thread only.
struct BlobBound {
    GuestVa blob = 0;
    uint32_t bytes = 0;
    bool open = false;
} g_bound;
}  // namespace

void blob_bound_open(GuestVa blob, uint32_t bytes) { g_bound = {blob, bytes, true}; }
void blob_bound_close() { g_bound = {}; }
}  // namespace anim

namespace guest {
namespace {
constexpr uint32_t kBlockKind = 4;
constexpr uint32_t kParamCount = kRotPosParamBytes / 4;

// Where the blob ends for the parse of the blob at `blob`.
struct BlobEnd {
    uint64_t end;
    explicit BlobEnd(GuestVa blob)
        : end(g_bound.open && g_bound.blob == blob ? uint64_t{blob} + g_bound.bytes : uint64_t{1} << 32) {}
    // Whether n bytes (n may be any 64-bit count) can be read at p.
    bool fits(GuestVa p, uint64_t n) const { return uint64_t{p} <= end && n <= end - p; }
    uint64_t left(GuestVa p) const { return uint64_t{p} <= end ? end - p : 0; }
};

// The key bytes of a track of key type kt (1..6) in an animation of f frames, in 64 bits; -1
// for compressed tracks whose key step divides by 0 or gives no full key (the evaluation reads
// one). K full keys and R step records.
int64_t key_bytes(uint32_t kt, int32_t f, int32_t step) {
    if (kt <= 2) return int64_t{12} * f;
    if (kt == 3) return int64_t{24} * f;
    if (step == 0) return -1;
    const int64_t k = (f - 1) / step + 1, r = int64_t{f} - k;
    if (k < 1) return -1;
    if (kt == 4) return 16 * k + 4 * r;
    if (kt == 5) return 28 * k + 16 * r;
    return 32 * k + 8 * r;
}
}  // namespace
}  // namespace guest

// ReadU32Cursor(p): the u32 of the four bytes at p, lowest first; any alignment.
GUEST_FUNCTION(ReadU32Cursor, 0x011046) {
    frame_enter();
    const GuestVa p = arg32(0);
    cpu.eax = load8(p) | uint32_t{load8(p + 1)} << 8 | uint32_t{load8(p + 2)} << 16 | uint32_t{load8(p + 3)} << 24;
    leave();
}

// ReadF32Cursor(p): the f32 of the four bytes at p, lowest first, on the x87 stack.
GUEST_FUNCTION(ReadF32Cursor, 0x01109D) {
    frame_enter(4);
    const GuestVa word = cpu.ebp - 4;
    for (uint32_t i = 0; i < 4; ++i) store8(word + i, load8(arg32(0) + i));
    fld_f32(word);
    leave();
}

// AnimBankParse(blob): the bank of an ANI3 blob; nothing of it points into the blob. A blob
// that is not ANI3, or whose counts and lengths do not fit it (see anim_bank_bound.h), gives an
// empty bank. 0 when the heap refuses a block (nothing is kept then).
GUEST_FUNCTION(AnimBankParse, 0x0115D3) {
    constexpr GuestVa self = gva::AnimBankParse;
    frame_enter(4 + 4 * guest::kParamCount);
    const GuestVa version = cpu.ebp - 4, params = version - 4 * guest::kParamCount;
    const GuestVa blob = arg32(0);
    const guest::BlobEnd in(blob);
    auto alloc = [&](uint32_t bytes) {
        return call_cdecl(*this, gva::TitleAlloc, self, {0, bytes, guest::kBlockKind, 0, 0, 0});
    };
    auto free_block = [&](GuestVa block) {
        if (block != 0) call_cdecl(*this, gva::TitleFree, self, {block});
    };
    auto read_u32 = [&](GuestVa at) { return call_cdecl(*this, gva::ReadU32Cursor, self, {at}); };
    auto copy = [&](GuestVa to, GuestVa from, uint32_t n) { call_cdecl(*this, gva::CrtMemcpy, self, {to, from, n}); };

    const GuestVa bank = alloc(kBankBytes);
    if (bank == 0) return leave_with(0);
    store32(bank + kBankCount, 0);
    store32(bank + kBankNameCount, 0);
    store32(bank + kBankNames, 0);
    store32(bank + kBankEntries, 0);
    // A blob that does not fit gives the bank of a wrong magic; a refused block gives nothing.
    auto empty_bank = [&] {
        free_block(load32(bank + kBankNames));
        free_block(load32(bank + kBankEntries));
        store32(bank + kBankCount, 0);
        store32(bank + kBankNameCount, 0);
        store32(bank + kBankNames, 0);
        store32(bank + kBankEntries, 0);
        leave_with(bank);
    };
    auto no_bank = [&] {
        free_block(load32(bank + kBankNames));
        free_block(load32(bank + kBankEntries));
        free_block(bank);
        leave_with(0);
    };

    GuestVa c = blob;
    if (!in.fits(c, 4) || read_u32(c) != kAni3Magic) return empty_bank();
    c += 4;
    if (!in.fits(c, 4)) return empty_bank();
    call_cdecl(*this, gva::ReadF32Cursor, self, {c});
    fstp_f32(version);
    c += 4;
    fld_f32(version);
    const bool keyed = fcomp(KD(kKeyStepVersion)) == kAbove;
    if (keyed) {
        if (!in.fits(c, 4)) return empty_bank();
        store32(bank + kBankKeyStep, read_u32(c));
        c += 4;
    } else {
        store32(bank + kBankKeyStep, 0xFFFFFFFFu);
    }

    // The entry table and the name list: `count` slots of slot_bytes, the first word of each
    // pointing at its name, the names packed after the slots. False when the names do not fit
    // the blob (the table is in the bank's field then); c moves past the names.
    enum class Table { Fits, Bad, Refused };
    auto name_table = [&](uint32_t count_field, uint32_t table_field, uint32_t slot_bytes) {
        if (!in.fits(c, 4)) return Table::Bad;
        const uint32_t count = read_u32(c);
        c += 4;
        store32(bank + count_field, count);
        // Every name takes one byte at least.
        if (static_cast<int32_t>(count) < 0 || count > in.left(c) || uint64_t{slot_bytes} * count > UINT32_MAX)
            return Table::Bad;
        const GuestVa first = alloc(slot_bytes * count);
        if (first == 0) return Table::Refused;
        store32(bank + table_field, first);
        uint32_t names = 0;
        GuestVa q = c;
        for (uint32_t i = 0; i < count; ++i) {
            if (!in.fits(q, 1) || !in.fits(q + 1, load8(q))) return Table::Bad;
            names += load8(q) + 1;
            q += 1 + load8(q);
        }
        if (uint64_t{slot_bytes} * count + names > UINT32_MAX) return Table::Bad;
        const GuestVa table = call_cdecl(*this, gva::TitleRealloc, self,
                                                {first, 0, slot_bytes * count + names, guest::kBlockKind, 0, 0, 0});
        if (table == 0) return Table::Refused;
        store32(bank + table_field, table);
        GuestVa place = table + slot_bytes * count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = load8(c);
            c += 1;
            store32(table + slot_bytes * i, place);
            copy(place, c, length);
            store8(place + length, 0);
            place += length + 1;
            c += length;
        }
        return Table::Fits;
    };
    for (const auto& [count_field, table_field, slot_bytes] :
         {std::tuple{kBankCount, kBankEntries, kEntryBytes}, std::tuple{kBankNameCount, kBankNames, 4u}}) {
        const Table t = name_table(count_field, table_field, slot_bytes);
        if (t == Table::Refused) return no_bank();
        if (t == Table::Bad) return empty_bank();
    }
    const uint32_t n_anims = load32(bank + kBankCount);
    const GuestVa entries = load32(bank + kBankEntries);
    const int32_t step = load_s32(bank + kBankKeyStep);

    // Sizing pass.
    uint32_t total = 0;
    uint64_t wide_total = 0;
    GuestVa q = c;
    for (uint32_t i = 0; i < n_anims; ++i) {
        const GuestVa e = entries + kEntryBytes * i;
        if (!in.fits(q, 8)) return empty_bank();
        store32(e + kEntryFrames, read_u32(q));
        q += 4;
        store32(e + kEntryTrackCount, read_u32(q));
        q += 4;
        const int32_t frames = load_s32(e + kEntryFrames), tracks = load_s32(e + kEntryTrackCount);
        // A track takes five bytes at least.
        if (frames < 0 || tracks < 0 || uint64_t(tracks) > in.left(q) / 5) return empty_bank();
        total += kTrackBytes * tracks;
        wide_total += uint64_t{kTrackBytes} * uint32_t(tracks);
        for (int32_t j = 0; j < tracks; ++j) {
            if (!in.fits(q, 5)) return empty_bank();
            q += 4;
            const uint32_t type = load8(q), kt = type & kTypeKeyMask;
            q += 1;
            if (keyed && kt > 3) {
                const uint32_t skip = kt == kRotPosStepType ? kRotPosParamBytes : kStepParamBytes;
                if (!in.fits(q, skip)) return empty_bank();
                q += skip;
            }
            if (kt >= 1 && kt <= 6) {
                if (!keyed && kt >= kFirstStepType) return empty_bank();
                const int64_t n = guest::key_bytes(kt, frames, step);
                if (n < 0 || !in.fits(q, uint64_t(n))) return empty_bank();
                q += static_cast<uint32_t>(n);
                total += static_cast<uint32_t>(n);
                wide_total += uint64_t(n);
                if (kt >= kFirstStepType) {
                    total += kRotPosParamBytes;
                    wide_total += kRotPosParamBytes;
                }
            }
            if (type & kTypeExtraBit) {
                if (!in.fits(q, 4)) return empty_bank();
                const int32_t extra = static_cast<int32_t>(read_u32(q));
                q += 4;
                // A length of 0 or below marks a track without an extra block.
                if (extra > 0) {
                    if (!in.fits(q, uint32_t(extra))) return empty_bank();
                    total += extra + 4;
                    wide_total += uint64_t(extra) + 4;
                    q += extra;
                }
            }
        }
        if (wide_total > UINT32_MAX) return empty_bank();
    }

    GuestVa place = 0;
    if (static_cast<int32_t>(n_anims) > 0) {
        place = alloc(total);
        if (place == 0) return no_bank();
    }

    // Copy pass, over what the sizing pass has found to fit.
    for (uint32_t i = 0; i < n_anims; ++i) {
        const GuestVa e = entries + kEntryBytes * i;
        store32(e + kEntryFrames, read_u32(c));
        c += 4;
        store32(e + kEntryTrackCount, read_u32(c));
        c += 4;
        store32(e + kEntryTracks, place);
        place += kTrackBytes * load32(e + kEntryTrackCount);
        const int32_t frames = load_s32(e + kEntryFrames);
        for (uint32_t j = 0; static_cast<int32_t>(j) < load_s32(e + kEntryTrackCount); ++j) {
            const GuestVa t = load32(e + kEntryTracks) + kTrackBytes * j;
            store32(t + kTrackPart, read_u32(c));
            c += 4;
            const int32_t type = load_s8(c);
            c += 1;
            const uint32_t kt = static_cast<uint32_t>(type) & kTypeKeyMask;
            if (keyed && kt > 3) {
                const uint32_t count = kt == kRotPosStepType ? kParamCount : kStepParamBytes / 4;
                for (uint32_t k = 0; k < count; ++k) {
                    call_cdecl(*this, gva::ReadF32Cursor, self, {c});
                    fstp_f32(params + 4 * k);
                    c += 4;
                }
            }
            store32(t + kTrackType, kt);
            if (kt >= 1 && kt <= 6) {
                const uint32_t n = static_cast<uint32_t>(guest::key_bytes(kt, frames, step));
                const uint32_t head = kt == kRotPosStepType ? kRotPosParamBytes : kt >= kFirstStepType ? kStepParamBytes : 0;
                store32(t + kTrackKeys, place);
                if (head != 0) copy(place, params, head);
                copy(place + head, c, n);
                c += n;
                place += head + n;
            } else {
                store32(t + kTrackKeys, 0);
            }
            uint32_t extra = 0;
            if (type & kTypeExtraBit) {
                extra = read_u32(c);
                c += 4;
            }
            if (static_cast<int32_t>(extra) > 0) {
                store32(t + kTrackExtra, place);
                copy(place, c, extra);
                store32(place + 4 * (extra / 4), 0xFFFFFFFFu);
                store32(t + kTrackNoExtra, 0);
                c += extra;
                place += extra + 4;
            } else {
                store32(t + kTrackExtra, 0);
                store32(t + kTrackNoExtra, 0xFFFFFFFFu);
            }
        }
    }
    leave_with(bank);
}
