/*
 * Exercises the life of guest models and model groups: creation, geometry references, rendering,
 * list walks, cloning and module shutdown. Tests call guest routines by address and then read the
 * objects' fields straight from guest memory. Where the engine calls back, kRoutine is installed
 * and runs the lambda held in `routine` at that moment, so a test can swap lambdas between steps.
 * Such a lambda takes its arguments from the guest stack, sets an answer where one is needed and
 * ends with ret(). Tallies of constructors, references, freelists and heap blocks show whether an
 * operation gave back what it took.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/title/engine/model_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace eng_world;
using model_test::kRoutine;

namespace {
// Guest calls take 32-bit words, so a float argument is passed as its bit pattern.
uint32_t bits(float f) { return world_test::float_bits(f); }
}  // namespace

TEST_F(ModelTest, CreateSetsEveryFieldAndDestroyReleasesInOrder) {
    const GuestVa m = call_guest(gva::EngModelCreate, {});
    ASSERT_NE(m, 0u);
    EXPECT_EQ(load8(m + kModelType), kObjectTypeModel);
    EXPECT_EQ(load8(m + 1), 0u);
    // 5 includes bit 0x04, which group rendering asks for, so a new model is drawn unless the bit
    // is cleared.
    EXPECT_EQ(load8(m + kModelFlags), 5u);
    EXPECT_EQ(load8(m + kModelFlags3), 1u);
    EXPECT_EQ(load32(m + kModelNode), 0u);
    EXPECT_EQ(load32(m + kModelSync), gva::EngModelSync);
    EXPECT_EQ(load32(m + kModelRender), gva::EngModelDefaultRender);
    EXPECT_EQ(load32(m + kModelGeometry), 0u);
    EXPECT_EQ(floats(m + kModelLocalSphere, 8), std::vector<float>(8, 0.0f));
    EXPECT_EQ(floats(m + kModelBlend84, 3), (std::vector<float>{1, 1, 0}));
    EXPECT_EQ(load32(m + kModelMorphFlags), 3u);
    EXPECT_EQ(load32(m + kModelBlendFrom), 0u);
    EXPECT_EQ(load32(m + kModelGroup), 0u);
    EXPECT_EQ(load32(m + kModelPipeline), 0u);
    // An empty ring: both links point at the head itself and not at 0.
    EXPECT_EQ(load32(m + kModelSectorLinks), m + kModelSectorLinks);
    EXPECT_EQ(load32(m + kModelSectorLinks + 4), m + kModelSectorLinks);
    // Creation goes through the node setter with node 0, recorded here as (model, node).
    EXPECT_EQ(set_nodes, (std::vector<std::pair<GuestVa, GuestVa>>{{m, 0}}));
    EXPECT_EQ(model_ctors, 1);

    // Destroy: destructors, the instance entry, the geometry, the node link, the record; the
    // group link is left alone.
    const GuestVa g = create(3, 1, 0);
    call_guest(gva::EngModelSetGeometry, {m, g, 0});
    // From here the model holds the one reference to g, so destroying the model must free the
    // geometry as well.
    call_guest(gva::EngGeometryDestroy, {g});
    // A hand-made instance entry, zero except for word +20, through which destruction calls. That
    // lets kRoutine look at the state in the middle of the teardown.
    const GuestVa entry = call_guest(gva::CrtMalloc, {24});
    test_guest_clear(entry, 24);
    store32(entry + 20, kRoutine);
    store32(m + kModelInstance, entry);
    // Not the address of a group. Destruction must neither follow nor clear this word, and it is
    // read again from the released record below.
    store32(m + kModelGroup, 0xABCD00);
    std::vector<std::string> order;
    routine = [&] {
        // Captures the moment of the call: the model's destructors have run, while its geometry
        // reference is still held.
        order.push_back("entry dtors=" + std::to_string(model_dtors) + " geometry=" + std::to_string(geo_refs(g)));
        ret();
    };
    const uint32_t free_before = free_models();
    EXPECT_EQ(call_guest(gva::EngModelDestroy, {m}), 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"entry dtors=1 geometry=1"}));
    EXPECT_EQ(unlinked, (std::vector<GuestVa>{m}));
    EXPECT_EQ(free_models(), free_before + 1);
    EXPECT_EQ(load32(m + kModelGroup), 0xABCD00u);
    EXPECT_EQ(constructed, destructed) << "the geometry went with its last reference";
}

TEST_F(ModelTest, SetGeometryReferencesCopiesTheSphereAndMarksPlacedNodes) {
    const GuestVa g1 = create(3, 1, 0), g2 = create(3, 1, 0);
    // Two different spheres, so the model's copy shows which geometry it came from.
    put_floats(morph(g1, 0) + kMtSphere, {1, 2, 3, 4});
    put_floats(morph(g2, 0) + kMtSphere, {5, 6, 7, 8});
    const GuestVa node = new_node();
    const GuestVa m = new_model(0, node);
    // Reads the node's byte anew on each call; either of its two low bits counts as marked.
    auto dirty = [&] { return (load8(node + 3) & 0x03) != 0; };

    // The steps run on one model, each from the state the last one left. Both counts start at 1,
    // the creating reference: setting g1 gives 2 and 1, and replacing it with g2 gives 1 and 2.
    // Setting the same geometry again changes nothing, whatever the flags.
    const struct {
        const char* what;
        GuestVa geometry;
        uint32_t flags;
        GuestVa in_world;
        std::vector<float> sphere;
        int16_t refs1, refs2;
        bool marked;  // so far: once marked the node stays queued
    } steps[] = {
        {"g1, no world: sphere, no mark", g1, 0, 0, {1, 2, 3, 4}, 2, 1, false},
        {"g1 again with other flags: nothing", g1, 1, 0x1234, {1, 2, 3, 4}, 2, 1, false},
        {"g2 with bit 0: no sphere, no mark", g2, 1, 0x1234, {1, 2, 3, 4}, 1, 2, false},
        {"g1 in a world: sphere and mark", g1, 0, 0x1234, {1, 2, 3, 4}, 2, 1, true},
        {"0: released, the sphere kept", 0, 0, 0, {1, 2, 3, 4}, 1, 1, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // What the model's world lookup answers in this step; 0 means no world.
        model_world = s.in_world;
        call_guest(gva::EngModelSetGeometry, {m, s.geometry, s.flags});
        EXPECT_EQ(load32(m + kModelGeometry), s.geometry);
        EXPECT_EQ(floats(m + kModelLocalSphere, 4), s.sphere);
        EXPECT_EQ(geo_refs(g1), s.refs1);
        EXPECT_EQ(geo_refs(g2), s.refs2);
        EXPECT_EQ(dirty(), s.marked);
    }
    // A model on no node never asks for its world.
    const unsigned asked = world_requests;
    const GuestVa loose = new_model(g2);
    EXPECT_EQ(world_requests, asked);
    for (GuestVa x : {m, loose}) call_guest(gva::EngModelDestroy, {x});
    for (GuestVa g : {g1, g2}) call_guest(gva::EngGeometryDestroy, {g});
    call_guest(gva::EngNodeDestroy, {node});
}

TEST_F(ModelTest, RenderRunsThePipelineAndInstancingConvertsOnce) {
    const GuestVa g = create(3, 1, 0);
    const GuestVa m = new_model(g);
    std::vector<GuestVa> ran;
    uint32_t answer = 1;
    // The second argument points to a word that holds the model, hence the extra load.
    routine = [&] {
        ran.push_back(load32(stack_arg32(1)));
        answer_eax(answer);
        ret();
    };
    // The default pipeline, or the model's own.
    EXPECT_EQ(call_guest(gva::EngModelDefaultRender, {m}), m);
    // The same pipeline now answers 0, and the renderer passes the failure on by returning 0 in
    // place of the model.
    answer = 0;
    EXPECT_EQ(call_guest(gva::EngModelDefaultRender, {m}), 0u);
    // Sixteen zero bytes make a pipeline with nothing to run. `ran` stays at two entries, so the
    // default pipeline does not step in for it.
    const GuestVa own = engine_test::kScratch + 0x2100;
    test_guest_clear(own, 16);
    store32(m + kModelPipeline, own);
    EXPECT_EQ(call_guest(gva::EngModelDefaultRender, {m}), 0u) << "an empty pipeline fails";
    EXPECT_EQ(ran, (std::vector<GuestVa>{m, m}));
    // With 0 here the model has no pipeline of its own and the default applies again.
    store32(m + kModelPipeline, 0);

    // Instancing renders under the conversion flag and leaves the geometry native.
    std::vector<uint32_t> flags_seen;
    // Samples the geometry's format while the render is under way, a state already gone when the
    // call returns. Its answer of 0 does not make the instancing fail.
    routine = [&] {
        flags_seen.push_back(load32(g + kGeoFormat));
        answer_eax(0);
        ret();
    };
    // Instancing renders through the model's own callback, so this is where the lambda above gets
    // called.
    store32(m + kModelRender, kRoutine);
    EXPECT_EQ(call_guest(gva::EngModelInstance, {m}), 1u);
    EXPECT_EQ(flags_seen, (std::vector<uint32_t>{kFmtConverting}));
    EXPECT_EQ(load32(g + kGeoFormat), kFmtNative);
    EXPECT_EQ(call_guest(gva::EngModelInstance, {m}), 1u);
    EXPECT_EQ(flags_seen.size(), 1u) << "already native: no render";
    // With a morph target added, instancing answers 0: the format stays 0 and the render callback
    // is not run.
    const GuestVa g2 = create(3, 1, 0);
    call_guest(gva::EngGeometryAddMorphTarget, {g2});
    call_guest(gva::EngModelSetGeometry, {m, g2, 0});
    EXPECT_EQ(call_guest(gva::EngModelInstance, {m}), 0u);
    EXPECT_EQ(load32(g2 + kGeoFormat), 0u);
    EXPECT_EQ(flags_seen.size(), 1u);

    // The sync callback refreshes a stale local sphere and flags the world sphere.
    put_floats(morph(g2, 0) + kMtSphere, {9, 9, 9, 9});
    store8(m + kModelFlags3, 0);
    // A new model has 3 here. 2 clears bit 0, and in that state the sync takes the sphere from the
    // geometry again.
    store32(m + kModelMorphFlags, 2);
    EXPECT_EQ(call_guest(gva::EngModelSync, {m}), m);
    EXPECT_EQ(loadf32(m + kModelLocalSphere), 9.0f);
    EXPECT_EQ(load8(m + kModelFlags3), 1u);
    call_guest(gva::EngModelDestroy, {m});
    // The test kept both creating references, so g outlived its replacement by g2 and both are
    // released here.
    for (GuestVa x : {g, g2}) call_guest(gva::EngGeometryDestroy, {x});
}

TEST_F(ModelTest, GroupsWalkNewestFirstAndDrawRenderableModels) {
    const GuestVa group = call_guest(gva::EngModelGroupCreate, {});
    ASSERT_NE(group, 0u);
    EXPECT_EQ(load8(group), kObjectTypeGroup);
    EXPECT_EQ(call_guest(gva::EngModelGroupGetModelCount, {group}), 0u);
    GuestVa nodes[3], models[3];
    for (int i = 0; i < 3; ++i) {
        nodes[i] = new_node();
        models[i] = new_model(0, nodes[i]);
        EXPECT_EQ(call_guest(gva::EngModelGroupAddModel, {group, models[i]}), group);
        EXPECT_EQ(load32(models[i] + kModelGroup), group);
    }
    // The names follow the order of adding, while the list runs the other way because new models
    // go to its head.
    const auto [a, b, c] = models;
    EXPECT_EQ(models_of(group), (std::vector<GuestVa>{c, b, a}));
    EXPECT_EQ(call_guest(gva::EngModelGroupGetModelCount, {group}), 3u);

    // A walk ends at the first 0.
    std::vector<GuestVa> walked;
    std::vector<uint32_t> data;
    // An answer of 0 ends the walk after C, the newest model. The walk itself still returns the
    // group.
    uint32_t answer = 0;
    routine = [&] {
        walked.push_back(stack_arg32(0));
        data.push_back(stack_arg32(1));
        answer_eax(answer);
        ret();
    };
    EXPECT_EQ(call_guest(gva::EngModelGroupForAllModels, {group, kRoutine, 0x5555}), group);
    EXPECT_EQ(walked, (std::vector<GuestVa>{c}));
    EXPECT_EQ(data, (std::vector<uint32_t>{0x5555}));

    // Render: only models with bit 0x04, each after its node's matrix.
    store8(b + kModelFlags, 1);
    for (GuestVa m : models) store32(m + kModelRender, kRoutine);
    walked.clear();
    // Here 0 does not end the loop as it does in the walk: A is still drawn after C.
    answer = 0;
    world_matrix_calls = 0;
    EXPECT_EQ(call_guest(gva::EngModelGroupRender, {group}), group);
    EXPECT_EQ(walked, (std::vector<GuestVa>{c, a}));
    EXPECT_EQ(world_matrix_calls, 2u);

    // Removal keeps the others linked; a walk that destroys each model it gets goes through.
    call_guest(gva::EngModelGroupRemoveModel, {group, b});
    EXPECT_EQ(load32(b + kModelGroup), 0u);
    EXPECT_EQ(models_of(group), (std::vector<GuestVa>{c, a}));
    call_guest(gva::EngModelDestroy, {b});
    walked.clear();
    // Unlinks and frees the model it was called for, so the walk must have fetched the next link
    // before the call. The model is read first because the pushes move the stack.
    routine = [&] {
        const GuestVa m = stack_arg32(0);
        walked.push_back(m);
        // Arguments are pushed last to first, so this is RemoveModel(group, m). The 8 bytes are
        // dropped afterwards by the caller.
        push32(m), push32(group);
        call(gva::EngModelGroupRemoveModel, 0);
        pop_args(8);
        push32(m);
        call(gva::EngModelDestroy, 0);
        pop_args(4);
        // Non-zero keeps the walk going to the next model.
        answer_eax(1);
        ret();
    };
    call_guest(gva::EngModelGroupForAllModels, {group, kRoutine, 0x5555});
    EXPECT_EQ(walked, (std::vector<GuestVa>{c, a}));
    EXPECT_EQ(model_ctors, model_dtors);

    // The visit callback reads back 0 while it is the default.
    EXPECT_EQ(load32(group + kGroupVisit), gva::EngModelGroupDefaultVisit);
    EXPECT_EQ(call_guest(gva::EngModelGroupGetVisitCallback, {group}), 0u);
    call_guest(gva::EngModelGroupSetVisitCallback, {group, kRoutine});
    EXPECT_EQ(call_guest(gva::EngModelGroupGetVisitCallback, {group}), kRoutine);
    // Setting the default by address or passing 0 has the same effect: the default is installed,
    // and the getter reports it as 0.
    call_guest(gva::EngModelGroupSetVisitCallback, {group, gva::EngModelGroupDefaultVisit});
    EXPECT_EQ(call_guest(gva::EngModelGroupGetVisitCallback, {group}), 0u);
    call_guest(gva::EngModelGroupSetVisitCallback, {group, 0});
    EXPECT_EQ(load32(group + kGroupVisit), gva::EngModelGroupDefaultVisit);
    EXPECT_EQ(call_guest(gva::EngModelGroupDefaultVisit, {group, 7}), group);
    call_guest(gva::EngModelGroupDestroy, {group});
    // The group never had a root, so its destruction does not reach these nodes.
    for (GuestVa n : nodes) call_guest(gva::EngNodeDestroy, {n});
}

TEST_F(ModelTest, BoundsOnlyGroupAndItsFailures) {
    const GuestVa pos = engine_test::kScratch + 0x2200;
    put_floats(pos, {4, 5, 6});
    // The position goes to the node and the radius to the model: a sphere of 2.5 around the
    // model's own origin, on a node at {4, 5, 6}.
    const GuestVa group = call_guest(gva::EngModelGroupCreateBoundsOnly, {pos, bits(2.5f)});
    ASSERT_NE(group, 0u);
    const std::vector<GuestVa> models = models_of(group);
    ASSERT_EQ(models.size(), 1u);
    const GuestVa m = models[0], node = load32(group + kGroupRoot);
    EXPECT_EQ(load32(m + kModelNode), node);
    EXPECT_EQ(floats(node + kNodePosition, 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(floats(m + kModelLocalSphere, 4), (std::vector<float>{0, 0, 0, 2.5f}));
    EXPECT_EQ(geo_refs(load32(m + kModelGeometry)), 1) << "the model's reference only";
    EXPECT_EQ(call_guest(gva::EngModelGroupDestroy, {group}), 1u);
    EXPECT_EQ(constructed, destructed);
    EXPECT_EQ(model_ctors, model_dtors);

    // Every creation failing in turn leaves nothing behind: the geometry's two blocks, then
    // (with both freelists used up) the model freelist's next block, then the group's.
    for (unsigned nth = 1; nth <= 2; ++nth) {
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngModelGroupCreateBoundsOnly, {pos, bits(1.0f)}), 0u) << nth;
        EXPECT_EQ(constructed, destructed);
    }
    // These models stay alive, so their number is the expected surplus of constructors in the
    // checks below.
    int filled = 0;
    // The free count is read once, at the start, and each creation uses up one record. Without
    // this the next model would come from the freelist and there would be no third allocation to
    // fail.
    for (uint32_t i = free_models(); i > 0; --i, ++filled) call_guest(gva::EngModelCreate, {});
    for (uint32_t i = free_groups(); i > 0; --i) call_guest(gva::EngModelGroupCreate, {});
    // Taken after the filling, so that it is the level a failed creation has to return to.
    const uint32_t nodes_free = load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4);
    // The geometry takes allocations 1 and 2, the model's new block is 3 and the group's is 4. The
    // later the failure, the more there is to undo.
    for (unsigned nth : {3u, 4u}) {
        fail_allocation(nth);
        EXPECT_EQ(call_guest(gva::EngModelGroupCreateBoundsOnly, {pos, bits(1.0f)}), 0u) << nth;
        EXPECT_EQ(constructed, destructed);
        EXPECT_EQ(model_ctors - model_dtors, filled);
        EXPECT_EQ(load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4), nodes_free) << "node given back";
    }
    EXPECT_EQ(free_groups(), 0u);
}

TEST_F(ModelTest, ModuleCloseDestroysGroupsThenModels) {
    const GuestVa group = call_guest(gva::EngModelGroupCreate, {});
    const GuestVa root = new_node(), child = new_node(root);
    // The root is stored directly, and the child below it gives the group's model a place in the
    // hierarchy.
    store32(group + kGroupRoot, root);
    const GuestVa g = create(3, 1, 0);
    call_guest(gva::EngModelGroupAddModel, {group, new_model(g, child)});
    // This model is in no group, so destroying the groups does not reach it and the close has to
    // find it separately.
    new_model(g);
    call_guest(gva::EngGeometryDestroy, {g});
    // The creating reference is gone; the two left belong to the grouped model and the loose one.
    EXPECT_EQ(geo_refs(g), 2);
    call_guest(gva::EngModelModuleClose, {engine_test::kGlobals, model_test::kModelPart, 8});
    EXPECT_EQ(model_ctors, model_dtors);
    EXPECT_EQ(constructed, destructed);
    EXPECT_EQ(load32(engine_test::kGlobals + model_test::kModelPart), 0u);
    EXPECT_EQ(load32(kModelOpenCount), 0u);

    // An open whose group freelist fails gives its model freelist back.
    const uint32_t blocks = live_blocks();
    // The group freelist needs the third allocation, so the model freelist already exists by then
    // and has to be undone. Both words of the module's part must read 0 afterwards.
    fail_allocation(3);
    EXPECT_EQ(call_guest(gva::EngModelModuleOpen, {engine_test::kGlobals, model_test::kModelPart, 8}), 0u);
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load32(engine_test::kGlobals + model_test::kModelPart), 0u);
    EXPECT_EQ(load32(engine_test::kGlobals + model_test::kModelPart + 4), 0u);
    // A failed open does not prevent a later one, and the module is left open as it was when the
    // test began.
    ASSERT_EQ(call_guest(gva::EngModelModuleOpen, {engine_test::kGlobals, model_test::kModelPart, 8}),
              engine_test::kGlobals);
}

TEST_F(ModelTest, ClonesShareGeometriesAndHangOnCopiedNodes) {
    const GuestVa g1 = create(3, 1, 0), g2 = create(3, 1, 0);
    put_floats(morph(g1, 0) + kMtSphere, {1, 1, 1, 1});
    const GuestVa root = new_node(), n1 = new_node(root), n2 = new_node(root);
    const GuestVa src = call_guest(gva::EngModelGroupCreate, {});
    store32(src + kGroupRoot, root);
    call_guest(gva::EngModelGroupSetVisitCallback, {src, kRoutine});
    // A and C share g1, which makes three references with the creating one; g2 has two.
    const GuestVa a = new_model(g1, n1), b = new_model(g2, n2), c = new_model(g1, root);
    for (GuestVa m : {a, b, c}) call_guest(gva::EngModelGroupAddModel, {src, m});

    // A model copy: header bytes, local sphere (not the geometry's), callbacks, morph words,
    // extension data; no node, no group.
    store8(a + 1, 0x42);
    store8(a + kModelFlags, 0x11);
    // Unlike g1's {1, 1, 1, 1}, so the copy shows whether its sphere came from the model or from
    // the geometry.
    put_floats(a + kModelLocalSphere, {7, 7, 7, 7});
    store32(a + kModelRender, kRoutine);
    store32(a + kModelPipeline, 0x9000);
    store32(a + kModelMorphFlags, 1);
    store16(a + kModelBlendTo, 3);
    put_floats(a + kModelBlend84, {0.5f, 2, 0.25f});
    std::vector<std::pair<GuestVa, GuestVa>> copies;
    // Logs the pair (copy, source) and answers with the copy.
    routine = [&] {
        copies.emplace_back(stack_arg32(0), stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    };
    const GuestVa copy = call_guest(gva::EngModelClone, {a});
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(load8(copy + 1), 0x42u);
    EXPECT_EQ(load8(copy + kModelFlags), 0x11u);
    EXPECT_EQ(load32(copy + kModelNode), 0u);
    EXPECT_EQ(load32(copy + kModelGroup), 0u);
    EXPECT_EQ(load32(copy + kModelGeometry), g1);
    // The creating reference, A, C and the copy.
    EXPECT_EQ(geo_refs(g1), 4);
    EXPECT_EQ(floats(copy + kModelLocalSphere, 4), std::vector<float>(4, 7.0f));
    // The world sphere is not carried over and stays zero in the copy.
    EXPECT_EQ(floats(copy + kModelWorldSphere, 4), std::vector<float>(4, 0.0f));
    EXPECT_EQ(load32(copy + kModelRender), kRoutine);
    EXPECT_EQ(load32(copy + kModelPipeline), 0x9000u);
    // Compares the morph words as one run of 20 bytes, starting at the flags.
    EXPECT_EQ(guest_bytes(copy + kModelMorphFlags, 20), guest_bytes(a + kModelMorphFlags, 20));
    EXPECT_EQ(load32(copy + kModelSync), gva::EngModelSync);
    EXPECT_EQ(copies, (std::vector<std::pair<GuestVa, GuestVa>>{{copy, a}}));
    call_guest(gva::EngModelDestroy, {copy});

    // A group copy lists the copies of C, B, A, each on its source node's copy.
    copies.clear();
    const GuestVa dup = call_guest(gva::EngModelGroupClone, {src});
    ASSERT_NE(dup, 0u);
    // The copies are made in list order and each is added at the head, so C, B, A comes out as A,
    // B, C.
    const std::vector<GuestVa> got = models_of(dup);
    ASSERT_EQ(got.size(), 3u);
    const GuestVa new_root = load32(dup + kGroupRoot);
    EXPECT_NE(new_root, root);
    EXPECT_EQ(load32(got[0] + kModelGeometry), g1);  // the copy of A (C, B, A copied in that order)
    EXPECT_EQ(load32(got[1] + kModelGeometry), g2);
    EXPECT_EQ(load32(got[2] + kModelGeometry), g1);
    EXPECT_EQ(load32(got[2] + kModelNode), new_root) << "C hung on the root";
    EXPECT_NE(load32(got[0] + kModelNode), n1);
    EXPECT_EQ(load32(load32(got[0] + kModelNode) + 4), new_root);
    // Cloning makes use of the source nodes' root words, so each must name the source's root again
    // when it is done.
    for (GuestVa n : {root, n1, n2}) EXPECT_EQ(load32(n + kNodeRootWord), root) << "root words restored";
    EXPECT_EQ(load32(dup + kGroupVisit), kRoutine);
    // The group's own pair is logged last, after those of its models.
    EXPECT_EQ(copies.back(), (std::pair<GuestVa, GuestVa>{dup, src}));
    // Three from before, plus the copies of A and C.
    EXPECT_EQ(geo_refs(g1), 5);
    call_guest(gva::EngModelGroupDestroy, {dup});
    EXPECT_EQ(geo_refs(g1), 3);

    // A model without a node fails the whole copy with (2, 5), nothing left.
    call_guest(gva::EngModelSetNode, {b, 0});
    // Taken with B already detached, right before the call that must leave both freelists as they
    // are.
    const uint32_t models_free = free_models(), groups_free = free_groups();
    reports.clear();
    EXPECT_EQ(call_guest(gva::EngModelGroupClone, {src}), 0u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error_class, 2u);
    EXPECT_EQ(reports[0].code, 5u);
    EXPECT_EQ(free_models(), models_free);
    EXPECT_EQ(free_groups(), groups_free);
    EXPECT_EQ(geo_refs(g1), 3);
    // The failure path has to restore the root words too, or the source hierarchy would be left
    // altered.
    for (GuestVa n : {root, n1, n2}) EXPECT_EQ(load32(n + kNodeRootWord), root);

    // Without models the hierarchy alone is copied; without a root nothing is.
    const GuestVa lone = call_guest(gva::EngModelGroupCreate, {});
    // A root and no models: enough for a clone, which then has a root of its own and an empty
    // list.
    store32(lone + kGroupRoot, new_node());
    const GuestVa lone_dup = call_guest(gva::EngModelGroupClone, {lone});
    ASSERT_NE(lone_dup, 0u);
    EXPECT_NE(load32(lone_dup + kGroupRoot), 0u);
    EXPECT_TRUE(models_of(lone_dup).empty());
    // A new group has root 0, and for that the clone answers 0.
    const GuestVa rootless = call_guest(gva::EngModelGroupCreate, {});
    EXPECT_EQ(call_guest(gva::EngModelGroupClone, {rootless}), 0u);
    for (GuestVa x : {src, lone, lone_dup, rootless}) call_guest(gva::EngModelGroupDestroy, {x});
    for (GuestVa g : {g1, g2}) call_guest(gva::EngGeometryDestroy, {g});
}
