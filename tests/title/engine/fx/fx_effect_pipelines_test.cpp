/*
 * Runs the guest code that builds, looks up and releases the two effect pipelines, and the
 * callbacks that give a mesh its second vertex stream. The guest functions which that code calls
 * are replaced by host handlers; they record their arguments and hand back made-up addresses, so
 * an expected value tells which call it came from. Pipeline tests pick a failing step by name and
 * then read the log. Instancing tests lay out a block of meshes in guest memory, call a callback
 * and check the slots of the materials' records. Results pass between guest and host through fixed
 * guest words such as kModelPipeline and kShaderA.
 */
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_effect_fixture.h"
#include "title/console/gfx/gfx_names.h"

using namespace fx_effect_test;
using namespace eng_effect;
using Log = std::vector<std::string>;

// Guest addresses of the callees that FxPipelineTest replaces; the tests use them under gva::.
GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)
GUEST_EXTERN(EngPipelineLock, 0x1B853C)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineInsertNodes, 0x1B88D4)
GUEST_EXTERN(EngPipelineFindNode, 0x1B87B6)
GUEST_EXTERN(EngGetRenderNodeDefinition, 0x18E054)
GUEST_EXTERN(EngRenderNodeGetWord0, 0x18D5E0)
GUEST_EXTERN(EngRenderNodeSetWord0, 0x18D5C7)
GUEST_EXTERN(EngRenderNodeSetWord3, 0x18D658)

namespace {
// The first word of each definition holds the address of its name. SetUp gives the two different
// names, so found_names shows which definition a search took its name from.
constexpr GuestVa kModelDef = 0x333B28, kSectorDef = 0x334148;
constexpr uint32_t kModelName = 0x5C0000, kSectorName = 0x5C0100;
constexpr GuestVa kPipelines = 0x00680000;
// Two callbacks of the tests in free title code: the nodes' previous instancing callback.
constexpr GuestVa kPreviousFill = 0x1C7310;

// Handlers for the steps of building a pipeline. Each logs its step, and the steps that can fail
// answer 0 when `fail` holds their name, so one test can walk through the failures.
class FxPipelineTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        store32(kModelDef, kModelName);
        store32(kSectorDef, kSectorName);
        // The getter answers the model's definition whatever it is asked, so a kSectorDef among
        // the inserted nodes cannot have come from here.
        on(gva::EngGetRenderNodeDefinition, [] { answer(kModelDef); });
        on(gva::EngPipelineCreate, [this] {
            log.push_back("create");
            // Pipelines lie 0x100 apart: the first is 0x680000, the second 0x680100. A failed
            // create leaves `created` as it was, so it uses up no address.
            answer(fail == "create" ? 0 : kPipelines + 0x100 * created++);
        });
        step(gva::EngPipelineLock, "lock");
        step(gva::EngPipelineUnlock, "unlock");
        on(gva::EngPipelineInsertNodes, [this] {
            // On entry the return address is at esp and argument k at esp + 4k. The second and
            // fourth arguments must be 0; the third is the definition to insert.
            EXPECT_EQ(load32(cpu.esp + 8), 0u);
            EXPECT_EQ(load32(cpu.esp + 16), 0u);
            inserted.push_back(load32(cpu.esp + 12));
            log.push_back("insert");
            answer(fail == "insert" ? 0 : load32(cpu.esp + 4));
        });
        on(gva::EngPipelineFindNode, [this] {
            log.push_back("find");
            found_names.push_back(load32(cpu.esp + 8));
            // A node's address is its pipeline's plus 0x80, so a later write to the node can be
            // traced back to the pipeline it was found in.
            answer(fail == "find" ? 0 : load32(cpu.esp + 4) + 0x80);
        });
        on(gva::EngPipelineDestroy, [this] {
            log.push_back("destroy");
            answer(1);
        });
        // The answer carries the node's address: node 0x680080 gives 0x685080. The saved previous
        // callback thus proves which node it was read from.
        on(gva::EngRenderNodeGetWord0, [] { answer(0x5000 + load32(cpu.esp + 4)); });
        on(gva::EngRenderNodeSetWord0, [this] {
            words[load32(cpu.esp + 4)][0] = load32(cpu.esp + 8);
            answer(load32(cpu.esp + 8));
        });
        on(gva::EngRenderNodeSetWord3, [this] {
            words[load32(cpu.esp + 4)][3] = load32(cpu.esp + 8);
            answer(load32(cpu.esp + 8));
        });
        on(gva::GfxCreateVertexShader, [this] {
            EXPECT_EQ(load32(cpu.esp + 8), 0u);
            EXPECT_EQ(load32(cpu.esp + 16), 0u);
            shaders.push_back({load32(cpu.esp + 4), load32(cpu.esp + 12)});
            answer_eax(0);
            // This callee takes its four arguments off the stack itself, hence the 16 bytes. A
            // wrong count here would leave the guest caller's stack pointer off.
            ret(16);
        });
    }
    // Handler for a step that succeeds by answering its first argument. The name is captured by
    // value because the handler runs long after this call has returned.
    void step(GuestVa va, const std::string& name) {
        on(va, [this, name] {
            log.push_back(name);
            answer(fail == name ? 0 : load32(cpu.esp + 4));
        });
    }
    static GuestVa pipeline(uint32_t i) { return kPipelines + 0x100 * i; }

    // Read when a handler runs, not when it is installed, so a test can change it between two
    // guest calls.
    std::string fail;
    uint32_t created = 0;
    std::vector<GuestVa> inserted, found_names;
    std::vector<std::pair<GuestVa, GuestVa>> shaders;
    // Words written to each node, by node address and then by word number.
    std::map<GuestVa, std::map<unsigned, uint32_t>> words;
};

TEST_F(FxPipelineTest, SetUpBuildsBothPipelinesAndShaders) {
    ASSERT_EQ(call_guest(gva::EngEffectCreatePipelines, {}), 1u);
    EXPECT_EQ(load32(kModelPipeline), pipeline(0));
    EXPECT_EQ(load32(kSectorPipeline), pipeline(1));
    // The module's id has to be at offset 44 of both pipelines.
    EXPECT_EQ(load32(pipeline(0) + 44), kModuleId);
    EXPECT_EQ(load32(pipeline(1) + 44), kModuleId);
    EXPECT_EQ(inserted, (std::vector<GuestVa>{kModelDef, kSectorDef}));
    EXPECT_EQ(found_names, (std::vector<GuestVa>{kModelName, kSectorName}));
    EXPECT_EQ(load32(kModelPrevFill), 0x5000 + pipeline(0) + 0x80);
    EXPECT_EQ(load32(kSectorPrevFill), 0x5000 + pipeline(1) + 0x80);
    using Words = std::map<unsigned, uint32_t>;
    // Comparing the whole map also shows that each pipeline's own node got its own instancing
    // callback, while both share one render callback.
    EXPECT_EQ(words[pipeline(0) + 0x80], (Words{{0, gva::EngEffectModelInstanceCallback},
                                                 {3, gva::EngEffectRenderCallback}}));
    EXPECT_EQ(words[pipeline(1) + 0x80], (Words{{0, gva::EngEffectSectorInstanceCallback},
                                                 {3, gva::EngEffectRenderCallback}}));
    // Each pair is the declaration passed in and the address that is to receive the shader; A has
    // to be created before B.
    EXPECT_EQ(shaders, (std::vector<std::pair<GuestVa, GuestVa>>{{kShaderDeclA, kShaderA}, {kShaderDeclB, kShaderB}}));
    EXPECT_EQ(call_guest(gva::EngEffectGetModelPipeline, {}), pipeline(0));
}

TEST_F(FxPipelineTest, AFailedStepDestroysTheHalfBuiltPipeline) {
    // `created` keeps counting over the rounds, so each round works on a pipeline at a new
    // address.
    for (const std::string step : {"lock", "insert", "unlock"}) {
        fail = step;
        log.clear();
        EXPECT_EQ(call_guest(gva::EngEffectCreateModelPipeline, {}), 0u) << step;
        // Destroy must be the last thing logged: nothing may touch the pipeline after it.
        EXPECT_EQ(log.back(), "destroy") << step;
    }
    fail = "create";
    log.clear();
    EXPECT_EQ(call_guest(gva::EngEffectCreateSectorPipeline, {}), 0u);
    // When create itself fails there is nothing to destroy, so the log ends with that one entry.
    EXPECT_EQ(log, (Log{"create"}));
}

// A failed search comes after lock, insert and unlock have worked, so the pipeline exists and its
// global stays set. The sector's pipeline and the shaders come later and must not be started.
TEST_F(FxPipelineTest, SetUpStopsWhereANodeIsMissing) {
    fail = "find";
    EXPECT_EQ(call_guest(gva::EngEffectCreatePipelines, {}), 0u);
    EXPECT_EQ(load32(kModelPipeline), pipeline(0));  // kept for the release
    EXPECT_EQ(load32(kSectorPipeline), 0u);
    EXPECT_TRUE(shaders.empty());
}

TEST_F(FxPipelineTest, PipelinesByKind) {
    // Kinds 1 and 2 answer 0 here too, because neither pipeline global has been filled yet. The
    // loop therefore has to come before the stores below.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::EngEffectGetPipeline, {kind}), 0u);
    store32(kModelPipeline, 0xA000);
    store32(kSectorPipeline, 0xB000);
    EXPECT_EQ(call_guest(gva::EngEffectGetPipeline, {1}), 0xA000u);
    EXPECT_EQ(call_guest(gva::EngEffectGetPipeline, {2}), 0xB000u);
    EXPECT_EQ(call_guest(gva::EngEffectGetPipeline, {3}), 0u);
    const GuestVa model = new_record(), sector = new_record();
    // The setters answer the object they were given and copy the matching global into its pipeline
    // word, which the last two checks read back.
    EXPECT_EQ(call_guest(gva::EngEffectSetModelPipeline, {model}), model);
    EXPECT_EQ(call_guest(gva::EngEffectSetSectorPipeline, {sector}), sector);
    EXPECT_EQ(load32(model + kModelPipelineWord), 0xA000u);
    EXPECT_EQ(load32(sector + kSectorPipelineWord), 0xB000u);
}

TEST_F(FxPipelineTest, ReleaseWithoutPipelinesReleasesOnlyTheShaders) {
    store32(kShaderA, 0x11);
    store32(kShaderB, 0x22);
    std::vector<uint32_t> deleted;
    on(gva::GfxDeleteVertexShader, [&] {
        deleted.push_back(load32(cpu.esp + 4));
        ret(4);
    });
    EXPECT_EQ(call_guest(gva::EngEffectReleasePipelines, {}), 1u);
    // The shaders go in the reverse of the order they were created in: B, then A.
    EXPECT_EQ(deleted, (std::vector<uint32_t>{0x22, 0x11}));
    // Both pipeline globals are 0, so no destroy may be logged.
    EXPECT_TRUE(log.empty());
}

TEST_F(FxEffectTest, IdentityHelpersAnswerTheirArgument) {
    // These three are called by bare address; each has to hand its argument back unchanged.
    for (GuestVa va : {0x19B32Au, 0x19B332u, 0x19B33Au}) EXPECT_EQ(call_guest(va, {0xCAFE}), 0xCAFEu);
    EXPECT_EQ(call_guest(gva::EngEffectReturnOne, {}), 1u);
}

// Instance blocks: meshes of 28 bytes from block + 0x40.
class FxInstanceTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        store32(kShaderA, 0xAA);
        store32(kModelPrevFill, kPreviousFill);
        store32(kSectorPrevFill, kPreviousFill);
        block = new_record();
        // First and end are equal, so the block starts empty; add_mesh moves the end on.
        store32(block + kBlockFirstMesh, block + 0x40);
        store32(block + kBlockEndMesh, block + 0x40);
        on(kPreviousFill, [this] {
            previous_args = {load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)};
            answer(previous_answer);
        });
        on(gva::GfxCreateVertexBuffer, [this] {
            EXPECT_EQ(load32(cpu.esp + 8), 0u);
            created.push_back(load32(cpu.esp + 4));
            // The fifth argument is where the new buffer goes. Buffers are numbered from 0xB0001
            // in order of creation, and the count runs on over repeated calls in a test.
            store32(load32(cpu.esp + 20), 0xB0000 + static_cast<uint32_t>(created.size()));
            answer_eax(create_answer);
            ret(20);
        });
        on(gva::GfxResourceRelease, [this] {
            released.push_back(load32(cpu.esp + 4));
            answer_eax(0);
            ret(4);
        });
    }
    // Writes a mesh where the block ends, then moves the end by one mesh. The address is read
    // first, since afterwards the end word points past the new mesh.
    GuestVa add_mesh(uint32_t first, uint32_t count, GuestVa material_va) {
        const GuestVa m = load32(block + kBlockEndMesh);
        store32(m + kMeshFirst, first);
        store32(m + kMeshCount, count);
        store32(m + kMeshMaterial, material_va);
        store32(block + kBlockEndMesh, m + kMeshSize);
        return m;
    }
    GuestVa typed_material(uint32_t type) {
        const GuestVa m = material();
        set_type(m, type);
        return m;
    }
    // The three arguments have recognisable values, so previous_args can show that they reach the
    // previous callback unchanged.
    uint32_t instance(GuestVa callback) { return call_guest(callback, {0x7000, block, 1}); }

    GuestVa block = 0;
    // The defaults mean success for both: nonzero from the previous callback, but 0 from the
    // graphics call.
    uint32_t previous_answer = 1, create_answer = 0;
    std::vector<uint32_t> previous_args, created, released;
};

TEST_F(FxInstanceTest, EmptyBlockRunsThePreviousCallbackOnly) {
    EXPECT_EQ(instance(gva::EngEffectModelInstanceCallback), 1u);
    EXPECT_EQ(previous_args, (std::vector<uint32_t>{0x7000, block, 1}));
    EXPECT_TRUE(created.empty());
}

TEST_F(FxInstanceTest, OffsetLayersGetAStreamOthersNothing) {
    const GuestVa none = material(), t1 = typed_material(1), t2 = typed_material(2), t3 = typed_material(3),
                  t4 = typed_material(4);
    add_mesh(0, 10, none);
    add_mesh(0, 10, t2);
    add_mesh(0, 10, t4);
    add_mesh(4, 6, t1);
    add_mesh(9000, 10, t3);  // past vertex 8192: the stream needs the full length
    EXPECT_EQ(instance(gva::EngEffectSectorInstanceCallback), 1u);
    // A stream is indexed by the mesh's own vertex numbers, so it must reach from vertex 0 to the
    // mesh's last one, at 8 bytes each: (4 + 6) x 8 = 80 and (9000 + 10) x 8 = 72080.
    EXPECT_EQ(created, (std::vector<uint32_t>{80, 72080}));
    for (GuestVa m : {t2, t4}) {
        const GuestVa s = slot(record_of(m), 0);
        for (uint32_t w : {kK1Stride, kK1Buffer, kK1Shader}) EXPECT_EQ(load32(s + w), 0u);
    }
    EXPECT_EQ(record_of(none), 0u);
    for (auto [m, buffer] : {std::pair{t1, 0xB0001u}, {t3, 0xB0002u}}) {
        const GuestVa s = slot(record_of(m), 0);
        EXPECT_EQ(load32(s + kK1Stride), 8u);
        EXPECT_EQ(load32(s + kK1Shader), 0xAAu);
        EXPECT_EQ(load32(s + kK1Buffer), buffer);
    }

    // The next instancing replaces each buffer, releasing the old one first.
    EXPECT_EQ(instance(gva::EngEffectModelInstanceCallback), 1u);
    EXPECT_EQ(released, (std::vector<uint32_t>{0xB0001, 0xB0002}));
    // Two buffers were made in the first round, so the first mesh with a stream now gets the
    // third.
    EXPECT_EQ(load32(slot(record_of(t1), 0) + kK1Buffer), 0xB0003u);
}

TEST_F(FxInstanceTest, RefusalsAnswerZero) {
    const GuestVa t1 = typed_material(1), t3 = typed_material(3);
    add_mesh(0, 4, t1);
    add_mesh(0, 4, t3);
    previous_answer = 0;
    EXPECT_EQ(instance(gva::EngEffectModelInstanceCallback), 0u);
    // The previous callback is asked first; when it refuses, no buffer is created and the slots
    // stay as they were.
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(load32(slot(record_of(t1), 0) + kK1Stride), 0u);

    previous_answer = 1;
    // A result with the top bit set is a failure to the graphics interface.
    create_answer = 0x8007000E;
    EXPECT_EQ(instance(gva::EngEffectModelInstanceCallback), 0u);
    EXPECT_EQ(created.size(), 1u);  // stops at the first failure
    EXPECT_EQ(load32(slot(record_of(t3), 0) + kK1Stride), 0u);
}
}  // namespace
