// The restart take mode handlers: the flow marker's protocol for all eight, the keep-away pushes
// out of a circle and out of the end area, and each handler's takes (who triggers them, the
// taker's state and direction, the shots, the hand-back), its other players' decisions and
// pushes, the quadrant tests and the aim-side flag; the handlers' cases of no ball owner, of a
// zero push direction and of an empty slot 3.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/flow/flow_block.h"

GUEST_EXTERN(GetFlowMarker, 0x0E9E7D)
GUEST_EXTERN(SqrtFast, 0x066EB0)
GUEST_EXTERN(Vec3AddScaled, 0x06E6A2)

namespace {
using namespace match_test;
using namespace player_record;

constexpr uint32_t kDone = 0x8, kStick = 0x2000, kWall = 0x20000000, kNoDir = kNoAngleBits;
constexpr uint32_t kLock = 728, kTakeDir = 540, kStick2 = 532, kStick2Start = 536;
constexpr GuestVa kRoles = 0x389B14;

// Every player active, without a pad, on a spot of its own; player 3 owns the ball; the marker
// waiting (5), the refresh rate 50, the match situation 13, the match phase 8, both meters 80,
// the button roles' codes 1 << n. Recording fakes of the decisions, the reaction of the wall, the
// pass state by distance, the camera's shot setters (a shot is the pair delay, handler), the node
// and model updates, the ball's x (the ball record's), slot 3 (set to the index), SetPlayerState
// (the state stored when it changes or is forced) and the focus searches (answering `focus`,
// `uncontrolled` and `free_player`).
class TakeTest : public PlayerQueryTest {
protected:
    void SetUp() override {
        PlayerQueryTest::SetUp();
        for (uint32_t n = 0; n < 10; ++n) store32(kRoles + 4 * n, 1u << n);
        set_k(0x231268, 0.5f);
        set_k(0x2323B4, 400.0f);
        set_k(0x2323B0, 1200.0f);
        set_k(0x23122C, 100.0f);  // the meter's upper limit
        store32(flow_block::kRefreshRate, 50);
        for (GuestVa va : {gva::DecidePlayerState, gva::DecideDefenderState, gva::PlaceObjectNode, gva::RunObjectModel})
            calls.fake(va, 1);
        calls.fake(gva::PickState163to165ForFlagged, 0);
        calls.fake(gva::PickNearOrRandomState, 2);
        calls.fake(gva::SetCameraShotDelay, 1);
        calls.fake(gva::SetPendingCameraShot, 1);
        calls.fake_f(gva::GetBallX, 0, [](const GuestCall&) { return double(f(kBallState)); });
        calls.fake(gva::SetMatchSlot3, 1, [](const GuestCall& c) {
            set_slot(3, c.word(0) == 0 ? kNoPlayer : (c.word(0) - kPlayers) / kPlayerBytes);
            return 0u;
        });
        calls.fake(gva::SetPlayerState, 5, [](const GuestCall& c) {
            if (load32(c.word(0) + kState) != c.word(1) || c.word(2) == 1) store32(c.word(0) + kState, c.word(1));
            return 0u;
        });
        calls.fake(gva::NearestPlayerToFocus, 1, [this](const GuestCall&) { return focus; });
        calls.fake(gva::NearestUncontrolledToFocus, 1, [this](const GuestCall&) { return uncontrolled; });
        calls.fake(gva::NearestFreePlayerToBall, 1, [this](const GuestCall&) { return free_player; });
        fresh();
    }
    void fresh() {
        for (uint32_t i = 0; i < kPlayerCount; ++i) {
            reset_player(player(i), i, i < kSideSize ? 0 : 1);
            set_active(i, 1);
            store32(player(i) + kPad, kNoPlayer);
            store32(player(i) + kState, 1);
            store32(player(i) + kModel, kScratch + 16 * i);
            store32(player(i) + kStick2, kNoDir);
            store32(player(i) + kStick2Start, kNoDir);
            store32(player(i) + kMoveHeading, fw(0.25f));
            set_position(player(i), 100.0f + 10.0f * i, 0.0f, 50.0f + 5.0f * i);
        }
        for (uint32_t sl = 0; sl < kSlotCount; ++sl) set_slot(sl, sl == kTickSlot ? 0 : kNoPlayer);
        set_slot(0, 3);
        set_marker(5);
        store32(kMatchSituation, 13);
        store32(kMatchPhase, 8);
        guest_store<float>(flow_block::kSideMeter, 80.0f);
        guest_store<float>(flow_block::kSideMeter + 4, 80.0f);
        attacking_side = 0;
        swapped = 0;
        focus = uncontrolled = free_player = 0;
        put_vec(kBallState, 300.0f, 0.0f, 200.0f);
        random.bounds.clear();
        calls.clear();
    }
    static void set_marker(int32_t m) { store32(flow_block::kFlowMarker, static_cast<uint32_t>(m)); }
    static int32_t marker() { return static_cast<int32_t>(load32(flow_block::kFlowMarker)); }
    // Player i on pad `pad`, with the roles newly pressed or held.
    static void give_pad(uint32_t i, uint32_t pad) { store32(player(i) + kPad, pad); }
    static void press(uint32_t i, const std::vector<uint32_t>& roles, GuestVa word = kPadPressed) {
        uint32_t bits = 0;
        for (uint32_t n : roles) bits |= remap_mask(load32(player(i) + kPad), 1u << n);
        store32(player(i) + word, bits);
    }
    // The second stick pushed now at angle a (at rest at the frame's start unless `held`).
    static void push_stick(uint32_t i, float a, bool held = false) {
        store32(player(i) + kStick2, fw(a));
        store32(player(i) + kStick2Start, held ? fw(a) : kNoDir);
    }
    std::vector<std::pair<uint32_t, GuestVa>> shots() const {
        std::vector<std::pair<uint32_t, GuestVa>> s;
        const auto d = calls.of(gva::SetCameraShotDelay), h = calls.of(gva::SetPendingCameraShot);
        for (size_t k = 0; k < d.size() && k < h.size(); ++k) s.push_back({d[k].word(0), h[k].word(0)});
        return s;
    }
    std::vector<std::vector<uint32_t>> states() const {
        std::vector<std::vector<uint32_t>> s;
        for (const GuestCall& c : calls.of(gva::SetPlayerState)) s.push_back(c.words);
        return s;
    }
    bool decided(GuestVa va, uint32_t i) const {
        for (const GuestCall& c : calls.of(va))
            if (c.word(0) == player(i)) return true;
        return false;
    }
    static uint32_t run(GuestVa handler, uint32_t i) { return call_guest(handler, {player(i)}); }
    static uint32_t mode(uint32_t i) { return load32(player(i) + kMode); }
    GuestVa focus = 0, uncontrolled = 0, free_player = 0;
};

// The handlers with the push routines faked (recording).
class HandlerTest : public TakeTest {
protected:
    void SetUp() override {
        TakeTest::SetUp();
        calls.fake(gva::PushPlayerOutOfCircle, 3);
        calls.fake(gva::PushPlayerOutOfEndArea, 1);
        calls.clear();
    }
    bool pushed(uint32_t i) const {
        for (const GuestCall& c : calls.of(gva::PushPlayerOutOfCircle))
            if (c.word(0) == player(i)) return true;
        return false;
    }
};

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheMarkerProtocolHoldsForEveryHandler) {
    // Per handler: the player whose call takes (with the button the handler takes by pressed on
    // pad 0), and what its end step leaves.
    struct Row {
        const char* name;
        GuestVa handler;
        uint32_t caller;
        std::vector<uint32_t> roles;
        enum { kSituation, kShotOnly, kSideModes, kNone } end;
    };
    const Row rows[] = {
        {"aimed", gva::AimedTakeModeHandler, 3, {3}, Row::kSituation},
        {"aimed B", gva::AimedTakeModeHandlerB, 3, {3}, Row::kShotOnly},
        {"called", gva::CalledTakeModeHandler, 5, {6}, Row::kNone},
        {"metered", gva::MeteredTakeModeHandler, 3, {3}, Row::kSituation},
        {"receiver", gva::ReceiverTakeModeHandler, 5, {7}, Row::kSituation},
        {"close receiver", gva::CloseReceiverTakeModeHandler, 5, {4}, Row::kSituation},
        {"slot 10 A", gva::Slot10TakeModeHandlerA, 5, {3}, Row::kSideModes},
        {"slot 10 B", gva::Slot10TakeModeHandlerB, 5, {3}, Row::kSituation},
    };
    random.fallback = [](uint32_t) { return 50u; };
    for (const Row& r : rows) {
        for (int32_t m : {5, 0, -1, -2}) {
            SCOPED_TRACE(testing::Message() << r.name << " marker " << m);
            fresh();
            give_pad(r.caller, 0);
            press(r.caller, r.roles);
            set_marker(m);
            for (uint32_t i = 0; i < kPlayerCount; ++i) store32(player(i) + kMode, 9);
            EXPECT_EQ(run(r.handler, r.caller), 0u);
            const bool took = !states().empty();
            EXPECT_EQ(took, m >= 0);
            EXPECT_EQ(marker(), m >= 0 ? -1 : m);
            const bool end_runs = m >= -1;
            switch (r.end) {
                case Row::kSituation:
                    EXPECT_EQ(load32(kMatchSituation), end_runs ? 3u : 13u);
                    EXPECT_EQ(mode(0), end_runs ? 4u : 9u);
                    EXPECT_EQ(mode(11), end_runs ? 5u : 9u);
                    break;
                case Row::kSideModes:
                    EXPECT_EQ(load32(kMatchSituation), 13u);
                    EXPECT_EQ(mode(0), end_runs ? 4u : 9u);
                    break;
                case Row::kShotOnly:
                    EXPECT_EQ(load32(kMatchSituation), 13u);
                    EXPECT_EQ(mode(0), 9u);
                    EXPECT_EQ(shots().empty(), !end_runs);
                    break;
                case Row::kNone:
                    EXPECT_EQ(load32(kMatchSituation), 13u);
                    break;
            }
            // Taken at most once: a second call takes nothing more.
            calls.clear();
            run(r.handler, r.caller);
            EXPECT_TRUE(states().empty());
        }
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(TakeTest, APlayerInsideTheCircleIsMovedOntoItAlongTheRay) {
    struct Case {
        float px, pz;         // the player
        float cx, cz;         // the point (height 7)
        float radius;
        bool moves;
        float wx, wz;         // where it ends
    };
    const Case cases[] = {
        {130.0f, 40.0f, 100.0f, 0.0f, 50.0f, false, 130.0f, 40.0f},   // exactly at the radius
        {103.0f, 4.0f, 100.0f, 0.0f, 50.0f, true, 130.0f, 40.0f},     // inside: along the ray
        {100.0f, 0.0f, 100.0f, 0.0f, 50.0f, true, 51.0f, 0.0f},       // on the point: r - 1 to the origin
        {0.0f, 0.0f, 0.0f, 0.0f, 50.0f, false, 0.0f, 0.0f},           // both at the origin: stays
        {200.0f, 0.0f, 100.0f, 0.0f, 50.0f, false, 200.0f, 0.0f},     // outside
    };
    constexpr GuestVa kPoint = kScratch + 0x800;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.pz);
        fresh();
        fake_exact_roots(calls);
        set_position(player(5), c.px, 33.0f, c.pz);
        put_vec(kPoint, c.cx, 7.0f, c.cz);
        call_guest_v(gva::PushPlayerOutOfCircle, {player(5), kPoint, fw(c.radius)});
        EXPECT_NEAR(f(player(5) + kPosX), c.wx, 1e-3);
        EXPECT_EQ(f(player(5) + kPosY), 33.0f);
        EXPECT_NEAR(f(player(5) + kPosZ), c.wz, 1e-3);
        EXPECT_EQ(calls.count(gva::PlaceObjectNode), c.moves ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::RunObjectModel), c.moves ? 1u : 0u);
        if (c.moves) {
            EXPECT_EQ(calls.of(gva::RunObjectModel)[0].word(0), load32(player(5) + kModel));
        }
    }
}

// The title's own difference, length and root run in place while the table holds them, and
// through their calls while spies sit at them: the same bits either way.
TEST_F(TakeTest, ThePushGivesTheSameBitsWithItsLeavesInPlaceOrCalled) {
    constexpr GuestVa kPoint = kScratch + 0x800;
    constexpr uint32_t kSeeds = 8192;  // the root's seed table, any mantissas
    for (uint32_t i = 0; i < kSeeds; ++i) store16(0x244E80 + 2 * i, static_cast<uint16_t>(i * 7 % 0x8000));
    for (const float px : {103.0f, 117.5f, 91.25f}) {
        SCOPED_TRACE(px);
        std::vector<uint32_t> bits[2];
        for (const bool spied : {false, true}) {
            std::unique_ptr<CallSpy> sub, length, root;
            if (spied) {
                sub = std::make_unique<CallSpy>(gva::Vec3Sub, 3);
                length = std::make_unique<CallSpy>(gva::Vec3Length, 1);
                root = std::make_unique<CallSpy>(gva::SqrtFast, 1);
            }
            set_position(player(5), px, 33.0f, 4.5f);
            put_vec(kPoint, 100.0f, 7.0f, 0.0f);
            call_guest_v(gva::PushPlayerOutOfCircle, {player(5), kPoint, fw(50.0f)});
            bits[spied] = words(player(5) + kPosition, 3);
            if (spied) {
                EXPECT_EQ(sub->calls().size(), 1u);
                EXPECT_EQ(length->calls().size(), 1u);
                EXPECT_EQ(root->calls().size(), 1u);
            }
        }
        EXPECT_EQ(bits[0], bits[1]);
        EXPECT_NE(bits[0][0], fw(px));
    }
}

// The scaled add runs in place, unchecked against its own frame only where the position lies
// clear of it. A record on the stack whose position starts at the add's factor slot (the add's
// frame lies 24 to 56 bytes below the routine's entry esp, the factor slot at 36) rewrites the
// factor with its x before y and z are scaled, as the called routine reads it again: the same
// bits as with the add called, for that record and for one clear of the frame.
TEST_F(TakeTest, ThePushsScaledAddGivesTheSameBitsInPlaceOrCalled) {
    constexpr GuestVa kPoint = kScratch + 0x800;
    const GuestVa entry_esp = cpu.esp - 16;  // below the three arguments and the return address
    for (const GuestVa position : {player(5) + kPosition, entry_esp - 36}) {
        SCOPED_TRACE(testing::Message() << std::hex << position);
        const GuestVa p = position - kPosition;
        std::vector<uint32_t> bits[2];
        for (const bool called : {false, true}) {
            std::unique_ptr<CallSpy> add;
            if (called) add = std::make_unique<CallSpy>(gva::Vec3AddScaled, 4);
            put_vec(position, 2.0f, 0.0f, 10.0f);
            store32(p + kModel, kScratch);
            put_vec(kPoint, -3.0f, 7.0f, 0.0f);
            call_guest_v(gva::PushPlayerOutOfCircle, {p, kPoint, fw(50.0f)});
            bits[called] = words(position, 3);
            if (called) {
                EXPECT_EQ(add->calls().size(), 1u);
            }
        }
        EXPECT_EQ(bits[0], bits[1]);
    }
}

// The push with its callees' steps in place and with a spy at Vec3Dot (every step then made as
// written, the spy running the routine) leaves the same guest state: the position, every word of
// its frames and of its callees' (read where the guest's addresses wrap), the registers, the x87
// file and status, and the calls through the table. For each way through (pushed along the ray,
// on the point, outside the circle) under both precision controls, with the stack, the record's
// position or the point at the plain places and wrapping at 4 GB.
TEST_F(TakeTest, ThePushLeavesTheSameGuestStateInPlaceOrCalledWhereverItsWordsLie) {
    constexpr uint32_t kSeeds = 8192;  // the root's seed table, any mantissas
    for (uint32_t i = 0; i < kSeeds; ++i) store16(0x244E80 + 2 * i, static_cast<uint16_t>(i * 7 % 0x8000));
    struct Layout {
        const char* name;
        GuestVa esp;       // before the three arguments are pushed
        GuestVa position;  // the record's position (the record at position - kPosition)
        GuestVa point;
    };
    const Layout layouts[] = {
        {"plain", kStackTop, player(5) + kPosition, kScratch + 0x800},
        {"stack frames wrap", 0x20, player(5) + kPosition, kScratch + 0x800},
        {"position wraps", kStackTop, 0xFFFFFFF8u, kScratch + 0x800},
        {"point wraps", kStackTop, player(5) + kPosition, 0xFFFFFFFCu},
    };
    struct Way {
        const char* name;
        float px, pz;
    };
    const Way ways[] = {{"along the ray", 103.0f, 4.5f}, {"on the point", 100.0f, -2.0f}, {"outside", 180.0f, 0.0f}};
    struct State {
        std::vector<uint32_t> position, frames, regs;
        std::vector<uint64_t> x87;  // the registers' bits: a callee's spare registers hold NaNs
        std::vector<std::vector<uint32_t>> node, model;
        bool operator==(const State&) const = default;
    };
    for (const Layout& l : layouts) {
        for (const Way& w : ways) {
            for (const uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
                SCOPED_TRACE(testing::Message() << l.name << ", " << w.name << ", control " << std::hex << control);
                const GuestVa e = l.esp - 16, p = l.position - kPosition;
                State got[2];
                for (const bool spied : {false, true}) {
                    std::unique_ptr<CallSpy> dot;
                    if (spied) dot = std::make_unique<CallSpy>(0x06E4AE, 2);
                    for (uint32_t k = 0; k < 20; ++k) store32(e - 64 + 4 * k, 0xDEADBEEF);
                    put_vec(l.position, w.px, 33.0f, w.pz);
                    store32(p + kModel, kScratch + 0x40);
                    put_vec(l.point, 100.0f, 7.0f, -2.0f);
                    for (uint32_t r = 0; r < 8; ++r) cpu.x87_regs[r] = -1.5 * r;
                    cpu.x87_control = control;
                    cpu.eax = cpu.ecx = cpu.edx = 0x11111111;
                    calls.clear();
                    cpu.esp = l.esp;
                    call_guest_v(gva::PushPlayerOutOfCircle, {p, l.point, fw(50.0f)});
                    cpu.esp = kStackTop;
                    State& s = got[spied];
                    s.position = words(l.position, 3);
                    for (uint32_t k = 0; k < 20; ++k) s.frames.push_back(load32(e - 64 + 4 * k));
                    s.regs = {cpu.eax, cpu.ecx, cpu.edx, cpu.ebp, cpu.ebp_frame, cpu.x87_top, cpu.x87_status,
                              static_cast<uint32_t>(cpu.x87_compare_result)};
                    for (double r : cpu.x87_regs) s.x87.push_back(std::bit_cast<uint64_t>(r));
                    for (const GuestCall& c : calls.of(gva::PlaceObjectNode)) s.node.push_back(c.words);
                    for (const GuestCall& c : calls.of(gva::RunObjectModel)) s.model.push_back(c.words);
                    if (spied) {
                        EXPECT_GE(dot->calls().size(), 1u);
                    }
                }
                cpu.x87_control = 0x027F;
                EXPECT_EQ(got[0].position, got[1].position);
                EXPECT_EQ(got[0].frames, got[1].frames);
                EXPECT_EQ(got[0].regs, got[1].regs);
                EXPECT_EQ(got[0].x87, got[1].x87);
                EXPECT_EQ(got[0].node, got[1].node);
                EXPECT_EQ(got[0].model, got[1].model);
                EXPECT_EQ(got[0].node.size(), w.px < 150.0f ? 1u : 0u);
                EXPECT_EQ(got[0].position[0] != fw(w.px), w.px < 150.0f);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheAimedHandlersTakeByButtonStickOrTimeout) {
    struct Case {
        const char* what;
        bool b_form;
        bool button, stick, stick_held;
        uint32_t lock;
        int32_t marker;
        bool takes;
        uint32_t dir;      // +540
        bool stick_flag;   // 0x2000 on the owner
    };
    const Case cases[] = {
        {"button and stick: the button", false, true, true, false, 0, 5, true, fw(0.25f), false},
        {"button and stick: the button (B)", true, true, true, false, 0, 5, true, fw(0.25f), false},
        {"stick", false, false, true, false, 0, 5, true, fw(1.5f), true},
        {"stick (B)", true, false, true, false, 0, 5, true, fw(1.5f), true},
        {"stick held from before", false, false, true, true, 0, 5, false, 0, false},
        {"stick under a lock", false, false, true, false, 3, 5, false, 0, false},
        {"stick under a lock (B, no test of its own)", true, false, true, false, 3, 5, true, fw(1.5f), true},
        {"button under a lock (B)", true, true, false, false, 3, 5, false, 0, false},
        {"timeout", false, false, false, false, 0, 0, true, kNoDir, false},
        {"timeout (B)", true, false, false, false, 0, 0, true, kNoDir, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        give_pad(3, 1);
        if (c.button) press(3, {3});
        if (c.stick) push_stick(3, 1.5f, c.stick_held);
        store32(player(3) + kLock, c.lock);
        set_marker(c.marker);
        run(c.b_form ? gva::AimedTakeModeHandlerB : gva::AimedTakeModeHandler, 3);
        if (!c.takes) {
            EXPECT_TRUE(states().empty());
            EXPECT_EQ(marker(), c.marker);
            continue;
        }
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), 62, 1, 0, 1}}));
        EXPECT_EQ(load32(player(3) + kTakeDir), c.dir);
        EXPECT_EQ(load32(player(3) + kFlags2), kDone | (c.stick_flag ? kStick : 0));
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{40, gva::CameraShotIntoGoal}}));
        EXPECT_EQ(load32(kMatchSituation), c.b_form ? 13u : 3u);
    }
}

TEST_F(HandlerTest, TheAimedEndStepRepeatsWithTheOwnersSidesOrTheAttackingOnes) {
    // Taken, the owner on side 1 while side 0 attacks: the owner's side takes mode 4.
    set_slot(0, 14);
    set_marker(-1);
    attacking_side = 0;
    for (int k = 0; k < 2; ++k) {
        store32(kMatchSituation, 13);
        run(gva::AimedTakeModeHandler, 5);
        EXPECT_EQ(mode(14), 4u);
        EXPECT_EQ(mode(2), 5u);
        EXPECT_EQ(load32(kMatchSituation), 3u);
    }
    EXPECT_EQ(shots().size(), 2u);
    // No owner: the wait ends at once, the shot, and the sides from the attacking side.
    fresh();
    set_slot(0, kNoPlayer);
    attacking_side = 1;
    run(gva::AimedTakeModeHandler, 5);
    EXPECT_EQ(marker(), -1);
    EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{40, gva::CameraShotIntoGoal}}));
    EXPECT_EQ(mode(14), 4u);
    EXPECT_EQ(mode(2), 5u);
    EXPECT_EQ(load32(kMatchSituation), 3u);
    // B with no owner: the shot only.
    fresh();
    set_slot(0, kNoPlayer);
    run(gva::AimedTakeModeHandlerB, 5);
    EXPECT_EQ(marker(), -1);
    EXPECT_EQ(shots().size(), 1u);
    EXPECT_EQ(load32(kMatchSituation), 13u);
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheCalledHandlerLeavesTheOwnerAndFrozenPlayersAlone) {
    store32(kMatchPhase, 2);
    give_pad(3, 0);
    press(3, {6});
    run(gva::CalledTakeModeHandler, 3);
    store32(player(7) + kFlags2, kDone);
    give_pad(7, 1);
    press(7, {6});
    run(gva::CalledTakeModeHandler, 7);
    EXPECT_EQ(calls.count(gva::DecidePlayerState) + calls.count(gva::DecideDefenderState), 0u);
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(load32(kMatchSituation), 13u);
    EXPECT_EQ(marker(), 5);
}

TEST_F(HandlerTest, TheCalledHandlersCallsGiveTheOwnerItsStateByQuadrant) {
    struct Case {
        std::vector<uint32_t> roles;
        float ox, oz;
        uint32_t state;
        GuestVa shot;
        bool slot3;
    };
    const Case cases[] = {
        {{6}, 10.0f, 10.0f, 59, gva::CameraShotGoalLineFixed, false},
        {{5}, -10.0f, -10.0f, 59, gva::CameraShotGoalLineFixed, false},
        {{5}, -10.0f, 10.0f, 58, gva::CameraShotGoalLineFixed, false},
        {{6}, 0.0f, 10.0f, 58, gva::CameraShotGoalLineFixed, false},  // on a line: not the same quadrant
        {{4}, 10.0f, 10.0f, 61, gva::CameraShotViewWordTimed, true},
        {{4}, 10.0f, 0.0f, 60, gva::CameraShotViewWordTimed, true},
        {{6, 4}, 10.0f, 10.0f, 59, gva::CameraShotGoalLineFixed, false},  // role 6 wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.roles[0] << " at " << c.ox << ", " << c.oz);
        fresh();
        set_position(player(3), c.ox, 0.0f, c.oz);
        give_pad(6, 2);
        press(6, c.roles);
        run(gva::CalledTakeModeHandler, 6);
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), c.state, 1, 0, 1}}));
        EXPECT_EQ(load32(player(3) + kFlags2) & kDone, 0u);
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{25, c.shot}}));
        EXPECT_EQ(slot(3), c.slot3 ? 6u : kNoPlayer);
        EXPECT_TRUE(decided(gva::DecidePlayerState, 6));
        EXPECT_EQ(load32(kMatchSituation), 13u);  // phase 8: no hand-back
    }
    // A caller of the other side takes nothing; outside phase 8 nobody does.
    fresh();
    give_pad(15, 2);
    press(15, {6});
    run(gva::CalledTakeModeHandler, 15);
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(marker(), 5);
    fresh();
    store32(kMatchPhase, 7);
    give_pad(6, 2);
    press(6, {6});
    run(gva::CalledTakeModeHandler, 6);
    EXPECT_TRUE(states().empty());
}

TEST_F(HandlerTest, TheCalledHandlersDefendersAndTimeout) {
    // A defender decides, passes its pad on role 4 and is pushed 300 from the ball.
    give_pad(15, 2);
    press(15, {4});
    focus = player(17);
    run(gva::CalledTakeModeHandler, 15);
    EXPECT_TRUE(decided(gva::DecideDefenderState, 15));
    EXPECT_EQ(load32(player(17) + kPad), 2u);
    EXPECT_EQ(load32(player(15) + kPad), kNoPlayer);
    ASSERT_EQ(calls.count(gva::PushPlayerOutOfCircle), 1u);
    EXPECT_EQ(calls.of(gva::PushPlayerOutOfCircle)[0].words,
              (std::vector<uint32_t>{player(15), kBallState, fw(300.0f)}));
    // The timeout: the first player of either side takes it for the owner, the shot after two
    // seconds.
    fresh();
    set_marker(0);
    run(gva::CalledTakeModeHandler, 18);
    EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), 59, 1, 0, 1}}));
    EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{100, gva::CameraShotGoalLineFixed}}));
    EXPECT_EQ(marker(), -1);
    // Outside phase 8 every call hands the match back, whatever the marker.
    for (int32_t m : {5, -3}) {
        fresh();
        set_marker(m);
        store32(kMatchPhase, 4);
        run(gva::CalledTakeModeHandler, 8);
        EXPECT_EQ(load32(kMatchSituation), 3u);
        EXPECT_EQ(mode(2), 4u);
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheMeteredTakeChoosesItsPairAndSpendsTheMeter) {
    struct Case {
        const char* what;
        bool button, stick, role1_held, role1_pressed;
        float meter;
        int32_t marker;
        float bx, bz;
        uint32_t state;  // 0: no take
        uint32_t dir;
        bool stick_flag;
        float meter_after;
    };
    const Case cases[] = {
        {"button", true, false, false, false, 80.0f, 5, 10.0f, 10.0f, 68, fw(0.25f), false, 80.0f},
        {"button, ball crossing", true, false, false, false, 80.0f, 5, 10.0f, -10.0f, 65, fw(0.25f), false, 80.0f},
        {"button, ball on a line", true, false, false, false, 80.0f, 5, 0.0f, 10.0f, 65, fw(0.25f), false, 80.0f},
        {"button with a stick push: the stick's way", true, true, false, false, 80.0f, 5, 10.0f, 10.0f, 68, fw(1.5f), true, 80.0f},
        {"stick", false, true, false, false, 80.0f, 5, 10.0f, 10.0f, 68, fw(1.5f), true, 80.0f},
        {"role 1 held, 75 in the meter", true, false, true, false, 75.0f, 5, 10.0f, 10.0f, 69, fw(0.25f), false, 0.0f},
        {"role 1 pressed, crossing", true, false, false, true, 80.0f, 5, -10.0f, 10.0f, 70, fw(0.25f), false, 5.0f},
        {"role 1 held, 74.9 in the meter", true, false, true, false, 74.9f, 5, 10.0f, 10.0f, 68, fw(0.25f), false, 74.9f},
        {"role 1 alone", false, false, true, true, 80.0f, 5, 10.0f, 10.0f, 0, 0, false, 80.0f},
        {"timeout with role 1 held", false, false, true, false, 80.0f, 0, 10.0f, 10.0f, 68, fw(0.25f), false, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        store32(kMatchSituation, 14);  // one the meter may change in
        guest_store<float>(flow_block::kSideMeter, c.meter);
        give_pad(3, 1);
        std::vector<uint32_t> pressed_roles;
        if (c.button) pressed_roles.push_back(3);
        if (c.role1_pressed) pressed_roles.push_back(1);
        press(3, {});
        uint32_t bits = 0;
        for (uint32_t n : pressed_roles) bits |= remap_mask(1, 1u << n);
        store32(player(3) + kPadPressed, bits);
        if (c.role1_held) store32(player(3) + kPadHeld, remap_mask(1, 1u << 1));
        if (c.stick) push_stick(3, 1.5f);
        set_marker(c.marker);
        put_vec(kBallState, c.bx, 0.0f, c.bz);
        run(gva::MeteredTakeModeHandler, 3);
        if (c.state == 0) {
            EXPECT_TRUE(states().empty());
            EXPECT_EQ(calls.count(gva::PickState163to165ForFlagged), 0u);
            EXPECT_EQ(marker(), 5);
            continue;
        }
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), c.state, 1, 0, 1}}));
        EXPECT_EQ(load32(player(3) + kTakeDir), c.dir);
        EXPECT_EQ(load32(player(3) + kFlags2), c.stick_flag ? kStick : 0u);
        EXPECT_EQ(f(flow_block::kSideMeter), c.meter_after);
        EXPECT_EQ(calls.count(gva::PickState163to165ForFlagged), 1u);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{0, gva::CameraShotHalfwayToGoal}}));
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(load32(kMatchSituation), 3u);
    }
}

TEST_F(HandlerTest, TheMeteredHandlersOtherPlayers) {
    // Team-mates decide; defenders flagged for the wall do nothing; an uncontrolled defender is
    // pushed only early in the wait (marker at least 6 x 50 - 4), a controlled one always.
    struct Case {
        uint32_t who;
        bool controlled, wall;
        int32_t marker;
        bool decides, pushed;
    };
    const Case cases[] = {{6, false, false, 5, true, false},   {15, false, true, 296, false, false},
                          {15, false, false, 296, true, true}, {15, false, false, 295, true, false},
                          {15, true, false, 5, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.who << " marker " << c.marker);
        fresh();
        if (c.controlled) give_pad(c.who, 2);
        if (c.wall) store32(player(c.who) + kFlags, kWall);
        set_marker(c.marker);
        run(gva::MeteredTakeModeHandler, c.who);
        EXPECT_EQ(decided(gva::DecidePlayerState, c.who) || decided(gva::DecideDefenderState, c.who), c.decides);
        EXPECT_EQ(pushed(c.who), c.pushed);
        EXPECT_TRUE(states().empty());
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheReceiverTakeNamesTheReceiverAndTakesForTheOwner) {
    struct Case {
        const char* what;
        uint32_t caller;
        int32_t marker;
        float bx, bz;
        uint32_t state;    // 0: nothing taken
        uint32_t slot3;
    };
    const Case cases[] = {
        {"a team-mate's role 7", 6, 5, 10.0f, 10.0f, 66, 6},
        {"the owner's own role 7", 3, 5, 10.0f, -10.0f, 67, 3},
        {"ball on a line", 6, 5, 10.0f, 0.0f, 67, 6},
        {"a negative marker", 6, -1, 10.0f, 10.0f, 0, kNoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        give_pad(c.caller, 1);
        press(c.caller, {7});
        set_marker(c.marker);
        put_vec(kBallState, c.bx, 0.0f, c.bz);
        run(gva::ReceiverTakeModeHandler, c.caller);
        EXPECT_EQ(decided(gva::DecidePlayerState, c.caller), c.caller != 3);
        EXPECT_EQ(slot(3), c.slot3);
        if (c.state == 0) {
            EXPECT_TRUE(states().empty());
            continue;
        }
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), c.state, 1, 0, 1}}));
        EXPECT_EQ(load32(player(3) + kFlags2), kDone);
        EXPECT_EQ(load32(kBallState + 0x130), kNoPlayer);
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{0, gva::CameraShotViewWordBall}}));
        EXPECT_EQ(load32(kMatchSituation), 3u);
    }
}

TEST_F(HandlerTest, AtTheTimeoutThePadControlledMateIsTheReceiver) {
    struct Case {
        bool controlled_mate;
        uint32_t slot3;
    };
    for (const Case& c : {Case{true, 8}, Case{false, 4}}) {
        SCOPED_TRACE(c.controlled_mate);
        fresh();
        // Player 4 nearest the owner, player 8 further but pad-controlled.
        for (uint32_t i = 0; i < 11; ++i) set_distance(3, i, 500.0f + i);
        set_distance(3, 4, 50.0f);
        if (c.controlled_mate) give_pad(8, 2);
        set_marker(0);
        store32(player(3) + kStick2, kNoDir);
        run(gva::ReceiverTakeModeHandler, 9);  // no button needed
        EXPECT_EQ(slot(3), c.slot3);
        EXPECT_EQ(states().size(), 1u);
    }
    // No team-mate at all: slot 3 emptied, the restart still taken.
    fresh();
    set_slot(3, 7);
    calls.fake(gva::NearestTeamMate, 1, 0u);
    set_marker(0);
    run(gva::ReceiverTakeModeHandler, 9);
    EXPECT_EQ(slot(3), kNoPlayer);
    EXPECT_EQ(marker(), -1);
}

TEST_F(HandlerTest, TheReceiverHandlersFrozenDefendersAndNoOwner) {
    // A frozen player does nothing.
    store32(player(6) + kFlags2, kDone);
    give_pad(6, 1);
    press(6, {7});
    run(gva::ReceiverTakeModeHandler, 6);
    EXPECT_TRUE(calls.of(gva::DecidePlayerState).empty());
    EXPECT_EQ(marker(), 5);
    // Defenders decide and keep 300 from the ball while controlled or early.
    fresh();
    set_marker(296);
    run(gva::ReceiverTakeModeHandler, 15);
    set_marker(295);
    run(gva::ReceiverTakeModeHandler, 16);
    give_pad(17, 0);
    run(gva::ReceiverTakeModeHandler, 17);
    EXPECT_TRUE(decided(gva::DecideDefenderState, 16));
    EXPECT_TRUE(pushed(15));
    EXPECT_FALSE(pushed(16));
    EXPECT_TRUE(pushed(17));
    // No owner: every call hands the match back.
    fresh();
    set_slot(0, kNoPlayer);
    run(gva::ReceiverTakeModeHandler, 6);
    EXPECT_EQ(load32(kMatchSituation), 3u);
    EXPECT_TRUE(calls.of(gva::DecidePlayerState).empty());
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheCloseReceiverTakeKeepsMatesAwayAndRunsTheOwnerOn) {
    // The owner's own call does nothing, not even the end step.
    set_marker(-1);
    run(gva::CloseReceiverTakeModeHandler, 3);
    EXPECT_TRUE(calls.of(gva::DecidePlayerState).empty());
    EXPECT_EQ(load32(kMatchSituation), 13u);
    // A team-mate's role 4 or 7 while the pads may, or the timeout: state 55 unforced, the done
    // flag, marker -1; open play, then the shot.
    struct Case {
        std::vector<uint32_t> roles;
        int32_t marker;
        uint32_t slot3;
    };
    uint32_t situation_at_shot = 0;
    calls.fake(gva::SetCameraShotDelay, 1, [&](const GuestCall&) {
        situation_at_shot = load32(kMatchSituation);
        return 0u;
    });
    for (const Case& c : {Case{{4}, 5, 6}, Case{{7}, 5, 6}, Case{{}, 0, 4}}) {
        SCOPED_TRACE(c.marker);
        fresh();
        for (uint32_t i = 0; i < 11; ++i) set_distance(3, i, 500.0f + i);
        set_distance(3, 4, 50.0f);
        if (!c.roles.empty()) give_pad(6, 1);
        press(6, c.roles);
        store32(player(3) + kState, 55);
        set_marker(c.marker);
        run(gva::CloseReceiverTakeModeHandler, 6);
        EXPECT_TRUE(decided(gva::DecidePlayerState, 6));
        ASSERT_EQ(calls.count(gva::PushPlayerOutOfCircle), 1u);
        EXPECT_EQ(calls.of(gva::PushPlayerOutOfCircle)[0].words,
                  (std::vector<uint32_t>{player(6), player(3) + kPosition, fw(150.0f)}));
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(3), 55, 0, 0, 1}}));
        EXPECT_EQ(slot(3), c.slot3);
        EXPECT_EQ(load32(player(3) + kFlags2), kDone);
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(load32(kMatchSituation), 3u);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{0, gva::CameraShotViewWordVec6}}));
        EXPECT_EQ(situation_at_shot, 3u) << "open play before the shot";
        // After the take a team-mate is still pushed, and nothing more is taken.
        calls.clear();
        run(gva::CloseReceiverTakeModeHandler, 7);
        EXPECT_TRUE(pushed(7));
        EXPECT_TRUE(states().empty());
    }
    // A defender's role 4 passes its pad instead.
    fresh();
    give_pad(15, 1);
    press(15, {4});
    focus = player(19);
    run(gva::CloseReceiverTakeModeHandler, 15);
    EXPECT_TRUE(decided(gva::DecideDefenderState, 15));
    EXPECT_EQ(load32(player(19) + kPad), 1u);
    EXPECT_TRUE(states().empty());
}

TEST_F(HandlerTest, WithNoOwnerTheCloseReceiverTakeTreatsEveryoneAsADefender) {
    set_slot(0, kNoPlayer);
    for (uint32_t who : {6u, 15u}) {
        give_pad(who, 1);
        press(who, {4});
        focus = player(who == 6 ? 8 : 19);
        run(gva::CloseReceiverTakeModeHandler, who);
        EXPECT_TRUE(decided(gva::DecideDefenderState, who));
        EXPECT_EQ(load32(focus + kPad), 1u);
    }
    set_marker(0);
    run(gva::CloseReceiverTakeModeHandler, 7);
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(marker(), 0);
    EXPECT_TRUE(calls.of(gva::DecidePlayerState).empty());
}

// ---------------------------------------------------------------------------------------------
// The slot-10 handlers: side 0 attacks and owns the ball, its last player is player 10.
TEST_F(HandlerTest, SlotTenAKicksPassesOrDrawsItsKick) {
    struct Case {
        const char* what;
        std::vector<uint32_t> roles;
        bool stick;
        uint32_t draw;
        uint32_t state;  // of player 10
        std::pair<uint32_t, GuestVa> shot;
    };
    const Case cases[] = {
        {"role 3, a low draw", {3}, false, 39, 519, {65, gva::CameraShotFreeKick}},
        {"role 3, a high draw", {3}, false, 40, 518, {2, gva::CameraShotFreeKick}},
        {"stick", {}, true, 10, 519, {65, gva::CameraShotFreeKick}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        give_pad(6, 1);
        press(6, c.roles);
        if (c.stick) push_stick(6, -0.5f);
        random.queue({c.draw});
        run(gva::Slot10TakeModeHandlerA, 6);
        EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(10), c.state, 0, 0, 1}}));
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{c.shot}));
        EXPECT_EQ(load32(player(10) + kFlags2) & kDone, kDone);
        EXPECT_EQ(load32(player(10) + kFlags2) & 0x18000, c.stick ? 0x10000u : 0u);
        EXPECT_EQ(random.bounds, (std::vector<uint32_t>{100}));
        EXPECT_EQ(marker(), -1);
        EXPECT_EQ(mode(0), 4u);
        EXPECT_EQ(mode(11), 5u);
        EXPECT_EQ(load32(kMatchSituation), 13u);
    }
}

TEST_F(HandlerTest, SlotTenAsPassGoesToTheReceiverByDistance) {
    struct Case {
        const char* what;
        bool presser_done;
        GuestVa free;
        uint32_t slot3;
    };
    for (const Case& c : {Case{"the presser", false, 0, 6}, Case{"a done presser's free mate", true, player(8), 8},
                          Case{"no receiver: the timeout's kick", true, 0, kNoPlayer}}) {
        SCOPED_TRACE(c.what);
        fresh();
        set_slot(3, kNoPlayer);
        give_pad(6, 1);
        press(6, {7});
        if (c.presser_done) store32(player(6) + kFlags2, kDone);
        free_player = c.free;
        store32(player(10) + kState, 518);
        run(gva::Slot10TakeModeHandlerA, 6);
        EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{20, gva::CameraShotViewWordBall}}));
        EXPECT_EQ(slot(3), c.slot3);
        if (c.slot3 == kNoPlayer) {
            EXPECT_EQ(calls.count(gva::PickNearOrRandomState), 0u);
            EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(10), 518, 0, 0, 1}}));
        } else {
            ASSERT_EQ(calls.count(gva::PickNearOrRandomState), 1u);
            EXPECT_EQ(calls.of(gva::PickNearOrRandomState)[0].words,
                      (std::vector<uint32_t>{player(10), player(c.slot3)}));
        }
        if (c.free != 0) {
            EXPECT_EQ(load32(player(8) + kPad), 1u);
        }
        EXPECT_EQ(load32(player(10) + kFlags2) & kDone, kDone);
        EXPECT_EQ(marker(), -1);
    }
}

TEST_F(HandlerTest, SlotTenAWithItsPlayerDoneOnlyTheTimeoutTakes) {
    store32(player(10) + kFlags2, kDone);
    give_pad(6, 1);
    press(6, {3, 7});
    push_stick(6, 1.0f);
    run(gva::Slot10TakeModeHandlerA, 6);
    EXPECT_TRUE(states().empty());
    EXPECT_EQ(marker(), 5);
    // The timeout: 518 unforced (an s10 already in it keeps its animation), shot 2.
    store32(player(10) + kState, 518);
    set_marker(0);
    run(gva::Slot10TakeModeHandlerA, 6);
    EXPECT_EQ(states(), (std::vector<std::vector<uint32_t>>{{player(10), 518, 0, 0, 1}}));
    EXPECT_EQ(shots(), (std::vector<std::pair<uint32_t, GuestVa>>{{2, gva::CameraShotFreeKick}}));
    // Role 4 hands a controlled attacker's pad to the uncontrolled player nearest the focus.
    fresh();
    give_pad(6, 1);
    press(6, {4});
    uncontrolled = player(9);
    run(gva::Slot10TakeModeHandlerA, 6);
    EXPECT_EQ(load32(player(9) + kPad), 1u);
}

TEST_F(HandlerTest, SlotTenBKicksPassesAndTimesOut) {
    struct Case {
        const char* what;
        std::vector<uint32_t> roles;
        bool stick;
        uint32_t lock;
        int32_t marker;
        std::vector<std::vector<uint32_t>> states;
        std::vector<std::pair<uint32_t, GuestVa>> shots;
        uint32_t slot3;
    };
    const Case cases[] = {
        {"role 3", {3}, false, 0, 5, {{player(10), 522, 0, 0, 1}}, {{25, gva::CameraShotFreeKick}}, kNoPlayer},
        {"role 4", {4}, false, 0, 5, {{player(10), 521, 0, 0, 1}}, {{25, gva::CameraShotViewWordBall}}, 6},
        {"stick", {}, true, 0, 5, {{player(10), 522, 1, 0, 1}}, {{25, gva::CameraShotFreeKick}}, kNoPlayer},
        {"stick and role 4: the stick", {4}, true, 0, 5, {{player(10), 522, 1, 0, 1}}, {{25, gva::CameraShotFreeKick}},
         kNoPlayer},
        {"stick under a lock", {}, true, 2, 5, {}, {}, kNoPlayer},
        {"timeout", {}, false, 0, 0, {{player(3), 522, 0, 0, 1}}, {{25, gva::CameraShotFreeKick}}, kNoPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        give_pad(6, 1);
        press(6, c.roles);
        if (c.stick) push_stick(6, 1.0f);
        store32(player(6) + kLock, c.lock);
        set_marker(c.marker);
        run(gva::Slot10TakeModeHandlerB, 6);
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(shots(), c.shots);
        EXPECT_EQ(slot(3), c.slot3);
        EXPECT_EQ(load32(player(10) + kFlags2) & kDone, c.states.empty() ? 0u : kDone);
        EXPECT_EQ(load32(player(3) + kFlags2) & kDone, 0u);
        EXPECT_EQ(load32(kMatchSituation), c.states.empty() ? 13u : 3u);
    }
    // Defenders decide, leave the end area and may pass their pad; with no owner everybody is a
    // defender.
    for (bool owner : {true, false}) {
        fresh();
        if (!owner) set_slot(0, kNoPlayer);
        give_pad(owner ? 15 : 6, 2);
        press(owner ? 15 : 6, {4, 3});
        focus = player(owner ? 17 : 8);
        run(gva::Slot10TakeModeHandlerB, owner ? 15 : 6);
        EXPECT_EQ(calls.count(gva::DecideDefenderState), 1u);
        EXPECT_EQ(calls.count(gva::PushPlayerOutOfEndArea), 1u);
        EXPECT_EQ(load32(focus + kPad), 2u);
        EXPECT_TRUE(states().empty());
    }
}

// ---------------------------------------------------------------------------------------------
TEST_F(HandlerTest, TheAimSideFlagFollowsTheAimsSignAndTheEnds) {
    struct Case {
        float aim;
        uint32_t swapped;
        uint32_t flag;  // on player 10 (side 0)
    };
    // f = swapped below zero, else !swapped; 0x10000 when the side (0) equals f.
    const Case cases[] = {{-0.5f, 0, 0x10000}, {-0.5f, 1, 0x8000}, {0.0f, 0, 0x8000},
                          {0.0f, 1, 0x10000}, {0.5f, 0, 0x8000},   {0.5f, 1, 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.aim << " swapped " << c.swapped);
        fresh();
        swapped = c.swapped;
        give_pad(6, 1);
        push_stick(6, c.aim);
        run(gva::Slot10TakeModeHandlerB, 6);
        EXPECT_EQ(load32(player(10) + kFlags2) & 0x18000, c.flag);
    }
    // An aim the wrap leaves at -999.0 marks nothing.
    fresh();
    ScopedFake wrap(gva::WrapAngle, [] {
        fld(-999.0);
        ret();
    });
    give_pad(6, 1);
    push_stick(6, 0.5f);
    run(gva::Slot10TakeModeHandlerB, 6);
    EXPECT_EQ(load32(player(10) + kFlags2) & 0x18000, 0u);
    EXPECT_EQ(states().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// The end area: half-width 400 about the centre line, front line at |x| 1200.
TEST_F(TakeTest, APlayerInTheBallsEndAreaLeavesItByTheNearerLine) {
    struct Case {
        float px, pz, bx;
        bool moves;
        float wx, wz;
    };
    const Case cases[] = {
        {1500.0f, 350.0f, 1000.0f, true, 1500.0f, 400.0f},    // nearer the side line
        {1250.0f, -100.0f, 1000.0f, true, 1200.0f, -100.0f},  // nearer the front line
        {-1250.0f, 100.0f, -5.0f, true, -1200.0f, 100.0f},    // the other end
        {-1500.0f, -350.0f, -5.0f, true, -1500.0f, -400.0f},
        {1250.0f, 350.0f, 1000.0f, true, 1250.0f, 400.0f},    // a equal to b: sideways
        {1500.0f, 350.0f, -1000.0f, false, 1500.0f, 350.0f},  // the other half
        {1500.0f, 350.0f, 0.0f, false, 1500.0f, 350.0f},      // the ball on the line
        {1500.0f, 450.0f, 1000.0f, false, 1500.0f, 450.0f},   // outside the width
        {1100.0f, 50.0f, 1000.0f, false, 1100.0f, 50.0f},     // before the front line
        {0.0f, 50.0f, 0.0f, false, 0.0f, 50.0f},              // the player on the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << ", " << c.pz << " ball " << c.bx);
        fresh();
        set_position(player(15), c.px, 9.0f, c.pz);
        put_vec(kBallState, c.bx, 0.0f, 0.0f);
        call_guest_v(gva::PushPlayerOutOfEndArea, {player(15)});
        EXPECT_EQ(f(player(15) + kPosX), c.wx);
        EXPECT_EQ(f(player(15) + kPosY), 9.0f);
        EXPECT_EQ(f(player(15) + kPosZ), c.wz);
        EXPECT_EQ(calls.count(gva::PlaceObjectNode), c.moves ? 1u : 0u);
        EXPECT_EQ(calls.count(gva::RunObjectModel), c.moves ? 1u : 0u);
    }
}
}  // namespace
