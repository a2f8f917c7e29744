// The side scene load as a root over faked stages: the pack and dictionary of the team, the stage
// order, the members' words, the game flag and the side task, and the release after a failure.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// Calls LoadSideTeam with its stages faked, so that what is tested is the root's own work: the
// order of the stages, the arguments passed between them, and the clean-up. Flags in the fixture
// choose which stage fails, and the log keeps the calls and their sequence. Two fakes copy the
// loading flag and the current dictionary while the load is running, because the root puts both
// back before it returns. Each call to load reuses the same side records, so words left by one
// load are seen by the next.
GUEST_EXTERN(SideIsInRange1To4, 0x155529)
GUEST_EXTERN(SideIsValidSide, 0x15AB69)
GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackCloseSlot, 0x07468A)
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskExists, 0x12C035)

namespace {
using namespace side;

// Four different handles, so a check can tell the pack, the side's dictionary, the saved
// dictionary and the group apart.
constexpr GuestVa kPack = 0x00580000, kDict = 0x00581000, kSaved = 0x00582000, kGroup = 0x00583000;
constexpr uint32_t kSlot = 5, kTeam = 9;

class SideScene : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        entry = 0x2F0EC0 + 16 * kTeam;
        store32(entry + kScenePack, text("team9.pak"));
        store32(entry + kSceneDictEntry, text("team9.txd"));
        current_dict = kSaved;
        log.fake(gva::SideIsValidSide, [](const CallLog::Call& c) { return c.arg[0] < 2 ? 1u : 0u; });
        // The subtraction is unsigned, so 0 wraps to a huge number and fails along with 5, while 1
        // to 4 pass.
        log.fake(gva::SideIsInRange1To4, [](const CallLog::Call& c) { return c.arg[0] - 1 < 4 ? 1u : 0u; });
        log.fake(gva::PackLoadInMemory, [this](const CallLog::Call&) { return pack_loads ? kPack : 0u; });
        log.fake(gva::PackOpenSlot, kSlot);
        // Reports success without filling in the result, so the tests can only check that the
        // result's address is passed on.
        log.fake(gva::PackFindEntry, 1);
        log.fake(gva::PackFree);
        log.fake(gva::PackCloseSlot);
        log.fake(gva::SlotObjectLoad, kDict);
        log.fake(gva::SlotObjectReplace);
        log.fake(gva::EngTexDictCreate, kDict);
        log.fake(gva::EngTexDictSetCurrent, [this](const CallLog::Call& c) {
            current_dict = c.arg[0];
            return c.arg[0];
        });
        // The loading flag is read here because it is 0 again by the time the load returns. The
        // on_fill hook lets a test look at the member records at this same point.
        log.fake(gva::FillMemberLayers, [this](const CallLog::Call&) {
            loading_seen = load32(kSideSceneLoading);
            if (on_fill) on_fill();
            return fill ? 1u : 0u;
        });
        // An arbitrary count that the test expects to find as the group's second argument.
        log.fake(gva::CountPendingLayerOwners, 7);
        log.fake(gva::EngGroupCreate, kGroup);
        log.fake(gva::EngGroupDestroy);
        log.fake(gva::LoadSideLayers, [this](const CallLog::Call& c) {
            // Succeeds when layers is set and at least one of the first two arguments is nonzero.
            // With both 0 it fails even though layers is true, which lets a pack that did not load
            // fail at this stage.
            dict_during_load = current_dict;
            return layers && c.arg[0] != 0 ? 1u : (layers && c.arg[1] != 0 ? 1u : 0u);
        });
        // These answer 0 and the load must still return 1.
        for (const GuestVa va : {gva::CreateSideMemberModels, gva::BuildSideDirectionRig, gva::SideSceneNoOpStep,
                                 gva::BuildSideMemberTextures, gva::AttachSideMemberTextures, gva::PruneUnusedTextures})
            log.fake(va, 0);  // results the root does not test
        log.fake(gva::SideObjectAnimate);
        // Member record 3 is missing and the others get a distinct nonzero address, so enabling
        // must skip one member and go on with the rest.
        log.fake(gva::EngGroupGetMember, [](const CallLog::Call& c) { return c.arg[1] == 3 ? 0u : 0x590000 + c.arg[1]; });
        log.fake(gva::EngGroupSetEnabled);
        log.fake(gva::EngGroupApplyFlags);
        log.fake(gva::SetGameFlags);
        log.fake(gva::TaskExists, [this](const CallLog::Call&) { return task_exists ? 1u : 0u; });
        // Creating the task makes TaskExists answer 1 from then on, so a second load in the same
        // test finds it running.
        log.fake(gva::TaskCreate, [this](const CallLog::Call&) {
            task_exists = true;
            return 1u;
        });
        log.fake(gva::SideObjectsRelease);
    }
    uint32_t load(uint32_t team, uint32_t side_index, uint32_t mode = 2, uint32_t count = 11) {
        // The third and fifth arguments are the same for each test here. By default the mode is 2
        // and the count 11.
        return call_guest(gva::LoadSideTeam, {team, side_index, 1, mode, 7, count});
    }
    bool called(GuestVa va) const { return log.count(va) != 0; }

    GuestVa entry = 0, dict_during_load = 0;
    uint32_t loading_seen = 0;
    bool pack_loads = true, fill = true, layers = true, task_exists = false;
    std::function<void()> on_fill;
};

TEST_F(SideScene, ATeamWithItsOwnPackIsLoadedThroughEveryStageInOrder) {
    const GuestVa rec = side_at(1);
    // Member 4 starts as done but must still be animated and end as done. Member 11 lies past the
    // count, and its word must still be 0 at the end.
    store32(member_at(rec, 4) + kDone, 1);  // done in an earlier load
    store32(member_at(rec, 11) + kDone, 0);
    EXPECT_EQ(load(kTeam, 1), 1u);

    EXPECT_EQ(loading_seen, 1u);
    EXPECT_EQ(load32(kSideSceneLoading), 0u);
    EXPECT_EQ(text_at(log.calls_of(gva::PackLoadInMemory).at(0).arg[0]), "team9.pak");
    EXPECT_FALSE(called(gva::PackOpenSlot));
    const CallLog::Call find = log.calls_of(gva::PackFindEntry).at(0);
    EXPECT_EQ(find.arg[0], kPack);
    EXPECT_EQ(text_at(find.arg[1]), "team9.txd");
    const CallLog::Call slot_load = log.calls_of(gva::SlotObjectLoad).at(0);
    // Side 1 uses slot 12 and side 0 slot 11. The last argument is the address that PackFindEntry
    // was given for its result, so the found entry goes straight into the slot load.
    EXPECT_EQ((std::vector<uint32_t>{slot_load.arg[0], slot_load.arg[1], slot_load.arg[2]}),
              (std::vector<uint32_t>{12, 3, find.arg[2]}));
    EXPECT_EQ(dict_during_load, kDict);
    EXPECT_EQ(current_dict, kSaved);
    const CallLog::Call create = log.calls_of(gva::EngGroupCreate).at(0);
    // Eleven members, then the 7 from CountPendingLayerOwners.
    EXPECT_EQ((std::vector<uint32_t>{create.arg[0], create.arg[1], create.arg[2]}), (std::vector<uint32_t>{11, 7, 3}));

    // The stages in order, then the members, the group's flags, the record, the packs.
    std::vector<GuestVa> order;
    // The log holds other calls too, so only the stages are picked out. ResetMemberLayerIndexes
    // passes this filter but is not in the expected list, so the comparison would fail if it
    // turned up in the log.
    for (const GuestVa va : log.order())
        if (va == gva::ResetMemberLayerIndexes || va == gva::FillMemberLayers || va == gva::LoadSideLayers ||
            va == gva::CreateSideMemberModels || va == gva::BuildSideDirectionRig || va == gva::SideSceneNoOpStep ||
            va == gva::BuildSideMemberTextures || va == gva::AttachSideMemberTextures || va == gva::PruneUnusedTextures ||
            va == gva::EngGroupApplyFlags || va == gva::PackFree || va == gva::SetGameFlags)
            order.push_back(va);
    EXPECT_EQ(order, (std::vector<GuestVa>{gva::FillMemberLayers, gva::LoadSideLayers, gva::CreateSideMemberModels,
                                           gva::BuildSideDirectionRig, gva::SideSceneNoOpStep, gva::BuildSideMemberTextures,
                                           gva::AttachSideMemberTextures, gva::PruneUnusedTextures, gva::EngGroupApplyFlags,
                                           gva::PackFree, gva::SetGameFlags}));
    const CallLog::Call rig = log.calls_of(gva::BuildSideDirectionRig).at(0);
    // The rig is built inside the side record, 8 bytes from its start.
    EXPECT_EQ((std::vector<uint32_t>{rig.arg[0], rig.arg[1], rig.arg[2], rig.arg[3]}),
              (std::vector<uint32_t>{rec, kGroup, rec + 8, 2}));
    EXPECT_EQ(log.calls_of(gva::BuildSideMemberTextures).at(0).arg[1], kTeam);
    EXPECT_EQ(log.count(gva::SideObjectAnimate), 11u);
    EXPECT_EQ(log.count(gva::EngGroupSetEnabled), 10u);  // member record 3 missing
    for (uint32_t k = 0; k < 11; ++k) {
        EXPECT_EQ(load32(member_at(rec, k) + kPending), 0u) << k;
        EXPECT_EQ(load32(member_at(rec, k) + kDone), 1u) << k;
    }
    EXPECT_EQ(load32(member_at(rec, 11) + kDone), 0u);
    EXPECT_EQ(load32(rec + 0), kGroup);
    // The flag is 8 for side 0 and 16 for side 1.
    EXPECT_EQ(log.calls_of(gva::SetGameFlags).at(0).arg[0], 16u);
    ASSERT_EQ(log.count(gva::TaskCreate), 1u);
    const CallLog::Call task = log.calls_of(gva::TaskCreate)[0];
    EXPECT_EQ((std::vector<uint32_t>{task.arg[0], task.arg[1], task.arg[2], task.arg[3]}),
              (std::vector<uint32_t>{0x2FBCAC, 30, 0, gva::SideObjectsTask}));
    EXPECT_FALSE(called(gva::SideObjectsRelease));
    EXPECT_FALSE(called(gva::EngGroupDestroy));

    // Side 0 after it: slot 11, flag 8, no second task.
    log.clear();
    // The first load set task_exists, so this one must find the task and not create it again.
    EXPECT_EQ(load(kTeam, 0), 1u);
    EXPECT_EQ(log.calls_of(gva::SlotObjectLoad).at(0).arg[0], 11u);
    EXPECT_EQ(log.calls_of(gva::SetGameFlags).at(0).arg[0], 8u);
    EXPECT_EQ(log.count(gva::TaskCreate), 0u);
}

TEST_F(SideScene, ATeamWithoutPackUsesTheCommonPacksSlotAndAnEmptyDictionary) {
    // A null pack name is what marks a team without its own pack.
    store32(entry + kScenePack, 0);
    // A count of 18 is the largest that is accepted, since 19 is among the failures below.
    EXPECT_EQ(load(kTeam, 0, 1, 18), 1u);
    EXPECT_EQ(log.calls_of(gva::PackOpenSlot).at(0).arg[0], 0x2FBCA0u);
    EXPECT_FALSE(called(gva::PackLoadInMemory));
    EXPECT_FALSE(called(gva::SlotObjectLoad));
    const CallLog::Call replace = log.calls_of(gva::SlotObjectReplace).at(0);
    // With no pack of its own to read from, the team gets a dictionary from EngTexDictCreate, put
    // into side 0's slot by SlotObjectReplace.
    EXPECT_EQ(replace.arg[0], 11u);
    EXPECT_EQ(replace.arg[1], kDict);
    EXPECT_EQ(log.calls_of(gva::PackCloseSlot).at(0).arg[0], kSlot);
    EXPECT_EQ(log.calls_of(gva::EngGroupCreate).at(0).arg[0], 18u);
    EXPECT_EQ(dict_during_load, kDict);
}

TEST_F(SideScene, FailuresReleaseTheSideAndCloseWhatWasOpened) {
    struct Case {
        const char* what;
        uint32_t team, side, mode, count;
        bool pack_loads, fill, layers, opened, group_destroyed;
    };
    // The first four are refused before any pack is touched, so opened is false. Missing member
    // layers fail before the group exists, so there is no group to destroy. In the two cases that
    // do destroy it, the failure comes after it was created.
    const Case cases[] = {
        {"a bad team", 66, 0, 2, 11, true, true, true, false, false},
        {"a bad side", kTeam, 2, 2, 11, true, true, true, false, false},
        {"a bad mode", kTeam, 0, 5, 11, true, true, true, false, false},
        {"more members than the record holds", kTeam, 0, 2, 19, true, true, true, false, false},
        {"a pack that does not load", kTeam, 1, 2, 11, false, true, true, true, true},
        {"member layers missing", kTeam, 1, 2, 11, true, false, true, true, false},
        {"layers that do not load", kTeam, 1, 2, 11, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        log.clear();
        pack_loads = c.pack_loads, fill = c.fill, layers = c.layers;
        current_dict = kSaved;
        // Side 2 has no record, so side 0's is cleared and checked in its place.
        store32(side_at(c.side < 2 ? c.side : 0), 0);
        // Member 18 of side 0 would lie in side 1's record, which a load of side 0 leaves alone.
        const GuestVa past_side0 = member_at(side_at(0), kMembers) + kPending;
        const uint32_t was = load32(past_side0);
        // The marker would be overwritten if the root prepared member records for a count of 19
        // before refusing it. The old word is put back afterwards so that the side 1 cases start
        // from a clean record.
        if (c.side == 0) store32(past_side0, 0x5A5A5A5A);
        EXPECT_EQ(load(c.team, c.side, c.mode, c.count), 0u) << c.what;
        if (c.side == 0) {
            EXPECT_EQ(load32(past_side0), 0x5A5A5A5Au) << c.what;
            store32(past_side0, was);
        }
        EXPECT_EQ(load32(kSideSceneLoading), 0u) << c.what;
        ASSERT_EQ(log.count(gva::SideObjectsRelease), 1u) << c.what;
        // The release gets the side number as it was passed in, even the invalid 2.
        EXPECT_EQ(log.calls_of(gva::SideObjectsRelease)[0].arg[0], c.side) << c.what;
        EXPECT_EQ(called(gva::PackLoadInMemory), c.opened) << c.what;
        // The pack is freed only if it was loaded. When the load gave 0 there is nothing to free.
        EXPECT_EQ(called(gva::PackFree), c.opened && c.pack_loads) << c.what;
        EXPECT_EQ(current_dict, kSaved) << c.what;
        EXPECT_EQ(called(gva::EngGroupDestroy), c.group_destroyed) << c.what;
        EXPECT_FALSE(called(gva::SetGameFlags)) << c.what;
        EXPECT_FALSE(called(gva::CreateSideMemberModels)) << c.what;
        EXPECT_EQ(load32(side_at(c.side < 2 ? c.side : 0)), 0u) << c.what;
    }
}

TEST_F(SideScene, PendingWordsAndLayerIndexesAreSetBeforeTheParts) {
    const GuestVa rec = side_at(0);
    // Member 2 is already done, so it must not become pending. Member 5 gets a layer index of 3 so
    // that its reset can be seen.
    store32(member_at(rec, 2) + kDone, 1);
    store32(member_at(rec, 5) + kLayer1, 3);
    // Failing at this stage ends the load right after the checks in on_fill.
    fill = false;
    on_fill = [&] {
        EXPECT_EQ(load32(member_at(rec, 0) + kPending), 1u);
        EXPECT_EQ(load32(member_at(rec, 2) + kPending), 0u);
        EXPECT_EQ(load32(member_at(rec, 4) + kPending), 1u);
        // With a count of 5 the members are 0 to 4, so member 5 is not pending. Its layer index is
        // reset all the same, which shows that the reset reaches past the count.
        EXPECT_EQ(load32(member_at(rec, 5) + kPending), 0u);  // count 5
        EXPECT_EQ(load32(member_at(rec, 5) + kLayer1), 0xFFFFFFFFu);
    };
    EXPECT_EQ(load(kTeam, 0, 2, 5), 0u);
}
}  // namespace
