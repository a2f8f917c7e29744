/*
 * Lets tests drive view updates, group membership and rendering on records in scratch guest
 * memory, with the surrounding engine calls replaced by fakes. SetUp writes the record offsets and
 * the view's callback words before it has the engine construct the view's record, then installs
 * the fakes, which append to a log or vector and in some cases answer from fields a test can
 * change. view_record() and view_list() give access to the engine's own state, and TearDown frees
 * the sector list before the base fixture is torn down.
 */
#pragma once
// Fixture of the view, membership and rendering tests: the world-tree fixture with a view whose
// own callbacks record (begin-update, end-update and sync log "begin"/"end"/"sync" and answer
// the view, or 0 while `view_answer` is 0), model groups as scratch records whose models the
// fake EngModelGroupForAllModels walks from `group_models`, and recording fakes for the node,
// matrix, sphere-test, pipeline and driver-function-22 calls.
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/world_tree_fixture.h"
#include "title/engine/core/matrix/eng_matrix.h"

namespace world_scene_test {
inline constexpr GuestVa kView = engine_test::kScratch + 0x5000, kCameraNode = kView + 0x200;
inline constexpr uint32_t kViewExt = 32, kGroupExt = 32;
inline constexpr GuestVa kGroups = engine_test::kScratch + 0x6000;  // 64 bytes apart
inline constexpr GuestVa kRoutines = stream_test::kTestRoutines + 0x800;
inline constexpr GuestVa kViewBegin = kRoutines, kViewEnd = kRoutines + 0x10, kViewSync = kRoutines + 0x20,
                         kDriver22 = kRoutines + 0x30, kGroupCalled = kRoutines + 0x40;
}  // namespace world_scene_test

class WorldSceneTest : public WorldTreeTest {
protected:
    void SetUp() override {
        WorldTreeTest::SetUp();
        using namespace world_scene_test;
        using namespace eng_world;
        store32(kViewPlaceOffset, kViewExt);
        store32(kGroupPlaceOffset, kGroupExt);
        test_guest_clear(kView, 0x300);
        // 0x1000 bytes hold 64 slots of 64 bytes, so group(n) gets cleared memory only for n below
        // 64.
        test_guest_clear(kGroups, 0x1000);
        store32(kView + kObjNode, kCameraNode);
        store32(kView + kObjSync, kViewSync), store32(kView + kViewBeginUpdate, kViewBegin), store32(kView + kViewEndUpdate, kViewEnd);
        call_guest(gva::EngViewPlacementConstruct, {kView, kViewExt, 28});
        store32(engine_test::kGlobals + 0xA0, kDriver22);
        const auto logging = [this](GuestVa va, std::string name, bool view_answer_counts) {
            // The name is captured by value because the fake outlives this call; view_answer is
            // read at each call, so a test may change it after SetUp.
            fakes_.emplace_back(va, [this, name, view_answer_counts] {
                log.push_back(name);
                answer_eax(!view_answer_counts || view_answer ? stack_arg32(0) : 0);
                ret();
            });
        };
        logging(kViewBegin, "begin", true);
        logging(kViewEnd, "end", true);
        logging(kViewSync, "sync", true);
        fakes_.emplace_back(kDriver22, [this] {
            log.push_back("driver22(" + std::to_string(stack_arg32(0)) + "," + std::to_string(stack_arg32(1)) + "," +
                          std::to_string(stack_arg32(2)) + ")");
            answer_eax(0);
            ret();
        });
        fakes_.emplace_back(kGroupCalled, [this] {
            group_calls.push_back(stack_arg32(0));
            // The group is recorded before the answer is chosen, so the one that gets 0 is in
            // group_calls too. The default 0 matches no group record, whose addresses are not
            // zero.
            answer_eax(stop_groups_at == stack_arg32(0) ? 0 : 1);
            ret();
        });
        fakes_.emplace_back(gva::EngModelGroupForAllModels, [this] {
            const GuestVa group = stack_arg32(0), callback = stack_arg32(1), data = stack_arg32(2);
            for (GuestVa m : group_models[group]) {
                // Pushed last argument first, so the callback finds the model as argument 0 and
                // the data as argument 1; the 8 bytes are dropped here after the call. The
                // callback's answer is ignored, so answering 0 does not end this walk.
                push32(data), push32(m);
                call_indirect(callback, 0);
                pop_args(8);
            }
            answer_eax(group);
            ret();
        });
        fakes_.emplace_back(gva::EngNodeMarkDirty, [this] {
            dirty.push_back(stack_arg32(0));
            answer_eax(stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(gva::EngMatrixUpdateType, [this] {
            reclassified.push_back(stack_arg32(0));
            ret();
        });
    }
    void TearDown() override {
        call_guest(gva::EngViewFreeSectorList, {view_record()});
        WorldTreeTest::TearDown();
        // Cleared last, so the fakes still stand while the base fixture tears down.
        fakes_.clear();
    }

    // Group n with its callback recording, not in any world.
    static GuestVa group(unsigned n, GuestVa root = 0) {
        using namespace eng_world;
        const GuestVa g = world_scene_test::kGroups + 64 * n;
        store32(g + kGroupRoot, root);
        store32(g + kGroupCallback, world_scene_test::kGroupCalled);
        call_guest(gva::EngModelGroupPlacementConstruct, {g, world_scene_test::kGroupExt, 4});
        return g;
    }
    static GuestVa view_record() { return world_scene_test::kView + world_scene_test::kViewExt; }
    static std::vector<GuestVa> view_list() {
        std::vector<GuestVa> out;
        for (uint32_t i = 0; i < load32(view_record() + eng_world::kViewCount); ++i)
            out.push_back(load32(load32(view_record() + eng_world::kViewSectors) + 4 * i));
        return out;
    }

    uint32_t view_answer = 1;
    GuestVa stop_groups_at = 0;
    std::vector<GuestVa> group_calls, dirty, reclassified;
    std::map<GuestVa, std::vector<GuestVa>> group_models;

private:
    // Declared after the vectors the fakes write to, so the fakes are destroyed first; a list
    // keeps earlier ones in place while more are added.
    std::list<ScopedFake> fakes_;
};
