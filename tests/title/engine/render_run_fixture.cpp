/*
 * Builds a small pipeline in guest memory, runs it or one of its nodes, and records what reaches
 * the node at the end. SetUp opens the pipeline module and lays out the array set with its
 * bindings and masks; chain then adds the nodes and has to come before execute, begin_run or
 * run_node. Each call of the recording node copies the arrays named by the set's current slot
 * table into `seen`, then frees them unless told not to.
 */
#include "tests/title/engine/render_run_fixture.h"

#include <cstring>

GUEST_EXTERN(EngPipelineArraysFree, 0x1BF51E)

using namespace render_run;

uint32_t SeenArray::word(uint32_t offset) const {
    uint32_t v = 0;
    // Reads outside the copied bytes give 0 instead of failing: with 6 bytes, word(4) is 0 while
    // half(4) still reads a value.
    if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}
uint16_t SeenArray::half(uint32_t offset) const {
    uint16_t v = 0;
    if (offset + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 2);
    return v;
}
float SeenArray::f32(uint32_t offset) const {
    const uint32_t w = word(offset);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

void RenderRunTest::SetUp() {
    PipelineTest::SetUp();
    store32(0x334994, kArenaBytes);
    ASSERT_EQ(open(), engine_test::kGlobals);
    // Clears the run area up to the tests' own objects, so no record or node field survives from
    // earlier use.
    for (GuestVa a = kRunArea; a < kObjects; a += 4) store32(a, 0);
    store32(kPipeline + 20, kSet);
    store16(kSet + 0, 0);
    store16(kSet + 2, kRecords);
    store32(kSet + 4, kPipeline);
    // The first mask word stands before the per-record ones, which is why the loop writes at i + 1
    // and nine words are set in all.
    store32(kMasks, 1);  // every record continues through exit 0
    for (uint32_t i = 0; i < kRecords; ++i) {
        store32(kDecls + 16 * i, 0x100 + i);  // the array's identity
        store32(kDecls + 16 * i + 4, 0x200 + i);
        store32(kBindings + 4 * i, kDecls + 16 * i);
        store32(kMasks + 4 * (i + 1), 1);
    }
}

void RenderRunTest::chain(const std::vector<NodeSpec>& nodes, const std::vector<int32_t>& recorder_slots) {
    std::vector<NodeSpec> all = nodes;
    all.push_back({kRecorderBody, recorder_slots});
    // The recording node takes one of the four places, so a test can name at most three nodes.
    ASSERT_LE(all.size(), kMaxNodes);
    for (uint32_t i = 0; i < all.size(); ++i) {
        const GuestVa n = node(i), def = kNodeDefs + 64 * i, slots = kSlotTables + 4 * kSlotsPerNode * i;
        store32(def + 4, all[i].body);
        // Slots that the spec leaves out become 0xFFFFFFFF, which is -1, no array.
        for (uint32_t s = 0; s < kSlotsPerNode; ++s)
            store32(slots + 4 * s, s < all[i].slots.size() ? static_cast<uint32_t>(all[i].slots[s]) : 0xFFFFFFFF);
        // For one given node the successors are 1 and 0xFFFFFFFF: node 0 leads to the recorder,
        // and the recorder ends the run.
        store32(kSuccessors + 4 * i, i + 1 < all.size() ? i + 1 : 0xFFFFFFFF);
        store32(n + 0, def);
        store32(n + 4, 1);
        store32(n + 8, kSuccessors + 4 * i);
        store32(n + 12, kBindings);
        store32(n + 16, kMasks);
        store32(n + 24, slots);
    }
    store32(kPipeline + 0, 0);  // built
    store32(kPipeline + 4, static_cast<uint32_t>(all.size()));
    store32(kPipeline + 8, kNodes);
}

uint32_t RenderRunTest::execute(GuestVa object) {
    return call_guest(gva::EngPipelineExecute, {kPipeline, object, 0});
}

void RenderRunTest::begin_run(GuestVa object, uint32_t i) {
    store32(kCurrentPipeline, kPipeline);
    store32(kRunning, 1);
    store32(kRunData, object);
    store32(kPipeline + 16, 3);
    // The set takes its slot, mask and binding tables from node i, as the node's body reads them
    // from the set and not from its own record.
    store32(kSet + 8, load32(node(i) + 24));
    store32(kSet + 12, load32(node(i) + 16));
    store32(kSet + 16, load32(node(i) + 12));
}

uint32_t RenderRunTest::run_node(uint32_t i) {
    return call_guest(load32(load32(node(i)) + 4), {node(i), kRunData});
}

void RenderRunTest::external_array(uint32_t index, GuestVa data, uint32_t stride, uint32_t used) {
    const GuestVa a = render_run::record(index);
    store16(a + 0, 7);
    store16(a + 2, static_cast<uint16_t>(stride));
    store32(a + 4, data);
    store32(a + 8, data);
    // Capacity and used count are equal, so the array is full and has no room for more elements.
    store32(a + 12, used);
    store32(a + 16, used);
    store32(a + 20, load32(kBindings + 4 * index));
    store32(a + 24, load32(load32(kBindings + 4 * index) + 4));
}

uint32_t RenderRunTest::live_records() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < kRecords; ++i) n += load32(render_run::record(i) + 4) != 0;
    return n;
}

void RenderRunTest::record_call_() {
    SeenCall c;
    c.node = stack_arg32(0);
    c.data_word = stack_arg32(1);
    c.object = load32(c.data_word);
    c.state = static_cast<int32_t>(load32(kPipeline + 16));
    c.running = load32(kRunning);
    // The slot table comes from the set, so the record shows what was handed on to this node.
    const GuestVa slots = load32(kSet + 8);
    for (uint32_t s = 0; s < kSlotsPerNode; ++s) {
        SeenArray a;
        a.record = static_cast<int32_t>(load32(slots + 4 * s));
        if (a.record >= 0 && static_cast<uint32_t>(a.record) < kRecords) {
            const GuestVa r = render_run::record(static_cast<uint32_t>(a.record));
            a.flags = load16(r + 0);
            a.stride = load16(r + 2);
            a.data = load32(r + 4);
            a.capacity = load32(r + 12);
            a.used = load32(r + 16);
            // Multiplied in 64 bits so a wild count cannot wrap; above 0x100000 bytes the copy is
            // skipped and `bytes` stays empty.
            const uint64_t n = static_cast<uint64_t>(a.used) * a.stride;
            if (a.data != 0 && n <= 0x100000) {
                a.bytes.resize(n);
                for (uint32_t b = 0; b < n; ++b) a.bytes[b] = load8(a.data + b);
            }
        }
        c.slots.push_back(std::move(a));
    }
    // Stored before next_answer runs, so that function can count this call in `seen`.
    seen.push_back(c);
    answer_eax(next_answer(seen.back()));
    // The last node of a run releases what it was handed.
    if (recorder_frees && static_cast<int32_t>(load32(kPipeline + 16)) > 1) {
        // The answer is saved because the nested call leaves its own result in eax.
        store32(kPipeline + 16, 2);
        const uint32_t answer = cpu.eax;
        pipeline_test::nested_call(gva::EngPipelineArraysFree, {kSet});
        answer_eax(answer);
    }
    ret();
}
