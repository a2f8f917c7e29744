// The sides' records: the member accessors, single members set up and released with their parts
// handed on, a side torn down, and both sides set up for a match.
#include <cstdint>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// These tests run the guest routines against side records in guest memory, while the engine, pack
// and task calls are answered by fakes that log their arguments. The fakes share the fixture's
// state: flag and task calls change members that later calls read, so a guest routine sees the
// effect of its earlier steps. A test prepares member words, makes a guest call, then checks the
// records and the log, and it often clears the log so that counts cover just the next step. The
// set-up tests extend the same fixture with switches that make one stage fail at a time.
GUEST_EXTERN(EngSkeletonDetachNodes, 0x19E488)
GUEST_EXTERN(SideIsInRange1To4, 0x155529)
GUEST_EXTERN(SideIsValidSide, 0x15AB69)
GUEST_EXTERN(GetGameFlags, 0x098050)
GUEST_EXTERN(RequestPlayerGroundMark, 0x0CACCE)
GUEST_EXTERN(ReleaseObjectModel, 0x0DD6F3)
GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackCloseSlot, 0x07468A)
GUEST_EXTERN(ClearGameFlags, 0x0E9F98)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskWait, 0x12BD95)
GUEST_EXTERN(TaskKillByKey, 0x12BDA6)
GUEST_EXTERN(TaskExists, 0x12C035)

namespace {
using namespace side;

// These addresses serve as recognisable handles: the fakes give them out, and the tests look for
// them in later arguments and in the side record. kSlot plays the same part for the pack, as the
// number returned by the open call must come back in the close call.
constexpr GuestVa kGroup = 0x00583000, kDict = 0x00581000, kSaved = 0x00582000;
constexpr uint32_t kSlot = 6;

// The flag word uses bit 8 for side 0 and bit 16 for side 1. Together with the task switch it
// decides whether the shared task has to start, stay or end, so a test that sets one by hand
// should keep the other consistent.
class SideObjects : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        clear_sides();
        log.fake(gva::SideIsValidSide, [](const CallLog::Call& c) { return c.arg[0] < 2 ? 1u : 0u; });
        // The subtraction is unsigned, so 0 wraps to 0xFFFFFFFF and is refused, while 1 to 4
        // become 0 to 3 and pass. The set-up cases with mode 0 and mode 5 probe the values just
        // outside this range.
        log.fake(gva::SideIsInRange1To4, [](const CallLog::Call& c) { return c.arg[0] - 1 < 4 ? 1u : 0u; });
        log.fake(gva::GetGameFlags, [this](const CallLog::Call&) { return flags; });
        log.fake(gva::SetGameFlags, [this](const CallLog::Call& c) {
            flags |= c.arg[0];
            return 0u;
        });
        log.fake(gva::ClearGameFlags, [this](const CallLog::Call& c) {
            flags &= ~c.arg[0];
            return 0u;
        });
        // Existence follows the create and kill fakes below, which lets a test tell a first start
        // from a repeated one: once a task was created, the second member's set-up must not create
        // another.
        log.fake(gva::TaskExists, [this](const CallLog::Call&) { return task ? 1u : 0u; });
        log.fake(gva::TaskCreate, [this](const CallLog::Call&) {
            task = true;
            return 1u;
        });
        log.fake(gva::TaskKillByKey, [this](const CallLog::Call&) {
            task = false;
            return 0u;
        });
        for (const GuestVa va : {gva::ReleaseObjectModel, gva::EngGroupSetPendingFlags, gva::EngGroupSetEnabled,
                                 gva::EngGroupMemberAssignSet, gva::EngGroupApplyFlags, gva::EngGroupBuildModel})
            log.fake(va);
        // Member pointers are computed from the index, so a logged pointer reveals which member
        // was meant: member 17 gives 0x590000 + 0x100 * 17 = 0x591100.
        log.fake(gva::EngGroupGetMember, [](const CallLog::Call& c) { return 0x590000 + 0x100 * c.arg[1]; });
        log.fake(gva::EngGroupGetPart96, [](const CallLog::Call& c) { return c.arg[0] + 96; });
        // This answer is the record count that bounds a layer index. It is read from the fixture
        // at call time, so a test can lower it halfway to make an index that was good fall out of
        // range.
        log.fake(gva::ObjGetField8, [this](const CallLog::Call&) { return records; });
    }
    GuestVa m(uint32_t s, uint32_t k) const { return member_at(side_at(s), k); }
    // Member k of side s loaded, with its three parts: own handles or borrowed from `owner`.
    void loaded(uint32_t s, uint32_t k, uint32_t handle, uint32_t owner, int32_t slot) {
        // Objects are numbered 11 per side plus the member index, so member 17 of side 1 gets
        // player(11 + 17), that is player(28). A member owns its parts when the owner words hold
        // its own index; a borrower holds another member's index.
        store32(m(s, k) + kDone, 1);
        store32(m(s, k) + kObject, player(11 * s + k));
        for (const uint32_t w : {kKey0, kKey1, kKey2}) store32(m(s, k) + w, handle);
        for (const uint32_t w : {kOwner0, kOwner1, kOwner2}) store32(m(s, k) + w, owner);
        for (const uint32_t w : {kLayer0, kLayer1, kLayer2}) store32(m(s, k) + w, static_cast<uint32_t>(slot));
    }
    // Collects the calls that empty stages of a layer record. The first argument, the group's part
    // at +96, is left out of the rows and checked separately by the test.
    std::vector<std::vector<uint32_t>> clears() const {
        std::vector<std::vector<uint32_t>> out;
        for (const CallLog::Call& c : log.calls_of(gva::EngGroupBuildModel)) out.push_back({c.arg[1], c.arg[2], c.arg[3], load32(cpu.esp)});
        return out;
    }
    uint32_t flags = 0, records = 54;
    bool task = false;
};

TEST_F(SideObjects, TheAccessorsAnswerForValidSidesAndMembersOnly) {
    // 17 and 18 sit on either side of the upper limit. 0xFFFFFFFF would be -1 if read as signed,
    // so refusing it shows that a negative index does not slip under the limit.
    for (const auto& [k, valid] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {17, 1}, {18, 0}, {0xFFFFFFFF, 0}})
        EXPECT_EQ(call_guest(gva::IsValidSideMember, {k}), valid) << k;
    loaded(1, 17, 5, 17, 0);
    EXPECT_EQ(call_guest(gva::SideMemberGetFlag, {1, 17}), 1u);
    EXPECT_EQ(call_guest(gva::SideMemberGetObject, {1, 17}), player(28));
    EXPECT_EQ(call_guest(gva::SideMemberGetObject, {2, 17}), 0u);
    EXPECT_EQ(call_guest(gva::SideMemberGetFlag, {1, 18}), 0u);
    store32(0x3B7FF0, 1);
    EXPECT_EQ(call_guest(gva::IsSetupLoading, {}), 1u);

    // Enabling needs a group and a loaded member.
    EXPECT_EQ(call_guest(gva::SideMemberSetEnabled, {1, 17, 1}), 0u);
    EXPECT_EQ(log.count(gva::EngGroupSetEnabled), 0u);
    // The first word of the side record is its group. It was zero until here, which is why the
    // identical call above reached no engine function although member 17 was already loaded.
    store32(side_at(1), kGroup);
    call_guest(gva::SideMemberSetEnabled, {1, 17, 1});
    // Member 16 was not loaded, so having the group is not enough. The log must hold a single
    // call, the one for member 17.
    call_guest(gva::SideMemberSetEnabled, {1, 16, 1});
    ASSERT_EQ(log.count(gva::EngGroupSetEnabled), 1u);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetEnabled)[0].arg[0], 0x590000u + 0x1100);
}

TEST_F(SideObjects, ReleasingAnOwnerHandsItsPartsToTheFirstBorrowerAndTheLastUserFreesThem) {
    // Member 3 owns handle 0x77 on record 9, and members 5 and 8 borrow it with empty handles.
    // Member 9 owns a different record, 4, and stands by to show that a neighbour is not touched.
    store32(side_at(0), kGroup);
    loaded(0, 3, 0x77, 3, 9);
    loaded(0, 5, 0, 3, 9);
    loaded(0, 8, 0, 3, 9);
    loaded(0, 9, 0x55, 9, 4);
    call_guest(gva::SideMemberRelease, {0, 3});
    // Member 5, the lowest borrower, takes over the handle, becomes its own owner and keeps record
    // 9. Member 8 is redirected to owner 5 and its own layer word becomes 0xFFFFFFFF, the mark for
    // no record. Nothing is emptied, because the record still has users.
    EXPECT_EQ(load32(m(0, 5) + kKey0), 0x77u);
    EXPECT_EQ(load32(m(0, 5) + kOwner0), 5u);
    EXPECT_EQ(load32(m(0, 5) + kLayer0), 9u);
    EXPECT_EQ(load32(m(0, 8) + kOwner1), 5u);
    EXPECT_EQ(load32(m(0, 8) + kLayer2), 0xFFFFFFFFu);
    EXPECT_TRUE(clears().empty());
    EXPECT_EQ(load32(m(0, 3) + kDone), 0u);
    EXPECT_EQ(load32(m(0, 3) + kObject), 0u);
    EXPECT_EQ(load32(m(0, 3) + kKey0), 0x77u);  // its own words are left
    EXPECT_EQ(log.calls_of(gva::ReleaseObjectModel).at(0).arg[0], player(3));
    // The leaving member drops its three parts in the group one by one, each call carrying
    // 0xFFFFFFFF as its third argument. Its object model is released as well, even though the
    // shared parts live on.
    EXPECT_EQ(log.count(gva::EngGroupMemberAssignSet), 3u);
    for (const CallLog::Call& c : log.calls_of(gva::EngGroupMemberAssignSet)) EXPECT_EQ(c.arg[2], 0xFFFFFFFFu);

    // A borrower leaving changes nothing; the last user empties 5 stages of A's record and 4 of B's
    // and C's, and every member pointing at the record loses it.
    log.clear();
    // Member 8 names member 5 as owner, so its leaving must not disturb the handle that member 5
    // took over.
    call_guest(gva::SideMemberRelease, {0, 8});
    EXPECT_TRUE(clears().empty());
    EXPECT_EQ(load32(m(0, 5) + kKey0), 0x77u);
    log.clear();
    store32(m(0, 12) + kLayer1, 9);  // not loaded, but pointing at the record
    call_guest(gva::SideMemberRelease, {0, 5});
    const std::vector<std::vector<uint32_t>> c = clears();
    // The 13 calls are 5 + 4 + 4. Rows 0 to 4 count stages 0 to 4 of the first part, then row 5
    // starts again at stage 0 for the second part, which ends with stage 3 in row 8.
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0], (std::vector<uint32_t>{0, 2, 0, c[0][3]}));
    EXPECT_EQ(c[4][2], 4u);
    EXPECT_EQ(c[5][2], 0u);
    EXPECT_EQ(c[8][2], 3u);
    for (const auto& call : log.calls_of(gva::EngGroupBuildModel)) EXPECT_EQ(call.arg[0], kGroup + 96);
    EXPECT_EQ(load32(m(0, 12) + kLayer1), 0xFFFFFFFFu);
    // Losing the record is decided by its index: member 12 pointed at 9 and is reset, while member
    // 9 points at 4 and keeps it.
    EXPECT_EQ(load32(m(0, 9) + kLayer0), 4u);

    // A record index not below the record count empties nothing.
    log.clear();
    // With a count of 4, index 4 fails the test 4 < 4. The stages are skipped, yet the member's
    // layer word is still reset, so the bound guards the emptying and not the rest of the release.
    records = 4;
    call_guest(gva::SideMemberRelease, {0, 9});
    EXPECT_TRUE(clears().empty());
    EXPECT_EQ(load32(m(0, 9) + kLayer0), 0xFFFFFFFFu);
    // Not loaded, no group or a bad side: nothing.
    log.clear();
    // The previous release cleared the done word of member 9, which makes this a repeat on an
    // unloaded member. Side 2 is refused before a record is looked at.
    call_guest(gva::SideMemberRelease, {0, 9});
    call_guest(gva::SideMemberRelease, {2, 0});
    EXPECT_EQ(log.count(gva::ReleaseObjectModel), 0u);
}

TEST_F(SideObjects, ASideReleaseTearsEverythingDownAndTheTaskEndsWithTheLastSide) {
    // Both side bits are set, so releasing side 0 must leave 16 behind and keep the task alive for
    // side 1.
    flags = 8 | 16;
    task = true;
    const GuestVa rec = side_at(0);
    store32(rec, kGroup), store32(rec + 4, 0x5A0000), store32(rec + 8, 0x5A1000), store32(rec + 0x28, 0x5A2000);
    store32(rec + kSkeletonTemplate, 0x5A3000);
    loaded(0, 0, 1, 0, 0);
    // Pending without done stands for a member whose loading had begun but not finished. The
    // teardown has to clear that word too.
    store32(m(0, 1) + kPending, 1);
    for (const GuestVa va : {gva::EngSkeletonDetachNodes, gva::EngSkeletonDestroy, gva::EngGroupDestroy, gva::EngNodeDestroy,
                             gva::EngNodeDestroyHierarchy, gva::SlotObjectRelease})
        log.fake(va);
    call_guest(gva::SideObjectsRelease, {0});
    EXPECT_EQ(flags, 16u);
    // The object release runs for the whole range of 18 members, although just member 0 was
    // loaded.
    EXPECT_EQ(log.count(gva::ReleaseObjectModel), 18u);
    EXPECT_EQ(load32(m(0, 0) + kObject), 0u);
    EXPECT_EQ(load32(m(0, 0) + kDone), 0u);
    EXPECT_EQ(load32(m(0, 1) + kPending), 0u);
    EXPECT_EQ(log.calls_of(gva::EngSkeletonDetachNodes).at(0).arg[0], 0x5A3000u);
    EXPECT_EQ(log.calls_of(gva::EngSkeletonDestroy).at(0).arg[0], 0x5A3000u);
    EXPECT_EQ(log.calls_of(gva::EngGroupDestroy).at(0).arg[0], kGroup);
    EXPECT_EQ(log.calls_of(gva::EngNodeDestroy).at(0).arg[0], 0x5A2000u);
    EXPECT_EQ(log.calls_of(gva::EngNodeDestroyHierarchy).at(0).arg[0], 0x5A0000u);
    EXPECT_EQ((std::vector<uint32_t>{load32(rec), load32(rec + 4), load32(rec + 0x28), load32(rec + kSkeletonTemplate)}),
              (std::vector<uint32_t>{0, 0, 0, 0}));
    // The word at +8 keeps its value while its neighbours are zeroed, so a nonzero value there
    // does not prove that the side is still up.
    EXPECT_EQ(load32(rec + 8), 0x5A1000u);
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease).at(0).arg[0], 11u);
    EXPECT_TRUE(task);

    log.clear();
    // Side 0 is visited a second time, which must be harmless: its group word is already zero and
    // side 1 was given no group, so no group is destroyed. The second slot object released is 12,
    // following 11 for side 0.
    call_guest(gva::AllSidesObjectsRelease, {});
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(task);
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease).at(1).arg[0], 12u);
    EXPECT_EQ(log.count(gva::EngGroupDestroy), 0u);
    // A bad side still ends the task when no side is up.
    task = true;
    call_guest(gva::SideObjectsRelease, {5});
    EXPECT_FALSE(task);
}

// Adds what a complete member set-up needs. With the switches left on, each stage succeeds;
// turning one off makes the matching fake answer 0, so the guest code leaves at that point.
class SideMemberSetUpTest : public SideObjects {
protected:
    void SetUp() override {
        SideObjects::SetUp();
        parts = place(kPartBytes * kMembers);
        // The parts pointer is planted in entry 65 of a table with 16-byte entries. The
        // scene-entry fake computes its address by the same formula, so the guest code finds these
        // parts just when it asks for entry 65.
        store32(0x2F0EC0 + 16 * 65 + kSceneParts, parts);
        log.fake(gva::PackOpenSlot, kSlot);
        log.fake(gva::PackCloseSlot);
        log.fake(gva::EngTexDictGetCurrent, kSaved);
        log.fake(gva::EngTexDictSetCurrent);
        log.fake(gva::SlotObjectGet, [this](const CallLog::Call&) { return have_dict ? kDict : 0u; });
        log.fake(gva::EngTexDictCreate, kDict);
        log.fake(gva::SlotObjectReplace);
        log.fake(gva::GetTeamSceneEntry, [this](const CallLog::Call& c) { return entry ? 0x2F0EC0 + 16 * c.arg[0] : 0u; });
        log.fake(gva::FillMemberLayers, [this](const CallLog::Call&) { return resources ? 1u : 0u; });
        log.fake(gva::EngGroupCreate, [this](const CallLog::Call&) { return make_group ? kGroup : 0u; });
        log.fake(gva::EngGroupDestroy);
        log.fake(gva::LoadSideLayers, [this](const CallLog::Call&) { return bind ? 1u : 0u; });
        for (const GuestVa va : {gva::CreateSideMemberModels, gva::BuildSideDirectionRig, gva::AttachSideMemberTextures,
                                 gva::PruneUnusedTextures, gva::SideObjectAnimate})
            log.fake(va);
    }
    uint32_t set_up(uint32_t s, uint32_t k, uint32_t mode = 2) {
        return call_guest(gva::SideMemberSetUp, {s, k, 3, 1, 40, 5, 900, mode, 7});
    }
    GuestVa parts = 0;
    bool have_dict = true, entry = true, resources = true, make_group = true, bind = true;
};

TEST_F(SideMemberSetUpTest, AFirstMemberMakesTheGroupAndRunsTheStagesInOrder) {
    // A layer index left over from before must not survive the making of a new group. Member 6 is
    // not the one being set up, so its reset shows that the other members are covered too.
    store32(m(1, 6) + kLayer2, 3);
    EXPECT_EQ(set_up(1, 4), 1u);
    const GuestVa p = parts + kPartBytes * 4;
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < 6; ++i) words.push_back(load32(p + 4 * i));
    // The arguments 3 and 5 are each written twice and 40 and 900 once, giving six words in the
    // part record of member 4, at parts + kPartBytes * 4.
    EXPECT_EQ(words, (std::vector<uint32_t>{3, 3, 40, 5, 5, 900}));
    EXPECT_EQ(log.calls_of(gva::GetTeamSceneEntry).at(0).arg[0], 65u);
    EXPECT_EQ(log.calls_of(gva::PackOpenSlot).at(0).arg[0], 0x2FBCBCu);
    EXPECT_EQ(log.calls_of(gva::PackCloseSlot).at(0).arg[0], kSlot);
    EXPECT_EQ(log.calls_of(gva::SlotObjectGet).at(0).arg[0], 12u);
    // The side's dictionary is current during the work, and the one that was current before is put
    // back afterwards. Without the second call, later texture work would go on in this side's
    // dictionary.
    EXPECT_EQ(log.calls_of(gva::EngTexDictSetCurrent).at(0).arg[0], kDict);
    EXPECT_EQ(log.calls_of(gva::EngTexDictSetCurrent).at(1).arg[0], kSaved);
    const CallLog::Call create = log.calls_of(gva::EngGroupCreate).at(0);
    // The 18 matches the valid member indexes 0 to 17, and 54 equals the record count that the
    // fixture reports for a group.
    EXPECT_EQ((std::vector<uint32_t>{create.arg[0], create.arg[1], create.arg[2]}), (std::vector<uint32_t>{18, 54, 3}));
    EXPECT_EQ(load32(m(1, 6) + kLayer2), 0xFFFFFFFFu);
    EXPECT_EQ(log.calls_of(gva::LoadSideLayers).at(0).arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::LoadSideLayers).at(0).arg[1], kSlot);
    std::vector<GuestVa> stages;
    for (const GuestVa va : log.order())
        if (va == gva::FillMemberLayers || va == gva::LoadSideLayers || va == gva::CreateSideMemberModels ||
            va == gva::BuildSideDirectionRig || va == gva::AttachSideMemberTextures || va == gva::PruneUnusedTextures ||
            va == gva::SideObjectAnimate || va == gva::EngGroupSetEnabled || va == gva::EngGroupApplyFlags)
            stages.push_back(va);
    // The log is filtered to the stages, so unrelated calls in between are allowed but a swapped
    // or missing stage fails. Layers must be bound before models are made, and pruning follows the
    // texture attachment, since it judges textures by what the materials use.
    EXPECT_EQ(stages, (std::vector<GuestVa>{gva::FillMemberLayers, gva::LoadSideLayers, gva::CreateSideMemberModels,
                                            gva::BuildSideDirectionRig, gva::AttachSideMemberTextures, gva::PruneUnusedTextures,
                                            gva::SideObjectAnimate, gva::EngGroupSetEnabled, gva::EngGroupApplyFlags}));
    EXPECT_EQ(log.calls_of(gva::BuildSideDirectionRig).at(0).arg[2], side_at(1) + 8);
    // Pending has to drop and done has to rise on success; the accessors and the release depend on
    // the done word.
    EXPECT_EQ(load32(m(1, 4) + kPending), 0u);
    EXPECT_EQ(load32(m(1, 4) + kDone), 1u);
    EXPECT_EQ(load32(side_at(1)), kGroup);
    EXPECT_EQ(flags, 16u);
    EXPECT_EQ(log.calls_of(gva::TaskCreate).at(0).arg[0], 0x2FBCC8u);
    EXPECT_EQ(log.calls_of(gva::TaskCreate).at(0).arg[3], gva::SideObjectsTask);

    // A second member: the group kept with all its pending flags, no rig, no dictionary made.
    log.clear();
    // The slot object now answers 0, so a dictionary has to be created and stored under 12, the
    // same slot object that side 1 looked up before.
    have_dict = false;
    EXPECT_EQ(set_up(1, 5), 1u);
    EXPECT_EQ(log.count(gva::EngGroupCreate), 0u);
    EXPECT_EQ(log.calls_of(gva::EngGroupSetPendingFlags).at(0).arg[1], 0xFFu);
    EXPECT_EQ(log.count(gva::BuildSideDirectionRig), 0u);
    EXPECT_EQ(log.calls_of(gva::SlotObjectReplace).at(0).arg[0], 12u);
    EXPECT_EQ(log.count(gva::TaskCreate), 0u);
}

TEST_F(SideMemberSetUpTest, EachRequiredStepEndsTheBuildAfterItsCleanUp) {
    // The last two fields tell how far a case gets. Once the pack slot was opened it must be
    // closed on failure, and a group made during the failed call must be destroyed; a case that
    // stops earlier expects neither.
    struct Case {
        const char* what;
        uint32_t side, k, mode;
        bool entry, resources, make_group, bind, opened, group_destroyed;
    };
    const Case cases[] = {
        {"a bad side", 2, 0, 2, true, true, true, true, false, false},
        {"a bad member", 0, 18, 2, true, true, true, true, false, false},
        {"mode 0", 0, 1, 0, true, true, true, true, false, false},
        {"mode 5", 0, 1, 5, true, true, true, true, false, false},
        {"no visual entry", 0, 1, 2, false, true, true, true, false, false},
        {"no resources", 0, 1, 2, true, false, true, true, true, false},
        {"no group", 0, 1, 2, true, true, false, true, true, false},
        {"binding refused", 0, 1, 2, true, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        log.clear();
        // A refused binding is the one case that already has a new group, so it expects both the
        // close and the destroy. A failed group creation expects the close alone.
        entry = c.entry, resources = c.resources, make_group = c.make_group, bind = c.bind;
        EXPECT_EQ(set_up(c.side, c.k, c.mode), 0u) << c.what;
        EXPECT_EQ(log.count(gva::PackCloseSlot), c.opened ? 1u : 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngGroupDestroy), c.group_destroyed ? 1u : 0u) << c.what;
        // A group word left behind after a failure would make the next set-up treat the side as
        // already started and skip the creation of its group.
        EXPECT_EQ(load32(side_at(0)), 0u) << c.what;
        // A bad side or member has no record of its own, so its address must not be computed and
        // read.
        if (c.side < 2 && c.k < 18) {
            EXPECT_EQ(load32(m(c.side, c.k) + kPending), 0u) << c.what;
        }
        EXPECT_EQ(flags, 0u) << c.what;
    }
    // A member loading or loaded is not set up again; a loaded one is released by the clean-up.
    entry = resources = make_group = bind = true;
    store32(side_at(0), kGroup);
    loaded(0, 2, 1, 2, 0);
    log.clear();
    // A result of 0 does not mean that nothing changed: this call unloads member 2, so a caller
    // must not repeat a set-up to find out whether a member is ready.
    EXPECT_EQ(set_up(0, 2), 0u);
    EXPECT_EQ(log.count(gva::FillMemberLayers), 0u);
    EXPECT_EQ(load32(m(0, 2) + kDone), 0u);
    EXPECT_EQ(log.count(gva::ReleaseObjectModel), 1u);
}

TEST_F(SideObjects, BothSidesAreSetUpWithTheirTeamsVariantsAndAFrameBetween) {
    std::vector<std::vector<uint32_t>> loads;
    uint32_t succeed = 3;  // bit s: side s loads
    log.fake(gva::LoadSideTeam, [&](const CallLog::Call& c) {
        loads.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3]});
        // The shift binds tighter than the mask, so this picks the bit of the side. With succeed =
        // 2, side 0 gives 0 and fails, and side 1 gives 1 and loads.
        if ((succeed >> c.arg[1] & 1) == 0) return 0u;
        // On success the fake leaves the side bit and the group word behind as a real load would,
        // because the steps after loading look at this state.
        flags |= c.arg[1] != 0 ? 16 : 8;
        store32(side_at(c.arg[1]), kGroup);
        return 1u;
    });
    log.fake(gva::TaskWait);
    // The answer depends on the order of the two teams: 4 against 9 gives 1, and 9 against 4 gives
    // 0. This is the variant in the third column of loads.
    log.fake(gva::TeamListContains, [](const CallLog::Call& c) { return c.arg[0] == 4 && c.arg[1] == 9 ? 1u : 0u; });
    log.fake(gva::EngGroupGetWord16, 11);
    log.fake(gva::RequestPlayerGroundMark);
    for (uint32_t k = 0; k < 11; ++k) store32(m(0, k) + kObject, k == 3 ? 0 : player(k));

    EXPECT_EQ(call_guest(gva::LoadSideObjects, {1, 4, 9, 2, 7, 1}), 1u);
    // The leading 1 swaps the teams, so 9 goes to side 0 and 4 to side 1. The variant follows the
    // team and not the side: team 4 keeps 1 here and also in the unswapped call below.
    EXPECT_EQ(loads, (std::vector<std::vector<uint32_t>>{{9, 0, 0, 2}, {4, 1, 1, 2}}));
    EXPECT_EQ(log.calls_of(gva::LoadSideTeam).at(0).arg[3], 2u);
    std::vector<GuestVa> order;
    for (const GuestVa va : log.order())
        if (va == gva::LoadSideTeam || va == gva::TaskWait) order.push_back(va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::LoadSideTeam, gva::TaskWait, gva::LoadSideTeam}));
    EXPECT_EQ(log.calls_of(gva::TaskCreate).at(0).arg[0], 0x2FBCB4u);
    EXPECT_EQ(log.count(gva::RequestPlayerGroundMark), 10u);  // side 0's ten objects; side 1 has none

    // Unswapped, no wait, only side 1 up: 0, yet the task starts and side 1's objects are marked.
    loads.clear();
    log.clear();
    // The flags and the task must be reset, or the state of the first call would hide whether this
    // one starts the task itself.
    flags = 0, task = false, succeed = 2;
    store32(side_at(0), 0);
    for (uint32_t k = 0; k < 11; ++k) store32(m(1, k) + kObject, player(11 + k));
    EXPECT_EQ(call_guest(gva::LoadSideObjects, {0, 4, 9, 3, 7, 0}), 0u);
    EXPECT_EQ(loads, (std::vector<std::vector<uint32_t>>{{4, 0, 1, 3}, {9, 1, 0, 3}}));
    EXPECT_EQ(log.count(gva::TaskWait), 0u);
    EXPECT_TRUE(task);
    // Side 0 still holds its ten objects from the first part, but its group is gone, so they are
    // passed over. The count is the 11 of side 1, beginning with player(11).
    EXPECT_EQ(log.count(gva::RequestPlayerGroundMark), 11u);
    EXPECT_EQ(log.calls_of(gva::RequestPlayerGroundMark).at(0).arg[0], player(11));
}
}  // namespace
