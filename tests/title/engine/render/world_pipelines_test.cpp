// The world library's default pipelines: what open builds and makes current, the setters, a
// failed open, withdrawing the sector override, and the close's order.
#include <gtest/gtest.h>

#include <list>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/engine/render/render_names.h"
#include "title/engine/stages/stage_records.h"
#include "title/engine/world/world_pipeline_names.h"

// Opens and closes the world library's default pipelines against fakes of the pipeline module,
// then checks the slots in the library's part of the globals and the order of the logged calls.
// The create fake hands out numbered blocks, so pipeline(n) is the n-th one built and a slot's
// value tells which build filled it. Lock, insert, destroy and the neighbouring calls write to one
// shared log, which the tests compare as a whole or search for destroys. Tests that look at a
// later step clear the log after open.
GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)
GUEST_EXTERN(EngPipelineLock, 0x1B853C)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EmptyStub, 0x012BEB)

using namespace eng_world_pipes;
using Lines = std::vector<std::string>;

namespace {
constexpr uint32_t kPartOffset = 0x400;
// The library finds its part by an offset kept in kPipelinePartOffset, which SetUp sets to
// kPartOffset; slot() reads from the same place.
constexpr GuestVa kPart = engine_test::kGlobals + kPartOffset;
constexpr GuestVa kPipelines = engine_test::kScratch;  // pipeline n at kPipelines + 0x100 n
constexpr GuestVa kCallers = engine_test::kScratch + 0x2000;
// Nine words: 0x40 to 0x48 hold the current model, sector and material pipelines, 0x4C to 0x54 the
// generic model, sector and material ones, and 0x58 and 0x5C the model and sector overrides.
constexpr uint32_t kSlots[] = {0x40, 0x44, 0x48, 0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60};

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}
GuestVa pipeline(unsigned n) { return kPipelines + 0x100 * n; }
}  // namespace

class WorldPipelinesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(kPipelinePartOffset, kPartOffset);
        for (uint32_t s : kSlots) store32(kPart + s, 0);
        fakes_.emplace_back(gva::EngPipelineCreate, [this] {
            const GuestVa p = pipeline(created_++);
            // Blocks start zeroed, so an owner word seen later was written by the code under test.
            for (uint32_t i = 0; i < 0x100; i += 4) store32(p + i, 0);
            answer_eax(p), ret();
        });
        fakes_.emplace_back(gva::EngPipelineLock, [this] {
            // Logging the owner word at +44 here proves that it is set before the lock, not just
            // by the end of open.
            log_.push_back("lock " + hex(stack_arg32(0)) + " owner " + hex(load32(stack_arg32(0) + 44)));
            answer_eax(stack_arg32(0)), ret();
        });
        fakes_.emplace_back(gva::EngPipelineInsertNodes, [this] {
            std::string s = "insert " + hex(stack_arg32(0)) + " " + hex(stack_arg32(1)) + ":";
            // The node definitions follow the first two arguments and end with a zero word, so the
            // loop stops there and the log holds the list as passed.
            for (unsigned i = 2; stack_arg32(i) != 0; ++i) s += " " + hex(stack_arg32(i));
            log_.push_back(s);
            // Inserts are counted from 1, so fail_insert_ = 3 makes the third one answer 0, and
            // the initial 0 matches no insert.
            answer_eax(++inserts_ == fail_insert_ ? 0 : stack_arg32(0));
            ret();
        });
        fakes_.emplace_back(gva::EngPipelineUnlock, [this] { answer_eax(stack_arg32(0)), ret(); });
        fakes_.emplace_back(gva::EngPipelineDestroy, [this] {
            log_.push_back("destroy " + hex(stack_arg32(0)));
            answer_eax(1), ret();
        });
        const std::pair<GuestVa, GuestVa> getters[] = {
            {gva::EngGetModelInstanceNodeDef, 0x333E38}, {gva::EngGetModelLightsNodeDef, 0x333EC0},
            {gva::EngGetMaterialPipelineNodeDef, 0x333F68}, {gva::EngGetSectorInstanceNodeDef, 0x334018},
            {gva::EngGetSectorLightsNodeDef, 0x3340A8}, {gva::EngGetPipelineNodeDefA, 0x334A48},
            {gva::EngGetPipelineNodeDefB, 0x334B48}, {gva::EngGetLightingNodeDefinition, 0x333CC8},
            {gva::EngGetColourPackNodeDef, 0x333D80}, {gva::EngGetPipelineNodeDefC, 0x334C68},
            {gva::EngGetPipelineNodeDefD, 0x334D28}, {gva::EngGetRenderNodeDefinition, 0x333B28},
            {gva::EngGetSectorRenderNodeDef, 0x334148}};
        // Each getter answers a fixed definition address, which is how the insert lines in the log
        // can name the nodes. The address is captured by value because the loop variable is gone
        // when the fake runs.
        for (auto [getter, def] : getters) fakes_.emplace_back(getter, [def] { answer_eax(def), ret(); });
        const std::pair<GuestVa, const char*> logged[] = {{gva::EngVertexShaderCacheInit, "cache reset"},
                                                          {gva::EngVertexShaderCacheRelease, "cache release"},
                                                          {gva::EmptyStub, "empty"}};
        for (auto [va, name] : logged) fakes_.emplace_back(va, [this, name] { log_.push_back(name), ret(); });
        fakes_.emplace_back(gva::EngEnableLights, [this] {
            log_.push_back("lights " + hex(stack_arg32(0)) + " " + hex(stack_arg32(1))), ret();
        });
    }
    static uint32_t slot(uint32_t s) { return load32(kPart + s); }
    static uint32_t open() { return call_guest(gva::EngWorldModulePipelinesCreate, {}); }
    static void close() { call_guest(gva::EngWorldModulePipelinesDestroy, {}); }

    Lines log_;
    unsigned created_ = 0, inserts_ = 0, fail_insert_ = 0;
    // A list keeps its elements in place as it grows, so fakes already installed are not moved by
    // a later emplace_back.
    std::list<ScopedFake> fakes_;
};

TEST_F(WorldPipelinesTest, OpenBuildsEveryDefault) {
    ASSERT_EQ(open(), 1u);
    // Material, model, sector generic, then the model and sector overrides.
    EXPECT_EQ(slot(0x54), pipeline(0));
    EXPECT_EQ(slot(0x4C), pipeline(1));
    EXPECT_EQ(slot(0x50), pipeline(2));
    EXPECT_EQ(slot(0x58), pipeline(3));
    EXPECT_EQ(slot(0x5C), pipeline(4));
    // The current model and sector slots take the overrides, while material, which has no
    // override, takes its generic pipeline(0).
    EXPECT_EQ(slot(0x40), pipeline(3));
    EXPECT_EQ(slot(0x44), pipeline(4));
    EXPECT_EQ(slot(0x48), pipeline(0));
    EXPECT_EQ(slot(0x60), 0u);
    for (unsigned n = 0; n < 5; ++n) EXPECT_EQ(load32(pipeline(n) + kPipelineOwner), 2u);
    const std::string p0 = hex(pipeline(0)), p1 = hex(pipeline(1)), p2 = hex(pipeline(2)), p3 = hex(pipeline(3)),
                      p4 = hex(pipeline(4));
    // The three generic builds come first, then the cache reset, then the two overrides. Each
    // build locks before it inserts; unlock is faked without a log line, so its place is not
    // checked.
    EXPECT_EQ(log_, (Lines{"lock " + p0 + " owner 2", "insert " + p0 + " 0: 334A48 334B48 333CC8 333D80 334C68 334D28",
                           "lock " + p1 + " owner 2", "insert " + p1 + " 0: 333E38 333EC0 333F68",
                           "lock " + p2 + " owner 2", "insert " + p2 + " 0: 334018 3340A8 333F68", "cache reset",
                           "lock " + p3 + " owner 2", "insert " + p3 + " 0: 333B28", "lock " + p4 + " owner 2",
                           "insert " + p4 + " 0: 334148"}));
}

TEST_F(WorldPipelinesTest, SettersPickOverrideThenGenericAndKeepTheCallersPipeline) {
    EXPECT_EQ(call_guest(gva::EngSetDefaultModelPipeline, {0}), 0u);  // before any open
    EXPECT_EQ(slot(0x40), 0u);
    ASSERT_EQ(open(), 1u);
    // Zero asks for the default: the override for model and sector, the generic one for material.
    // The setter returns the pipeline it made current.
    EXPECT_EQ(call_guest(gva::EngSetDefaultModelPipeline, {0}), pipeline(3));
    EXPECT_EQ(call_guest(gva::EngSetDefaultSectorPipeline, {0}), pipeline(4));
    EXPECT_EQ(call_guest(gva::EngSetDefaultMaterialPipeline, {0}), pipeline(0));
    const GuestVa mine[] = {kCallers, kCallers + 0x100, kCallers + 0x200};
    EXPECT_EQ(call_guest(gva::EngSetDefaultModelPipeline, {mine[0]}), mine[0]);
    EXPECT_EQ(call_guest(gva::EngSetDefaultSectorPipeline, {mine[1]}), mine[1]);
    EXPECT_EQ(call_guest(gva::EngSetDefaultMaterialPipeline, {mine[2]}), mine[2]);
    EXPECT_EQ(slot(0x40), mine[0]);
    // Choosing a caller's pipeline changes just the current slot; the override stays in its own
    // slot, so close can still destroy it.
    EXPECT_EQ(slot(0x58), pipeline(3));
    log_.clear();
    close();
    for (uint32_t s : kSlots) EXPECT_EQ(slot(s), 0u) << s;
    // Close empties the current slots but must not destroy what a caller put there, since the
    // caller owns those pipelines.
    for (GuestVa p : mine) EXPECT_EQ(std::count(log_.begin(), log_.end(), "destroy " + hex(p)), 0);
}

TEST_F(WorldPipelinesTest, FailedSectorBuildTakesEverythingDown) {
    // The third insert belongs to the generic sector pipeline, so material and model are already
    // complete when the build fails.
    fail_insert_ = 3;
    EXPECT_EQ(open(), 0u);
    for (uint32_t s : kSlots) EXPECT_EQ(slot(s), 0u) << s;
    const Lines destroyed = [this] {
        Lines d;
        for (const std::string& l : log_)
            if (l.rfind("destroy", 0) == 0) d.push_back(l);
        return d;
    }();
    // The half-built sector pipeline is destroyed as well, and the order is the reverse of
    // creation: 2, 1, 0.
    EXPECT_EQ(destroyed, (Lines{"destroy " + hex(pipeline(2)), "destroy " + hex(pipeline(1)),
                                "destroy " + hex(pipeline(0))}));
    EXPECT_EQ(created_, 3u);  // no override was begun
}

TEST_F(WorldPipelinesTest, WithdrawingTheSectorOverrideMakesTheGenericCurrent) {
    ASSERT_EQ(open(), 1u);
    log_.clear();
    call_guest(gva::EngDestroyOverrideSectorPipeline, {});
    // The current sector slot held the override that is being destroyed, so it has to move to the
    // generic pipeline(2) rather than keep a dead address.
    EXPECT_EQ(slot(0x44), pipeline(2));
    EXPECT_EQ(slot(0x5C), 0u);
    EXPECT_EQ(log_, (Lines{"destroy " + hex(pipeline(4)), "lights 0 1"}));
}

TEST_F(WorldPipelinesTest, CloseRunsInReverseAndToleratesEmptySlots) {
    ASSERT_EQ(open(), 1u);
    log_.clear();
    close();
    // The overrides go before the generic pipelines, sector before model, with the cache released
    // between the two overrides.
    EXPECT_EQ(log_, (Lines{"destroy " + hex(pipeline(4)), "lights 0 1", "cache release",
                           "destroy " + hex(pipeline(3)), "empty", "destroy " + hex(pipeline(2)),
                           "destroy " + hex(pipeline(1)), "destroy " + hex(pipeline(0))}));
    log_.clear();
    close();
    // With the slots empty no destroy is made, but the three calls that do not depend on a slot
    // still run.
    EXPECT_EQ(log_, (Lines{"lights 0 1", "cache release", "empty"}));
}
