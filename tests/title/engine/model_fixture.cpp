/*
 * Sets up guest memory so that model and group routines can run against real node and model
 * modules, with fakes at the edges. Registries and extensions have to be in place before the model
 * module opens, and teardown closes that module before the fakes go. The helpers create objects
 * through guest calls and read freelists and group links straight from guest memory.
 */
#include "tests/title/engine/model_fixture.h"

GUEST_EXTERN(EngNodeModuleOpen, 0x1AE6A0)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)

using namespace model_test;
using namespace eng_world;

namespace {
constexpr GuestVa kModelCtor = kExtCtor, kModelDtor = kExtCtor + 4;
}  // namespace

void ModelTest::register_extensions() {
    GeometryTest::register_extensions();
    make_registry(kNodeRegistry, 176);
    ASSERT_EQ(call_guest(gva::EngNodeModuleOpen, {engine_test::kGlobals, kNodePart, 4}), engine_test::kGlobals);
    // The node freelist takes its first block at its first node: here, before the fixture
    // counts blocks.
    call_guest(gva::EngNodeDestroy, {call_guest(gva::EngNodeCreate, {})});
    make_registry(kModelRegistry, kModelBase);
    make_registry(kGroupRegistry, kGroupBase);
    // The registry starts at the base size, so the first extension must land exactly there. Any
    // other offset means something was registered before it.
    ASSERT_EQ(call_guest(gva::EngModelRegisterExtension, {4, 0x77, kModelCtor, kModelDtor, kRoutine}),
              kModelExtOffset);
    ASSERT_EQ(call_guest(gva::EngModelGroupRegisterExtension, {4, 0x78, 0, 0, kRoutine}), kGroupExtOffset);
}

void ModelTest::SetUp() {
    model_fakes_.emplace_back(kModelCtor, [this] { ++model_ctors, answer_eax(stack_arg32(0)), ret(); });
    model_fakes_.emplace_back(kModelDtor, [this] { ++model_dtors, answer_eax(stack_arg32(0)), ret(); });
    GeometryTest::SetUp();
    model_fakes_.emplace_back(gva::EngObjectSetNode, [this] {
        set_nodes.emplace_back(stack_arg32(0), stack_arg32(1));
        store32(stack_arg32(0) + kModelNode, stack_arg32(1));
        answer_eax(stack_arg32(0));
        ret();
    });
    model_fakes_.emplace_back(gva::EngModelGetWorld, [this] {
        ++world_requests;
        answer_eax(model_world);
        ret();
    });
    routine = [] {
        answer_eax(stack_arg32(0));
        ret();
    };
    // The fake looks up the member at every call, so a test can replace the routine at any time
    // without installing a new fake.
    model_fakes_.emplace_back(kRoutine, [this] { routine(); });

    // The default model pipeline: one node whose definition's body is kRoutine.
    test_guest_clear(kPipeline, 0x100);
    // The words link up as one node, the node array at +0x40, its definition at +0x80 and the body
    // pointer 4 bytes into that.
    store32(kPipeline + 4, 1);
    store32(kPipeline + 8, kPipeline + 0x40);
    store32(kPipeline + 0x40, kPipeline + 0x80);
    store32(kPipeline + 0x84, kRoutine);
    store32(kPipelinePartOffset, kPipelinePart);
    store32(engine_test::kGlobals + kPipelinePart + kDefaultModelPipeline, kPipeline);

    // Zeroing the count makes the open below a first one, whatever was left in guest memory.
    store32(kModelOpenCount, 0);
    ASSERT_EQ(call_guest(gva::EngModelModuleOpen, {engine_test::kGlobals, kModelPart, 8}), engine_test::kGlobals);
}

void ModelTest::TearDown() {
    call_guest(gva::EngModelModuleClose, {engine_test::kGlobals, kModelPart, 8});
    EXPECT_EQ(model_ctors, model_dtors) << "models left";
    model_fakes_.clear();
    GeometryTest::TearDown();
}

GuestVa ModelTest::new_model(GuestVa geometry, GuestVa node) {
    const GuestVa m = call_guest(gva::EngModelCreate, {});
    EXPECT_NE(m, 0u);
    if (geometry != 0) call_guest(gva::EngModelSetGeometry, {m, geometry, 0});
    if (node != 0) call_guest(gva::EngModelSetNode, {m, node});
    return m;
}

GuestVa ModelTest::new_node(GuestVa parent) {
    const GuestVa n = call_guest(gva::EngNodeCreate, {});
    EXPECT_NE(n, 0u);
    if (parent != 0) call_guest(gva::EngNodeAddChild, {parent, n});
    return n;
}

namespace {
uint32_t free_entries(uint32_t slot) {
    // The freelist's first word points at its lowest entry and the second at its last free one.
    // With 0x100 and 0x10C that gives (0x10C + 4 - 0x100) / 4 = 4; an empty list has the second
    // word 4 below the first and gives 0.
    const GuestVa list = load32(engine_test::kGlobals + kModelPart + slot);
    return (load32(list + 4) + 4 - load32(list + 0)) / 4;
}
}  // namespace
uint32_t ModelTest::free_models() { return free_entries(0); }
uint32_t ModelTest::free_groups() { return free_entries(4); }

std::vector<GuestVa> ModelTest::models_of(GuestVa group) {
    std::vector<GuestVa> out;
    // The list is circular with its head inside the group, so an empty group's head points to
    // itself and the loop does not run. Links sit inside the models, hence the subtraction to get
    // each model's address.
    for (GuestVa link = load32(group + kGroupModels); link != group + kGroupModels; link = load32(link))
        out.push_back(link - kModelGroupLink);
    return out;
}
