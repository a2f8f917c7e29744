#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/engine/anim_module_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"

using namespace anim_test;

TEST_F(AnimModuleTest, AttachRegistersModuleThenExtensionAndStream) {
    // A module answer of -1 ends the attach after one call. A refused extension doesn't: the
    // stream routines are still registered, so three calls are made and only the result drops to
    // 0. For the stream call 0 means success and -1 failure.
    const struct {
        int32_t module, extension, ext_stream;
        uint32_t result;
        size_t calls;
    } cases[] = {
        {0x20, 0x40, 0, 1, 3}, {-1, 0x40, 0, 0, 1}, {0x20, -1, 0, 0, 3}, {0x20, 0x40, -1, 0, 3},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint32_t>> calls;
        auto fake = [&](unsigned n, int32_t answer) {
            return [&calls, n, answer] {
                std::vector<uint32_t> args;
                for (unsigned i = 0; i < n; ++i) args.push_back(stack_arg32(i));
                calls.push_back(args);
                answer_eax(static_cast<uint32_t>(answer));
                ret();
            };
        };
        ScopedFake module(gva::EngRegisterModule, fake(4, c.module));
        ScopedFake extension(gva::EngNodeRegisterExtension, fake(5, c.extension));
        ScopedFake ext_stream(gva::EngNodeRegisterExtStream, fake(4, c.ext_stream));
        // A marker that tells an offset word left alone from one overwritten. A refused extension
        // does overwrite it, with -1.
        store32(eng_skeleton::kNodeExtOffset, 0x1234);
        EXPECT_EQ(call_guest(gva::EngSkeletonModuleAttach, {}), c.result) << c.module << c.extension << c.ext_stream;
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls[0], (std::vector<uint32_t>{0, 0x11E, gva::EngSkeletonModuleOpen, gva::EngSkeletonModuleClose}));
        if (c.calls == 1) {
            EXPECT_EQ(load32(eng_skeleton::kNodeExtOffset), 0x1234u) << "nothing registered after a refusal";
            continue;
        }
        EXPECT_EQ(calls[1], (std::vector<uint32_t>{8, 0x11E, gva::EngSkeletonNodeExtInit,
                                                   gva::EngSkeletonNodeExtRelease, gva::EngSkeletonNodeExtCopy}));
        EXPECT_EQ(calls[2], (std::vector<uint32_t>{0x11E, gva::EngSkeletonNodeExtStreamRead,
                                                   gva::EngSkeletonNodeExtStreamWrite,
                                                   gva::EngSkeletonNodeExtStreamSize}));
        EXPECT_EQ(load32(eng_skeleton::kNodeExtOffset), static_cast<uint32_t>(c.extension));
    }
}

TEST_F(AnimModuleTest, OpenMakesFreeListAndRegistersStandardScheme) {
    guest::HostRoutine rt;
    EXPECT_EQ(open_module(), engine_test::kGlobals);
    const GuestVa list = load32(eng_skeleton::kAnimFreeList);
    ASSERT_NE(list, 0u);
    const GuestVa scheme = guest::EngInterpSchemeFind(rt, 1);
    ASSERT_NE(scheme, 0u);
    const uint32_t expected[] = {1,
                                 36,
                                 gva::EngStdKeyFrameToMatrix,
                                 gva::EngStdKeyFrameBlend,
                                 gva::EngStdKeyFrameInterpolate,
                                 gva::EngStdKeyFrameAdd,
                                 gva::EngStdKeyFrameSub,
                                 gva::EngStdKeyFrameStreamRead,
                                 gva::EngStdKeyFrameStreamWrite,
                                 gva::EngStdKeyFrameStreamSize};
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(scheme + 4 * i), expected[i]) << "slot " << i;
    // Objects of 20 bytes, handed out distinct.
    const GuestVa a = guest::EngAnimationCreate(rt, 1, 0, 0, 0.0f), b = guest::EngAnimationCreate(rt, 1, 0, 0, 0.0f);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Which address is higher isn't fixed, so the smaller is subtracted from the larger to keep
    // the unsigned difference from wrapping.
    EXPECT_GE(a > b ? a - b : b - a, 20u);

    EXPECT_EQ(close_module(), engine_test::kGlobals);
    EXPECT_EQ(load32(eng_skeleton::kAnimFreeList), 0u);
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 1), 0u);
    take_error();
}

TEST_F(AnimModuleTest, FailedFreeListStillRegistersScheme) {
    guest::HostRoutine rt;
    // Only the free list is lost to this failure. Open answers 0 but has registered the scheme all
    // the same, so the test still closes the module, with the free list word at 0.
    fail_allocation(1);
    EXPECT_EQ(open_module(), 0u);
    EXPECT_EQ(load32(eng_skeleton::kAnimFreeList), 0u);
    EXPECT_NE(guest::EngInterpSchemeFind(rt, 1), 0u);
    EXPECT_EQ(guest::EngAnimationCreate(rt, 1, 1, 0, 1.0f), 0u) << "no freelist, no object";
    close_module();
}

TEST_F(AnimModuleTest, CloseThenOpenLeavesOneScheme) {
    guest::HostRoutine rt;
    ASSERT_EQ(open_module(), engine_test::kGlobals);
    uint32_t other[10] = {2, 36};
    const GuestVa record = engine_test::kScratch + 0x2000;
    for (uint32_t i = 0; i < 10; ++i) store32(record + 4 * i, other[i]);
    ASSERT_EQ(guest::EngInterpSchemeRegister(rt, record), 1u);
    close_module();
    EXPECT_EQ(owned(), 0u) << "the freelist's blocks went with it";
    ASSERT_EQ(open_module(), engine_test::kGlobals);
    // Type 2 was added by the test, not by the module, so its absence shows that closing and
    // reopening drops other schemes along with type 1.
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 2), 0u);
    take_error();
    // Only the type word changes, and the record's routine words are still 0, unlike the standard
    // scheme's. The refusal therefore goes by type alone, and it shows that the second open
    // registered type 1 again.
    store32(record, 1);
    EXPECT_EQ(guest::EngInterpSchemeRegister(rt, record), 0u) << "type 1 is there once already";
    take_error();
    close_module();
}
