// The ANI3 parser: the bank, entry table, name list and track block laid out byte for byte from
// a blob of every key type, the key bytes of each type, the extra areas, the versions without a
// key step, any alignment; blobs that do not fit their bound and refused blocks.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/title/animation/anim_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
std::vector<uint8_t> counting(size_t n, uint8_t from = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(from + i);
    return v;
}
std::vector<float> params(size_t n) {
    std::vector<float> v;
    for (size_t i = 0; i < n; ++i) v.push_back(0.5f + static_cast<float>(i));
    return v;
}
void put_word(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The track block the parser builds from w at base, each byte with whether it is written: for
// each animation its track table, then per track its key area (parameters first for key types
// above 3 of a blob with a key step) and its extra area (the bytes, and the word -1 at 4 x (X / 4)).
struct Layout {
    std::vector<uint8_t> bytes;
    std::vector<bool> written;
    void add(const std::vector<uint8_t>& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        written.insert(written.end(), b.size(), true);
    }
    void skip(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        written.insert(written.end(), n, false);
    }
    void word(size_t at, uint32_t v) {
        put_word(bytes, at, v);
        for (int i = 0; i < 4; ++i) written[at + i] = true;
    }
};
Layout track_block(const Ani3Writer& w, GuestVa base) {
    Layout out;
    const bool keyed = w.version > kVersionLimit;
    for (const Ani3Anim& a : w.anims) {
        const size_t table = out.bytes.size();
        out.skip(kTrackBytes * a.tracks.size());
        for (size_t j = 0; j < a.tracks.size(); ++j) {
            const Ani3Track& t = a.tracks[j];
            const uint32_t kt = t.type & 0x7F;
            const size_t row = table + kTrackBytes * j;
            out.word(row + kTrackPart, t.part);
            out.word(row + kTrackType, kt);
            uint32_t keys = 0;
            if (kt >= 1 && kt <= 6) {
                keys = base + static_cast<uint32_t>(out.bytes.size());
                if (keyed && kt > 3) {
                    std::vector<uint8_t> p(4 * t.params.size());
                    std::memcpy(p.data(), t.params.data(), p.size());
                    out.add(p);
                }
                out.add(t.keys);
            }
            out.word(row + kTrackKeys, keys);
            if ((t.type & 0x80) && t.extra_length > 0) {
                const size_t at = out.bytes.size();
                out.word(row + kTrackExtra, base + static_cast<uint32_t>(at));
                out.word(row + kTrackNoExtra, 0);
                out.add(t.extra);
                out.skip(4);
                out.word(at + 4 * (t.extra.size() / 4), 0xFFFFFFFFu);
            } else {
                out.word(row + kTrackExtra, 0);
                out.word(row + kTrackNoExtra, 0xFFFFFFFFu);
            }
        }
    }
    return out;
}

// Two animations of 2 and 3 tracks with every key type, parameters, extra blocks of 8 and 6
// bytes and an empty one, and a name list with an empty name.
Ani3Writer every_kind() {
    Ani3Writer w;
    w.key_step = 1000;
    w.names = {"left", "", "right"};
    const int32_t f = 3;  // K = 1, R = 2
    w.anims.push_back({"walk", f,
                       {with_extra(track(7, 2, counting(12 * f)), counting(8, 200)),
                        track(9, 4, counting(16 + 4 * 2, 50), params(8))}});
    w.anims.push_back({"Run", f,
                       {track(1, 1, counting(12 * f, 90)),
                        with_extra(track(2, 6, counting(32 + 8 * 2, 130), params(14)), counting(6, 10)),
                        with_extra(track(3, 0), {}), track(4, 3, counting(24 * f, 5)),
                        track(5, 5, counting(28 + 16 * 2, 70), params(8)), track(6, 0x7F, {}, params(8))}});
    return w;
}
}  // namespace

TEST_F(AnimTest, TheBankIsLaidOutByteForByte) {
    const Ani3Writer w = every_kind();
    for (uint32_t offset : {0u, 1u, 3u}) {
        SCOPED_TRACE(offset);
        const GuestVa bank = parse(w.bytes(), true, offset);
        ASSERT_NE(bank, 0u);
        EXPECT_EQ(load32(bank + kBankCount), 2u);
        EXPECT_EQ(load32(bank + kBankNameCount), 3u);
        EXPECT_EQ(load32(bank + kBankKeyStep), 1000u);

        const GuestVa entries = load32(bank + kBankEntries);
        EXPECT_EQ(load32(entries + kEntryName), entries + 2 * kEntryBytes);
        EXPECT_EQ(load32(entries + kEntryBytes + kEntryName), entries + 2 * kEntryBytes + 5);
        EXPECT_EQ(text_at(entries + 2 * kEntryBytes), "walk");
        EXPECT_EQ(text_at(entries + 2 * kEntryBytes + 5), "Run");
        EXPECT_EQ(heap->live[entries], 2 * kEntryBytes + 5 + 4);
        const GuestVa names = load32(bank + kBankNames);
        const uint32_t name_at[3] = {12, 17, 18};
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(load32(names + 4 * i), names + name_at[i]);
            EXPECT_EQ(text_at(names + name_at[i]), w.names[i]);
        }
        EXPECT_EQ(heap->live[names], 12u + 5 + 1 + 6);

        const GuestVa tracks = load32(entries + kEntryTracks);
        const Layout want = track_block(w, tracks);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(load32(entries + kEntryBytes * i + kEntryFrames), 3u);
            EXPECT_EQ(load32(entries + kEntryBytes * i + kEntryTrackCount), w.anims[i].tracks.size());
        }
        EXPECT_EQ(load32(entries + kEntryBytes + kEntryTracks), tracks + 2 * kTrackBytes + 36 + 8 + 4 + 32 + 24)
            << "the second table starts right after the first's last area";
        for (size_t i = 0; i < want.bytes.size(); ++i) {
            if (!want.written[i]) continue;
            ASSERT_EQ(load8(tracks + static_cast<GuestVa>(i)), want.bytes[i]) << "byte " << i;
        }
        EXPECT_LE(want.bytes.size(), heap->live[tracks]);
        EXPECT_EQ(live_blocks(), 4u) << "bank, entries, names and tracks";
        call(gva::AnimBankInit);
        heap->live.clear();
    }
}

// The key bytes of each key type for 30 frames: the track's key area, then an extra area of the
// next track right after it.
TEST_F(AnimTest, EachKeyTypeTakesItsKeyBytes) {
    const struct {
        uint8_t type;
        int32_t step;
        uint32_t key_bytes, head;
    } cases[] = {
        {1, 1000, 360, 0},   {2, 1000, 360, 0},  {3, 1000, 720, 0},
        {4, 1000, 132, 32},  // K 1, R 29
        {4, 10, 156, 32},    // K 3, R 27
        {5, 1000, 492, 32},  {6, 1000, 264, 56}, {6, 10, 312, 56},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " step " << c.step);
        Ani3Writer w;
        w.key_step = c.step;
        w.anims.push_back({"a", 30,
                           {track(1, c.type, counting(c.key_bytes), params(c.type == 6 ? 14 : 8)),
                            with_extra(track(2, 0), counting(4, 9))}});
        const GuestVa bank = parse(w.bytes());
        ASSERT_EQ(load32(bank + kBankCount), 1u);
        const GuestVa t = load32(load32(bank + kBankEntries) + kEntryTracks);
        EXPECT_EQ(load32(t + kTrackBytes + kTrackExtra) - load32(t + kTrackKeys), c.head + c.key_bytes);
        EXPECT_EQ(load32(t + kTrackBytes + kTrackKeys), 0u) << "type byte 0x80 has no key data";
        EXPECT_EQ(load32(t + kTrackBytes + kTrackNoExtra), 0u);
        EXPECT_EQ(load32(load32(t + kTrackBytes + kTrackExtra) + 4), 0xFFFFFFFFu);
    }
}

// An extra length of 0 or below marks a track without an extra block: the length word is all it
// takes, the track has no extra area and the next animation follows right after the word.
TEST_F(AnimTest, AnExtraLengthOfZeroOrBelowGivesNoExtraArea) {
    for (const int32_t x : {0, -1, -4, INT32_MIN}) {
        SCOPED_TRACE(x);
        heap->live.clear();
        Ani3Writer w;
        for (uint32_t i = 0; i < 4; ++i)
            w.anims.push_back({"a" + std::to_string(i), 2, {track(10 + i, 2, counting(24, uint8_t(40 * i)))}});
        w.anims[1].tracks[0].type |= 0x80;
        w.anims[1].tracks[0].extra_length = x;
        const GuestVa bank = parse(w.bytes());
        ASSERT_EQ(load32(bank + kBankCount), 4u);
        const GuestVa entries = load32(bank + kBankEntries);
        const GuestVa tracks = load32(entries + kEntryTracks);
        const Layout want = track_block(w, tracks);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(entries + kEntryBytes * i + kEntryTrackCount), 1u);
        const GuestVa t = load32(entries + kEntryBytes + kEntryTracks);
        EXPECT_EQ(load32(t + kTrackType), 2u);
        EXPECT_EQ(load32(t + kTrackExtra), 0u);
        EXPECT_EQ(load32(t + kTrackNoExtra), 0xFFFFFFFFu);
        for (size_t i = 0; i < want.bytes.size(); ++i) {
            if (!want.written[i]) continue;
            ASSERT_EQ(load8(tracks + static_cast<GuestVa>(i)), want.bytes[i]) << "byte " << i;
        }
        EXPECT_EQ(heap->live[tracks], want.bytes.size()) << "no room taken for an extra area";
    }
}

// Without a key step (version at or below the threshold) the animation count follows the
// version, +8 is -1 and no track reads parameters.
TEST_F(AnimTest, ABlobWithoutAKeyStepReadsNoParameters) {
    Ani3Writer w;
    w.version = static_cast<float>(kVersionLimit);
    w.anims.push_back({"a", 2, {with_extra(track(1, 7), counting(4)), track(2, 2, counting(24))}});
    const GuestVa bank = parse(w.bytes());
    ASSERT_EQ(load32(bank + kBankCount), 1u);
    EXPECT_EQ(load32(bank + kBankKeyStep), 0xFFFFFFFFu);
    const GuestVa t = load32(load32(bank + kBankEntries) + kEntryTracks);
    EXPECT_EQ(load32(t + kTrackType), 7u);
    EXPECT_EQ(load32(t + kTrackKeys), 0u);
    EXPECT_EQ(load32(t + kTrackExtra), t + 2 * kTrackBytes);
    EXPECT_EQ(load32(t + kTrackBytes + kTrackKeys), t + 2 * kTrackBytes + 8);
    EXPECT_EQ(load8(load32(t + kTrackBytes + kTrackKeys)), 1u);
}

// A wrong magic gives an empty bank, with nothing but the bank record kept; so do blobs whose
// counts or lengths do not fit them, or that hold what no valid blob holds.
TEST_F(AnimTest, AWrongMagicOrABlobThatDoesNotFitGivesAnEmptyBank) {
    const std::vector<uint8_t> good = every_kind().bytes();
    const size_t counts = 12, first_anim = counts + 4 + 5 + 4 + 4 + 5 + 1 + 6;  // F of "walk"
    auto with_word = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        put_word(b, at, v);
        return b;
    };
    auto one_track = [](float version, int32_t step, uint8_t type, int32_t frames, std::vector<uint8_t> keys) {
        Ani3Writer w;
        w.version = version;
        w.key_step = step;
        w.anims.push_back({"a", frames, {track(1, type, std::move(keys), params(type == 6 ? 14 : 8))}});
        return w.bytes();
    };
    std::vector<uint8_t> wrong_magic = good;
    wrong_magic[3] = '2';
    const struct {
        const char* what;
        std::vector<uint8_t> blob;
    } cases[] = {
        {"wrong magic", wrong_magic},
        {"cut in the first name", {good.begin(), good.begin() + counts + 4 + 3}},
        {"cut in the last parameters", {good.begin(), good.end() - 20}},
        {"cut in the magic", {good.begin(), good.begin() + 3}},
        {"negative animation count", with_word(counts, 0xFFFFFFFEu)},
        {"animation count beyond the blob", with_word(counts, 0x10000000u)},
        {"negative name count", with_word(counts + 4 + 5 + 4, 0x80000000u)},
        {"negative frame count", with_word(first_anim, 0xFFFFFFFFu)},
        {"frames whose key bytes wrap", with_word(first_anim, 0x15555556u)},
        {"track count beyond the blob", with_word(first_anim + 4, 0x40000000u)},
        {"extra block beyond the blob", with_word(first_anim + 8 + 4 + 1 + 36, 0x7FFFFFF0u)},
        {"compressed track without a key step", one_track(1.0f, 0, 4, 2, counting(32 + 20))},
        {"key step 0", one_track(2.0f, 0, 6, 2, counting(200))},
        {"negative key bytes", one_track(2.0f, -1, 4, 5, counting(64))},  // K -3, R 8
        {"no full key", one_track(2.0f, -1, 4, 2, counting(40))},         // K 0, R 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        heap->live.clear();
        const GuestVa bank = parse(c.blob);
        ASSERT_NE(bank, 0u);
        EXPECT_EQ(load32(bank + kBankCount), 0u);
        EXPECT_EQ(load32(bank + kBankNameCount), 0u);
        EXPECT_EQ(load32(bank + kBankEntries), 0u);
        EXPECT_EQ(load32(bank + kBankNames), 0u);
        EXPECT_EQ(live_blocks(), 1u);
    }
}

TEST_F(AnimTest, ARefusedBlockKeepsNothing) {
    const std::vector<uint8_t> blob = every_kind().bytes();
    // The bank, the entries and their growth, the name list and its growth, the track block.
    for (unsigned k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        heap->live.clear();
        refusals.clear();
        refuse_heap_request(k);
        EXPECT_EQ(parse(blob), 0u);
        EXPECT_EQ(live_blocks(), 0u);
    }
}
