#pragma once
// Pipelines locked, edited and built through the real routines, on a node limit of 8. The node
// definitions' callbacks log what they are called with ("open d", "init 2", "term 3", "close d",
// "finish 1": definitions by name, nodes by index in `current`, or for finish in the pipeline
// it is given), and fail where a test asks. Their declarations are array slots that nothing
// demands or creates, and every exit passes arrays on, unless a test sets them otherwise. The
// build's array layout runs watched, and fails with {1, layout_error} where a test asks.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

GUEST_EXTERN(EngPipelineLock, 0x1B853C)
GUEST_EXTERN(EngPipelineUnlock, 0x1B7301)
GUEST_EXTERN(EngPipelineAppendNode, 0x1B8AF3)
GUEST_EXTERN(EngPipelineCountArrayIds, 0x1B6A4F)
GUEST_EXTERN(EngPipelineBuild, 0x1C9800)
GUEST_EXTERN(EngScratchAlloc, 0x1B6960)
GUEST_EXTERN(EngScratchAllocLow, 0x1B69D6)

namespace pipeline_build_test {
inline constexpr uint32_t kLimit = 8;
inline constexpr GuestVa kOpen = 0x1C7200, kClose = 0x1C7210, kInit = 0x1C7220, kTerm = 0x1C7230,
                         kFinish = 0x1C7240;
inline constexpr GuestVa kErrorRecord = engine_test::kScratch + 0xFE00;
}  // namespace pipeline_build_test

class PipelineBuildTest : public PipelineTest {
protected:
    void SetUp() override {
        PipelineTest::SetUp();
        store32(0x334998, pipeline_build_test::kLimit);
        ASSERT_EQ(open(), engine_test::kGlobals);
        store32(engine_test::kGlobals + 0xF0 + 9 * 4, gva::CrtStrcmp);
    }

    // A definition whose callbacks all log; `outputs` unnamed outputs, `private_size` bytes of
    // build data.
    GuestVa logged_def(const std::string& name, uint32_t outputs, std::vector<uint32_t> ids = {},
                       uint32_t private_size = 8) {
        using namespace pipeline_build_test;
        const GuestVa d = def({name, std::move(ids), std::vector<std::string>(outputs, "out"), 0, kClose, kTerm});
        for (uint32_t i = 0; i < load32(d + 32); ++i) {
            store32(load32(d + 36) + 12 * i + 4, 0);  // not created here
            store32(load32(d + 40) + 4 * i, 0);       // not demanded
        }
        for (uint32_t k = 0; k < outputs; ++k) {
            const GuestVa exit = load32(d + 48) + 12 * k;
            for (uint32_t i = 0; i < load32(d + 32); ++i) store32(load32(exit + 4) + 4 * i, 0);
            store32(exit + 8, 0);
        }
        store32(d + 8, kOpen);
        store32(d + 16, kInit);
        store32(d + 24, kFinish);
        store32(d + 52, private_size);
        return d;
    }

    // A locked pipeline with a node per definition and links[i] as node i's output slots.
    static GuestVa locked(const std::vector<GuestVa>& defs, const std::vector<std::vector<int32_t>>& links,
                          uint32_t start = 0) {
        const GuestVa p = call_guest(gva::EngPipelineCreate, {});
        EXPECT_EQ(call_guest(gva::EngPipelineLock, {p}), p);
        for (uint32_t i = 0; i < defs.size(); ++i) {
            EXPECT_EQ(call_guest(gva::EngPipelineAppendNode, {p, node(p, i), defs[i]}), 1u);
            for (uint32_t k = 0; k < links[i].size(); ++k) store32(load32(node(p, i) + 8) + 4 * k, links[i][k]);
        }
        store32(p + 40, start);
        return p;
    }

    static GuestVa node(GuestVa p, uint32_t i) { return load32(p + 8) + 40 * i; }
    static std::vector<int32_t> outputs(GuestVa p, uint32_t i) {
        std::vector<int32_t> v;
        for (uint32_t k = 0; k < load32(node(p, i) + 4); ++k)
            v.push_back(static_cast<int32_t>(load32(load32(node(p, i) + 8) + 4 * k)));
        return v;
    }
    // The definitions' names in node order.
    static std::vector<std::string> order(GuestVa p) {
        std::vector<std::string> v;
        for (uint32_t i = 0; i < load32(p + 4); ++i) v.push_back(get_string(load32(load32(node(p, i)))));
        return v;
    }
    // Node i sits in the locked layout: its own output block and work triple.
    static bool in_locked_layout(GuestVa p, uint32_t i) {
        const GuestVa base = load32(p + 8);
        return load32(node(p, i) + 8) == base + 40 * pipeline_build_test::kLimit + 128 * i &&
               load32(node(p, i) + 28) == base + 168 * pipeline_build_test::kLimit + 12 * i;
    }

    std::vector<std::string> log;
    std::set<std::string> failing;  // callback events that return 0
    uint32_t layout_error = 0;      // the layout routine's failure code, 0 to succeed
    uint32_t layout_calls = 0, buffer_at_layout = 0;
    uint32_t used_by_layout = 0;  // from the buffer's start to the scratch floor the layout left
    GuestVa current = 0;  // the pipeline whose nodes the callbacks name by index

private:
    uint32_t answer(const std::string& event) {
        log.push_back(event);
        return failing.count(event) ? 0 : 1;
    }
    std::string def_name(GuestVa d) const { return get_string(load32(d)); }
    std::string node_index(GuestVa n) const { return std::to_string((n - load32(current + 8)) / 40); }

    // The build's array layout, watched: the buffer size it is given and the bytes the
    // pipeline keeps afterwards; with layout_error set it fails instead.
    void layout() {
        ++layout_calls;
        const GuestVa p = stack_arg32(0);
        buffer_at_layout = load32(p + 36);
        if (layout_error != 0) {
            store32(pipeline_build_test::kErrorRecord, 1);
            store32(pipeline_build_test::kErrorRecord + 4, layout_error);
            pipeline_test::nested_call(gva::EngErrorSet, {pipeline_build_test::kErrorRecord});
            answer_eax(layout_error);
            return ret();
        }
        layout_.previous()();
        used_by_layout = load32(0x3BD898) - load32(p + 32);
    }

    ScopedFake layout_{gva::EngPipelineBuild, [this] { layout(); }};
    ScopedFake open_{pipeline_build_test::kOpen, [this] {
                         answer_eax(answer("open " + def_name(stack_arg32(0))));
                         ret();
                     }};
    ScopedFake close_{pipeline_build_test::kClose, [this] {
                          answer("close " + def_name(stack_arg32(0)));
                          ret();
                      }};
    ScopedFake init_{pipeline_build_test::kInit, [this] {
                         answer_eax(answer("init " + node_index(stack_arg32(0))));
                         ret();
                     }};
    ScopedFake term_{pipeline_build_test::kTerm, [this] {
                         answer("term " + node_index(stack_arg32(0)));
                         ret();
                     }};
    ScopedFake finish_{pipeline_build_test::kFinish, [this] {
                           const GuestVa node = stack_arg32(0), pipeline = stack_arg32(1);
                           answer_eax(answer("finish " + std::to_string((node - load32(pipeline + 8)) / 40)));
                           ret();
                       }};
};
