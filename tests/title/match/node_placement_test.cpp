// The placement of a player's engine node: the engine's calls and their arguments, the record's
// copy of the computed matrix, the replay's matrix shown in replay modes 2 and 4 and put back
// from the records, the copies, and the placement without tilt.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/state/replay_names.h"

// Runs the guest routines that place a player's node, restore it and copy its matrix, with the
// engine and replay calls faked, and compares node and record memory word by word. Each fake
// matrix is a run of numbers built from its source, a node address or a player index, so a matrix
// found later tells where it came from. A test sets `mode`, which the faked mode call answers, and
// fills the record through `place` before it calls a routine. The vectors handed to the engine
// gather in `axes` and `moves`, apart from the call log.
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)

using namespace match_test;
using namespace player_record;

namespace {
constexpr GuestVa kReplayMatrices = 0x3B3660;
constexpr GuestVa kNodes = 0x00460000;  // node i at kNodes + 256 i
constexpr uint32_t kMatrixWords = 16;
// A power of two, so the products with the test headings are exact (1.5 x 0.25 = 0.375) and can be
// compared by their bits.
constexpr float kAngleFactor = 0.25f;

GuestVa node_of(uint32_t i) { return kNodes + 256 * i; }
// Matrices and vectors are compared as raw words, so a pattern that is no meaningful float still
// compares exactly.
std::vector<uint32_t> read_words(GuestVa va, uint32_t n) {
    std::vector<uint32_t> w(n);
    for (uint32_t i = 0; i < n; ++i) w[i] = load32(va + 4 * i);
    return w;
}
std::vector<uint32_t> matrix(GuestVa va) { return read_words(va, kMatrixWords); }
// Consecutive values make a shifted or partial copy visible. The seeds in use lie at least 0x100
// apart per player or node, more than the 16 values of one pattern.
std::vector<uint32_t> pattern(uint32_t seed) {
    std::vector<uint32_t> m(kMatrixWords);
    for (uint32_t i = 0; i < kMatrixWords; ++i) m[i] = seed + i;
    return m;
}
std::vector<uint32_t> vec3(GuestVa va) { return read_words(va, 3); }
std::vector<uint32_t> bits3(float x, float y, float z) { return {f32_bits(x), f32_bits(y), f32_bits(z)}; }
}  // namespace

// The engine's calls recorded: a rotation logs its axis, a translation writes the "computed"
// matrix (a pattern of the node) into the node and logs its vector; the replay answers its mode
// and the matrix of an index from its table, each filled with a pattern of the index.
class NodePlacementTest : public MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        guest_store<float>(0x231F90, kAngleFactor);
        // The lambda reads `mode` when it is called, so a test can change the mode without
        // installing the fake again; -1 reaches the guest as 0xFFFFFFFF.
        calls.fake(gva::StateBGetMode, 0, [this](const GuestCall&) { return static_cast<uint32_t>(mode); });
        calls.fake(gva::ReplayGetPoseMatrix, 1, [](const GuestCall& c) { return kReplayMatrices + 64 * c.word(0); });
        calls.fake(gva::EngNodeRotate, 4, [this](const GuestCall& c) {
            // The logged call holds only the vector's address. The three words are read during the
            // call, because the memory behind it may be reused before the test looks.
            axes.push_back(vec3(c.word(1)));
            return c.word(0);
        });
        calls.fake(gva::EngNodeTranslate, 3, [this](const GuestCall& c) {
            moves.push_back(vec3(c.word(1)));
            // The matrix appears in the node only here, so a record can hold `computed` only if it
            // was copied after the translation.
            put(c.word(0) + eng_node::kModelling, computed(c.word(0)));
            return c.word(0);
        });
        calls.fake(gva::EngNodeMarkDirty, 1, [](const GuestCall& c) { return c.word(0); });
        calls.fake(gva::EngMatrixMarkChanged, 1, [](const GuestCall& c) { return c.word(0); });
        for (uint32_t i = 0; i < kPlayerCount; ++i) put(kReplayMatrices + 64 * i, pattern(0xAA000000 + 0x100 * i));
    }
    static std::vector<uint32_t> computed(GuestVa node) { return pattern(0xC0000000 + node); }
    static void put(GuestVa va, const std::vector<uint32_t>& m) {
        for (uint32_t i = 0; i < m.size(); ++i) store32(va + 4 * i, m[i]);
    }
    // Writes guest memory only and calls no engine routine: the node's matrix stays as it was
    // until a placement or a `put` fills it.
    void place(uint32_t i, float x, float y, float z, float heading) {
        store32(player(i) + kNode, node_of(i));
        set_position(player(i), x, y, z);
        guest_store<float>(player(i) + kAltHeading, heading);
    }

    int32_t mode = -1;
    std::vector<std::vector<uint32_t>> axes, moves;
};

TEST_F(NodePlacementTest, TheNodeIsTiltedTurnedAndMovedAndTheRecordKeepsTheMatrix) {
    for (int32_t m : {-1, 1, 2, 3, 4}) {
        SCOPED_TRACE(m);
        calls.clear();
        // These lists are not part of `calls`; left uncleared, index 0 below would still show the
        // first mode's vectors.
        axes.clear();
        moves.clear();
        mode = m;
        place(7, 100.0f, 2.0f, -30.0f, 1.5f);
        // Overwrites the copy left by the previous mode, so the comparison with `computed` can't
        // pass on old data.
        fill_pattern(player(7) + kNodeMatrix, 64);
        call_guest_v(gva::PlaceObjectNode, {player(7)});
        const GuestVa n = node_of(7);
        const bool replay = m == 2 || m == 4;
        // The mode is read first in every case, and the dirty mark comes last, after a replay
        // matrix has been put in.
        std::vector<GuestVa> order = {gva::StateBGetMode, gva::EngNodeRotate, gva::EngNodeRotate, gva::EngNodeTranslate};
        if (replay) order.insert(order.end(), {gva::ReplayGetPoseMatrix, gva::EngMatrixMarkChanged});
        order.push_back(gva::EngNodeMarkDirty);
        EXPECT_EQ(calls.order(), order);

        const std::vector<GuestCall> rotations = calls.of(gva::EngNodeRotate);
        EXPECT_EQ(rotations[0].word(0), n);
        EXPECT_EQ(axes[0], bits3(1, 0, 0));
        // The tilt of -90 about x comes before the turn about y. Their last arguments differ, 0
        // and then 2, and are checked along with the order.
        EXPECT_EQ(rotations[0].word(2), f32_bits(-90.0f));
        EXPECT_EQ(rotations[0].word(3), 0u);
        EXPECT_EQ(axes[1], bits3(0, 1, 0));
        EXPECT_EQ(rotations[1].word(2), f32_bits(1.5f * kAngleFactor));
        EXPECT_EQ(rotations[1].word(3), 2u);
        EXPECT_EQ(moves[0], bits3(100.0f, 2.0f, -30.0f));
        EXPECT_EQ(calls.of(gva::EngNodeTranslate)[0].word(2), 2u);

        // In replay modes too the record keeps the computed matrix: the copy is taken before the
        // replay's matrix replaces the one in the node. For player 7 the node then shows the
        // pattern from 0xAA000700.
        EXPECT_EQ(matrix(player(7) + kNodeMatrix), computed(n));
        EXPECT_EQ(matrix(n + eng_node::kModelling), replay ? pattern(0xAA000000 + 0x700) : computed(n));
        if (replay) {
            EXPECT_EQ(calls.of(gva::ReplayGetPoseMatrix)[0].word(0), 7u);
            EXPECT_EQ(calls.of(gva::EngMatrixMarkChanged)[0].word(0), n + eng_node::kModelling);
        }
        EXPECT_EQ(calls.of(gva::EngNodeMarkDirty)[0].word(0), n);
    }
}

TEST_F(NodePlacementTest, ARecordWithoutANodeOnlyReadsTheMode) {
    // Mode 4 would take the longest path, so the lone mode read shows that the zero node pointer
    // ends the routine.
    mode = 4;
    store32(player(3) + kNode, 0);
    fill_pattern(player(3) + kNodeMatrix, 64);
    const std::vector<uint32_t> before = matrix(player(3) + kNodeMatrix);
    call_guest_v(gva::PlaceObjectNode, {player(3)});
    EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::StateBGetMode});
    EXPECT_EQ(matrix(player(3) + kNodeMatrix), before);
}

TEST_F(NodePlacementTest, ReplayModeFourPutsTheRecordsMatricesBack) {
    mode = 4;
    for (uint32_t i : {0u, 11u, 21u}) {
        // Placing in mode 4 leaves the replay's matrix in the node and the computed one in the
        // record, the state that the restore has to undo.
        place(i, 1.0f * i, 0, 0, 0);
        call_guest_v(gva::PlaceObjectNode, {player(i)});
    }
    // A zero node must be skipped; the exact dirty list below also fixes the ascending player
    // order.
    store32(player(5) + kNode, 0);
    calls.clear();
    call_guest_v(gva::RestoreNodeMatrices, {});
    std::vector<uint32_t> dirty;
    for (const GuestCall& c : calls.of(gva::EngNodeMarkDirty)) dirty.push_back(c.word(0));
    EXPECT_EQ(dirty, (std::vector<uint32_t>{node_of(0), node_of(11), node_of(21)}));
    for (uint32_t i : {0u, 11u, 21u}) EXPECT_EQ(matrix(node_of(i) + eng_node::kModelling), computed(node_of(i))) << i;

    for (int32_t m : {-1, 1, 2, 3}) {
        mode = m;
        // Differs from the matrix in record 0, so a restore in a wrong mode would show. Mode 2 is
        // among these: it shows replay matrices but does not restore them.
        put(node_of(0) + eng_node::kModelling, pattern(0x1234));
        calls.clear();
        call_guest_v(gva::RestoreNodeMatrices, {});
        EXPECT_EQ(calls.order(), std::vector<GuestVa>{gva::StateBGetMode}) << m;
        EXPECT_EQ(matrix(node_of(0) + eng_node::kModelling), pattern(0x1234));
    }
}

TEST_F(NodePlacementTest, TheCopiesBetweenNodeRecordAndReplay) {
    place(13, 0, 0, 0, 0);
    put(node_of(13) + eng_node::kModelling, pattern(0x5000));
    call_guest_v(gva::StoreNodeMatrix, {player(13)});
    EXPECT_EQ(matrix(player(13) + kNodeMatrix), pattern(0x5000));

    mode = 1;  // read, not used
    call_guest_v(gva::ApplyStateBMatrix, {player(13)});
    // Player 13 takes the replay matrix 13, hence 13 x 0x100 = 0xD00. The record's copy must
    // survive this.
    EXPECT_EQ(matrix(node_of(13) + eng_node::kModelling), pattern(0xAA000000 + 0xD00));
    EXPECT_EQ(matrix(player(13) + kNodeMatrix), pattern(0x5000));
    EXPECT_EQ(calls.count(gva::EngNodeMarkDirty), 0u);
}

TEST_F(NodePlacementTest, TheSimplePlacementHasNoTiltAndNoCopy) {
    place(2, -5.0f, 0.5f, 8.0f, -2.0f);
    fill_pattern(player(2) + kNodeMatrix, 64);
    const std::vector<uint32_t> before = matrix(player(2) + kNodeMatrix);
    call_guest_v(gva::PlaceObjectNodeSimple, {player(2)});
    // Neither a mode read nor a dirty mark belongs to this path, and the single turn carries 0 as
    // its last argument where the full placement's turn carries 2.
    EXPECT_EQ(calls.order(), (std::vector<GuestVa>{gva::EngNodeRotate, gva::EngNodeTranslate}));
    const GuestCall turn = calls.of(gva::EngNodeRotate)[0];
    EXPECT_EQ(turn.word(0), node_of(2));
    EXPECT_EQ(axes[0], bits3(0, 1, 0));
    EXPECT_EQ(turn.word(2), f32_bits(-2.0f * kAngleFactor));
    EXPECT_EQ(turn.word(3), 0u);
    EXPECT_EQ(moves[0], bits3(-5.0f, 0.5f, 8.0f));
    EXPECT_EQ(calls.of(gva::EngNodeTranslate)[0].word(2), 2u);
    EXPECT_EQ(matrix(player(2) + kNodeMatrix), before);
}
