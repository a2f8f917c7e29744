// The official's member: layers bound, its skeleton copy and nodes, the record set up and its
// animated model started; the shared template destroyed on every path.
#include <bit>
#include <cstdint>
#include <deque>
#include <tuple>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/animation/anim_names.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/official_names.h"

// Follows CreateExtraPlayerModel from the group's member to a running animation, with the engine
// calls faked and logged. The member gets its three layers, then a copy of the shared skeleton and
// two nodes; these go into the cleared record, and a model instance made from the copy supplies
// the controller that plays the animations. The template's word is used up by a run, so a test
// that calls create() again has to store it anew. Failures are provoked through member, nodes and
// make_model, which the fakes read at call time.
GUEST_EXTERN(EngObjectSetSkeleton, 0x19E5CE)
GUEST_EXTERN(EngSkeletonSetInterpScheme, 0x19E687)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngGroupMemberPositionBlock, 0x1727AD)
GUEST_EXTERN(WrapString, 0x161328)
GUEST_EXTERN(SetPlayerSecondChannel, 0x0DD449)
GUEST_EXTERN(PlaceObjectNode, 0x0DD740)

namespace {
using namespace official;

constexpr GuestVa kGroup = 0x00571000;

class OfficialModel : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official();
        use_official_scene();
        member = place(252);
        template_ = place(16);
        // The template's first word, which must turn up as the second argument of the copy call.
        store32(template_, 0x31);
        store32(kSharedSkeletonTemplate, template_);
        // Each description keeps its layer number at a different offset. The numbers 2, 0 and 1
        // differ from the descriptions' own, so a swap would be noticed.
        for (const auto& [desc, word, layer] : {std::tuple{kLayerDesc0, 36u, 2u}, {kLayerDesc1, 32u, 0u}, {kLayerDesc2, 28u, 1u}}) {
            store32(desc + kDescKey, 0x50);
            store32(desc + word, layer);
        }
        log.fake(gva::EngGroupGetMember, [this](const CallLog::Call&) { return member; });
        log.fake(gva::EngGroupMemberAssignSet, [](const CallLog::Call& c) { return c.arg[0]; });
        log.fake(gva::EngSkeletonCreateCopy, [this](const CallLog::Call&) {
            copy = place(16);
            // Starting flags with bit 0x2000 clear, so the test can see it added while the others
            // stay.
            store32(copy, 0x0101);
            return copy;
        });
        log.fake(gva::EngSkeletonSetInterpScheme);
        log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) {
            // Queued nodes go out first, and a queued 0 stands for a failed creation; once the
            // queue is empty each call gets a fresh node.
            const GuestVa n = nodes.empty() ? place(16) : nodes.front();
            if (!nodes.empty()) nodes.pop_front();
            return n;
        });
        log.fake(gva::EngNodeAddChild);
        log.fake(gva::EngObjectSetSkeleton, 1);
        log.fake(gva::EngGroupMemberSetNode, [](const CallLog::Call& c) { return c.arg[0]; });
        // The record is cleared before its match-start values: a word InitExtraPlayer leaves.
        log.fake(gva::CrtMemset, [](const CallLog::Call& c) {
            for (uint32_t i = 0; i < c.arg[2]; ++i) store8(c.arg[0] + i, static_cast<uint8_t>(c.arg[1]));
            return c.arg[0];
        });
        log.fake(gva::WrapString, [this](const CallLog::Call& c) {
            store32(c.arg[0], 0x4C444F4D);  // "MODL"
            store8(c.arg[0] + 4, 0);
            return c.arg[0];
        });
        log.fake(gva::ModelInstanceCreate, [this](const CallLog::Call& c) {
            // The text written by the WrapString fake must arrive here, which proves that the
            // wrapped string is the one passed on.
            EXPECT_EQ(load32(c.arg[0]), 0x4C444F4Du);
            if (!make_model) return 0u;
            instance = place(8);
            // The instance's first word is the controller that the animation calls are expected to
            // receive.
            store32(instance, controller);
            return instance;
        });
        for (const GuestVa va : {gva::ObjSetSub184, gva::AnimPlay, gva::SetPlayerSecondChannel, gva::PlaceObjectNode,
                                 gva::EngGroupSetEnabled, gva::EngObjSetWord20, gva::EngGroupMemberSetCallbacks,
                                 gva::EngSkeletonDestroy, gva::EngNodeDestroy})
            log.fake(va);
        // The block lies inside the member, so what the code writes through this address can be
        // read at member + 236 to + 248.
        log.fake(gva::EngGroupMemberPositionBlock, [](const CallLog::Call& c) { return c.arg[0] + 236; });
        // Fills the record with a value other than 0, so a word that reads 0 afterwards was really
        // cleared.
        for (uint32_t off = 0; off < kRecordBytes; off += 4) store32(kExtraPlayer + off, 0xEE);
    }
    uint32_t create() { return call_guest(gva::CreateExtraPlayerModel, {kGroup}); }
    // The template destroyed and cleared.
    void expect_template_gone() {
        ASSERT_GE(log.count(gva::EngSkeletonDestroy), 1u);
        // Looks at the last destruction, because a failed node has the skeleton copy destroyed
        // before the template.
        EXPECT_EQ(log.calls_of(gva::EngSkeletonDestroy).back().arg[0], template_);
        EXPECT_EQ(load32(kSharedSkeletonTemplate), 0u);
    }

    GuestVa member = 0, template_ = 0, copy = 0, instance = 0, controller = 0x00575000;
    bool make_model = true;
    std::deque<GuestVa> nodes;
};

TEST_F(OfficialModel, TheMemberIsBoundSkinnedAnimatedAndLeftDisabled) {
    const GuestVa a = place(16), b = place(16);
    // The order matters: the first node made carries the skeleton and goes to the member, the
    // second becomes its parent and is kept in the record.
    nodes = {a, b};
    store32(member + 20, 0);

    EXPECT_EQ(create(), 1u);

    const GuestVa r = kExtraPlayer;
    const std::vector<CallLog::Call> binds = log.calls_of(gva::EngGroupMemberAssignSet);
    ASSERT_EQ(binds.size(), 3u);
    // Each row is the member, the position bound and the layer number taken from that description.
    const uint32_t want_binds[3][3] = {{member, 0, 2}, {member, 1, 0}, {member, 2, 1}};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(binds[i].arg[j], want_binds[i][j]) << i << " " << j;
    const CallLog::Call made = log.calls_of(gva::EngSkeletonCreateCopy)[0];
    EXPECT_EQ(made.arg[0], template_);
    EXPECT_EQ(made.arg[1], 0x31u);
    EXPECT_EQ(made.arg[2], 36u);
    EXPECT_EQ(log.calls_of(gva::EngSkeletonSetInterpScheme)[0].arg[0], copy);
    EXPECT_EQ(log.calls_of(gva::EngSkeletonSetInterpScheme)[0].arg[1], 1u);
    // 0x0101 with 0x2000 added.
    EXPECT_EQ(load32(copy), 0x2101u);
    EXPECT_EQ(log.calls_of(gva::EngNodeAddChild)[0].arg[0], b);
    EXPECT_EQ(log.calls_of(gva::EngNodeAddChild)[0].arg[1], a);
    EXPECT_EQ(log.calls_of(gva::EngObjectSetSkeleton)[0].arg[0], a);
    EXPECT_EQ(log.calls_of(gva::EngObjectSetSkeleton)[0].arg[1], copy);
    EXPECT_EQ(log.calls_of(gva::EngGroupMemberSetNode)[0].arg[1], a);

    // The record cleared (800 bytes), then initialised: its own index 22 although cleared.
    EXPECT_EQ(log.calls_of(gva::CrtMemset)[0].arg[0], r);
    EXPECT_EQ(log.calls_of(gva::CrtMemset)[0].arg[2], 800u);
    // The index has to be written after the clear, which would otherwise leave 0 here.
    EXPECT_EQ(load32(r + 0), 22u);
    EXPECT_EQ(load32(r + 684), 256u);
    EXPECT_EQ(load32(r + 4), b);
    EXPECT_EQ(load32(r + 144), copy);
    EXPECT_EQ(load32(r + 148), instance);
    EXPECT_EQ(load32(r + 760), 0u);  // a word neither the clear's caller nor the match-start values set
    EXPECT_EQ(log.calls_of(gva::WrapString)[0].arg[1], 0x2B7458u);
    EXPECT_EQ(log.calls_of(gva::ModelInstanceCreate)[0].arg[0], log.calls_of(gva::WrapString)[0].arg[0]);
    EXPECT_EQ(log.calls_of(gva::ModelInstanceCreate)[0].arg[1], copy);

    // The animation start in its order, then the member's block, state and callback.
    std::vector<GuestVa> tail;
    // Picks these calls out of the log without changing their order.
    for (const CallLog::Call& c : log.calls())
        if (c.va == gva::ObjSetSub184 || c.va == gva::AnimPlay || c.va == gva::SetPlayerSecondChannel ||
            c.va == gva::PlaceObjectNode || c.va == gva::EngGroupSetEnabled || c.va == gva::EngObjSetWord20 ||
            c.va == gva::EngGroupMemberSetCallbacks)
            tail.push_back(c.va);
    // The second channel is set between the two plays, and the member's state comes only after the
    // node has been placed.
    EXPECT_EQ(tail, (std::vector<GuestVa>{gva::ObjSetSub184, gva::AnimPlay, gva::SetPlayerSecondChannel, gva::AnimPlay,
                                          gva::PlaceObjectNode, gva::EngGroupSetEnabled, gva::EngObjSetWord20,
                                          gva::EngGroupMemberSetCallbacks}));
    EXPECT_EQ(log.calls_of(gva::ObjSetSub184)[0].arg[0], controller);
    EXPECT_EQ(log.calls_of(gva::ObjSetSub184)[0].arg[1], r);
    const std::vector<CallLog::Call> plays = log.calls_of(gva::AnimPlay);
    EXPECT_EQ(plays[0].arg[0], controller);
    // Animation 535 is played with 1 as third argument, 541 with 2 once the second channel is set.
    EXPECT_EQ(plays[0].arg[1], 535u);
    EXPECT_EQ(plays[0].arg[2], 1u);
    EXPECT_EQ(plays[1].arg[1], 541u);
    EXPECT_EQ(plays[1].arg[2], 2u);
    EXPECT_EQ(log.calls_of(gva::SetPlayerSecondChannel)[0].arg[0], r);
    EXPECT_EQ(log.calls_of(gva::SetPlayerSecondChannel)[0].arg[1], 1u);
    EXPECT_EQ(log.calls_of(gva::PlaceObjectNode)[0].arg[0], r);
    for (const uint32_t off : {236u, 240u, 244u}) EXPECT_EQ(load32(member + off), 0u) << off;
    // The block's first three words are 0 and its fourth is the float 20.
    EXPECT_EQ(guest_load<float>(member + 248), 20.0f);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetEnabled)[0].arg[1], 0u);
    EXPECT_EQ(log.calls_of(gva::EngObjSetWord20)[0].arg[1], 1u);
    const CallLog::Call cb = log.calls_of(gva::EngGroupMemberSetCallbacks)[0];
    EXPECT_EQ(cb.arg[0], member);
    EXPECT_EQ(cb.arg[1], gva::ReturnThirdArgCallback);
    EXPECT_EQ(cb.arg[2], 0u);
    EXPECT_EQ(cb.arg[3], 0u);
    expect_template_gone();
    // Only the template is destroyed; the copy lives on in the record.
    EXPECT_EQ(log.count(gva::EngSkeletonDestroy), 1u);
    // The callback hands back its third argument unchanged.
    EXPECT_EQ(call_guest(gva::ReturnThirdArgCallback, {1, 2, 0x77}), 0x77u);
}

TEST_F(OfficialModel, AnAbsentDescriptionBindsNoLayer) {
    store32(kLayerDesc1 + kDescKey, 0);
    // The key decides, not this word: the stale 5 must not be bound.
    store32(kLayerDesc1 + 32, 5);  // left by an earlier load
    EXPECT_EQ(create(), 1u);
    const std::vector<CallLog::Call> binds = log.calls_of(gva::EngGroupMemberAssignSet);
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[0].arg[2], 2u);
    // The absent layer is still assigned, as -1, so the member does not keep an earlier one at
    // that position.
    EXPECT_EQ(binds[1].arg[2], 0xFFFFFFFFu);
    EXPECT_EQ(binds[2].arg[2], 1u);
}

TEST_F(OfficialModel, WithoutATemplateNoMemberIsMade) {
    store32(kSharedSkeletonTemplate, 0);
    EXPECT_EQ(create(), 0u);
    // The template is tested before the member is fetched, so nothing has been made that would
    // need undoing.
    EXPECT_EQ(log.count(gva::EngGroupGetMember), 0u);
    EXPECT_EQ(log.count(gva::EngSkeletonCreateCopy), 0u);
    EXPECT_EQ(log.count(gva::EngSkeletonDestroy), 0u);
}

TEST_F(OfficialModel, FailuresAnswerZeroAndStillDestroyTheTemplate) {
    {
        SCOPED_TRACE("no member");
        member = 0;
        EXPECT_EQ(create(), 0u);
        EXPECT_EQ(log.count(gva::EngSkeletonCreateCopy), 0u);
        expect_template_gone();
    }
    {
        SCOPED_TRACE("the second node fails: the copy and the first node go");
        member = place(252);
        // The previous part left this word 0, and with 0 the call would end before it reached the
        // nodes.
        store32(kSharedSkeletonTemplate, template_);
        log.clear();
        const GuestVa a = place(16);
        // The first creation succeeds and the second answers 0.
        nodes = {a, 0};
        EXPECT_EQ(create(), 0u);
        EXPECT_EQ(log.count(gva::EngNodeAddChild), 0u);
        // The record is not touched until both nodes exist.
        EXPECT_EQ(log.count(gva::CrtMemset), 0u);
        ASSERT_EQ(log.count(gva::EngNodeDestroy), 1u);
        EXPECT_EQ(log.calls_of(gva::EngNodeDestroy)[0].arg[0], a);
        const std::vector<CallLog::Call> destroys = log.calls_of(gva::EngSkeletonDestroy);
        // The copy goes first, then the template; the record does not own the copy yet.
        ASSERT_EQ(destroys.size(), 2u);
        EXPECT_EQ(destroys[0].arg[0], copy);
        expect_template_gone();
    }
    {
        SCOPED_TRACE("the model fails: what was made stays");
        store32(kSharedSkeletonTemplate, template_);
        log.clear();
        make_model = false;
        // Both queued nodes were used up above, so creation succeeds again and the run gets as far
        // as the model.
        EXPECT_EQ(create(), 0u);
        EXPECT_EQ(load32(kExtraPlayer + 148), 0u);
        // By now the record holds the copy, so it is kept and the one destruction below is the
        // template's.
        EXPECT_EQ(load32(kExtraPlayer + 144), copy);
        EXPECT_EQ(log.count(gva::AnimPlay), 0u);
        EXPECT_EQ(log.count(gva::EngGroupMemberSetCallbacks), 0u);
        EXPECT_EQ(log.count(gva::EngSkeletonDestroy), 1u);
        expect_template_gone();
    }
}
}  // namespace
