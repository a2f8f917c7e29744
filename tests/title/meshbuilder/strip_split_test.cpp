#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "tests/title/meshbuilder/strip_fixture.h"
#include "title/meshbuilder/strip_split.h"

namespace meshbuilder {
namespace {

using test::StripTables;

// A strip written as a pattern: 'R' a real face, 'T' a turn face. Each face's corner0 is its
// position in the pattern, so the pieces can be read back as patterns of positions.
struct PatternStrip {
    explicit PatternStrip(const std::string& pattern) {
        strips.push_back(std::make_unique<StripRecord>(StripStart{}, 3, -1));
        for (size_t i = 0; i < pattern.size(); ++i) {
            const int32_t p = int32_t(i);
            StripFace& f = pattern[i] == 'T' ? faces.emplace_back(p, p + 1000, p)
                                             : faces.emplace_back(p, p + 1000, p + 2000);
            strips[0]->faces.push_back(&f);
        }
    }
    std::deque<StripFace> faces;
    StripRecordList strips;
};

// The positions each piece holds.
std::vector<std::vector<int32_t>> Positions(const StripRecordList& pieces) {
    std::vector<std::vector<int32_t>> out;
    for (const auto& p : pieces) {
        EXPECT_EQ(p->stripId, 0);
        EXPECT_EQ(p->trialId, -1);
        out.emplace_back();
        for (const StripFace* f : p->faces) out.back().push_back(f->corner0);
    }
    return out;
}

std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> r;
    for (int32_t i = from; i < to; ++i) r.push_back(i);
    return r;
}

TEST(StripCutPieces, PiecesOfTheCacheSizeWithShortRestsMerged) {
    StripBuilder builder;
    builder.cacheSlots = 10;
    struct Case {
        std::string pattern;
        std::vector<std::vector<int32_t>> pieces;
    };
    const Case cases[] = {
        {std::string(25, 'R'), {Range(0, 10), Range(10, 20), Range(20, 25)}},
        {std::string(22, 'R'), {Range(0, 10), Range(10, 22)}},
        {std::string(10, 'R'), {Range(0, 10)}},
        // at most a full piece: copied whole, turn faces at the ends too
        {"TRRTRRT", {Range(0, 7)}},
        // turns before a piece's first face go, turns between its faces stay, turns after the
        // strip's last face go
        {"T" + std::string(5, 'R') + "T" + std::string(5, 'R') + "T" + std::string(10, 'R') + "T",
         {Range(1, 12), Range(13, 23)}},
        // a turn between a full piece and its merged rest stays
        {std::string(10, 'R') + "TRR", {Range(0, 13)}},
        // a rest of its own starts after the turn that follows the full piece
        {std::string(10, 'R') + "T" + std::string(5, 'R') + "T", {Range(0, 10), Range(11, 16)}},
    };
    for (const Case& c : cases) {
        PatternStrip s(c.pattern);
        const StripRecordList pieces = StripCutPieces(builder, s.strips);
        EXPECT_EQ(Positions(pieces), c.pieces) << c.pattern;
        EXPECT_EQ(s.strips[0]->faces.size(), c.pattern.size()) << "input left as it was";
    }
}

// Pieces over faces of one mesh, by face position.
StripRecordList PiecesOf(StripTables& t, const std::vector<std::vector<size_t>>& groups) {
    StripRecordList pieces;
    for (const auto& g : groups) {
        pieces.push_back(std::make_unique<StripRecord>(StripStart{}, 0, -1));
        for (size_t i : g) pieces.back()->faces.push_back(&t.face(i));
    }
    return pieces;
}

TEST(StripOrderPieces, FirstTheLeastConnectedThenTheBestCachedWithWindingOnTies) {
    // Faces: 0 (30,31,32) alone; 1 (20,21,22) alone; 2, 3 a quad whose first face, sent from the
    // corner the second lacks, runs along its winding ("along") or against it ("against").
    for (const bool against : {false, true}) {
        const std::vector<uint16_t> quad = against ? std::vector<uint16_t>{11, 12, 10, 12, 11, 13}
                                                   : std::vector<uint16_t>{10, 11, 12, 12, 11, 13};
        std::vector<uint16_t> list{30, 31, 32, 20, 21, 22};
        list.insert(list.end(), quad.begin(), quad.end());
        StripTables t(list);
        StripBuilder builder;
        builder.cacheSlots = 4;
        StripRecordList pieces = PiecesOf(t, {{0}, {1}, {2, 3}});
        const StripRecord* alone0 = pieces[0].get();
        const StripRecord* alone1 = pieces[1].get();
        const StripRecord* quadPiece = pieces[2].get();
        StripRecordList out;
        StripOrderPieces(builder, pieces, out, t.heads);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].get(), alone0) << "no neighbours, and first of the tie";
        // After one face the wanted winding is "against"; both others score 0.0 hits.
        EXPECT_EQ(out[1].get(), against ? quadPiece : alone1);
        EXPECT_TRUE(out[2]->visited);
    }
}

TEST(StripOrderPieces, TheMostCachedPieceFollows) {
    // Piece 0 is a row of three faces (4/3 neighbours per face); pieces 1 and 2 are one face
    // each, neighbours of each other (1 per face). Piece 2 shares two corners with piece 1 and
    // follows it.
    StripTables t({0, 1, 2, 2, 1, 3, 2, 3, 4, 40, 41, 42, 41, 40, 50});
    StripBuilder builder;
    builder.cacheSlots = 4;
    StripRecordList pieces = PiecesOf(t, {{0, 1, 2}, {3}, {4}});
    StripRecord* row = pieces[0].get();
    StripRecordList out;
    StripOrderPieces(builder, pieces, out, t.heads);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0]->faces[0], &t.face(3));
    EXPECT_EQ(out[1]->faces[0], &t.face(4));
    EXPECT_EQ(out[2].get(), row);

    StripRecordList single = PiecesOf(t, {{0, 1, 2}});
    StripRecordList alone;
    StripOrderPieces(builder, single, alone, t.heads);
    EXPECT_EQ(alone.size(), 1u);
}

TEST(StripSplitAndOrder, EmptiesTheOutputEvenWhenEveryPieceIsShort) {
    StripTables t({0, 1, 2, 2, 1, 3});
    StripBuilder builder;
    builder.cacheSlots = 4;
    builder.minFaces = 5;
    StripRecordList strips = PiecesOf(t, {{0, 1}});
    StripRecordList out = PiecesOf(t, {{0}});
    StripFaceList faces;
    StripSplitAndOrder(builder, strips, out, t.heads, faces);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(faces, (StripFaceList{&t.face(0), &t.face(1)}));
    EXPECT_EQ(strips[0]->faces.size(), 2u);
}

}  // namespace
}  // namespace meshbuilder
