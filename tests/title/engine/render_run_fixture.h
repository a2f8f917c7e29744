#pragma once
// A render pipeline run by hand for the nodes of the generic model and sector pipelines: the
// pipeline module open (its arena serves the arrays), one built pipeline whose nodes the test
// names by their bodies, an array set of eight records, and a recording node at the end of the
// chain. The run itself is the engine's: `execute` goes through EngPipelineExecute (run globals
// at 0x3F3020/28/30), and the nodes open, allocate, hand on and free the arrays through the
// pipeline module's own routines.
//
// The recording node stands for everything downstream: for every call it keeps what a later
// node finds in its slots (record, flags, stride, data, capacity, used count and a copy of the
// used elements), the state word and the running flag, answers `next_answer` (1 by default)
// and, like the last node of a real run, frees the arrays unless `recorder_frees` is false.
//
// Memory taken: render_run::kRunArea up to kRunArea + 0x2000. Tests keep their objects
// elsewhere (from render_run::kObjects on).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/title/engine/pipeline_fixture.h"

GUEST_EXTERN(EngPipelineExecute, 0x1B6749)

namespace render_run {
using engine_test::kScratch;
inline constexpr GuestVa kCurrentPipeline = 0x3F3020, kRunning = 0x3F3028, kRunData = 0x3F3030;
inline constexpr GuestVa kRunArea = kScratch + 0x10000;
inline constexpr GuestVa kPipeline = kRunArea, kSet = kRunArea + 0x100;
inline constexpr uint32_t kRecords = 8, kMaxNodes = 4, kSlotsPerNode = 8;
inline constexpr GuestVa kNodes = kRunArea + 0x400;         // 40 bytes each
inline constexpr GuestVa kSlotTables = kRunArea + 0x600;    // 8 slots per node
inline constexpr GuestVa kSuccessors = kRunArea + 0x800;    // one exit per node
inline constexpr GuestVa kMasks = kRunArea + 0x900, kBindings = kRunArea + 0x980;
inline constexpr GuestVa kDecls = kRunArea + 0xA00;         // 16 bytes per record: identity, word
inline constexpr GuestVa kNodeDefs = kRunArea + 0xC00;      // 64 bytes per node
inline constexpr GuestVa kObjects = kRunArea + 0x2000;      // free for the tests' own records
inline constexpr GuestVa kRecorderBody = 0x1C8F80;          // the recording node's body, a fake
inline constexpr uint32_t kArenaBytes = 0x80000;

constexpr GuestVa record(uint32_t index) { return kSet + 20 + 28 * index; }
constexpr GuestVa node(uint32_t index) { return kNodes + 40 * index; }

// What a later node finds in one of its slots (record -1: the slot names no array).
struct SeenArray {
    int32_t record = -1;
    uint16_t flags = 0, stride = 0;
    GuestVa data = 0;
    uint32_t capacity = 0, used = 0;
    std::vector<uint8_t> bytes;  // used x stride bytes from data

    uint32_t word(uint32_t offset) const;
    uint16_t half(uint32_t offset) const;
    float f32(uint32_t offset) const;
};
// One call of the recording node.
struct SeenCall {
    GuestVa node = 0, data_word = 0, object = 0;
    int32_t state = 0;  // the pipeline's state word on entry
    uint32_t running = 0;
    std::vector<SeenArray> slots;
};

// A node of the chain: its body and its slot table (record index per slot, -1 none).
struct NodeSpec {
    GuestVa body;
    std::vector<int32_t> slots;
};

inline float f32_of(GuestVa va) { return static_cast<float>(loadf32(va)); }
inline uint32_t bits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
}  // namespace render_run

class RenderRunTest : public PipelineTest {
protected:
    void SetUp() override;

    // Lays the chain out: the given nodes in order, each exit 0 leading to the next, and the
    // recording node last with `recorder_slots`. Node i is render_run::node(i).
    void chain(const std::vector<render_run::NodeSpec>& nodes,
               const std::vector<int32_t>& recorder_slots = {0, 1, 2, 3, 4, 5, 6, 7});
    // EngPipelineExecute (pipeline, &data) as the world's render callbacks run it: returns eax.
    uint32_t execute(GuestVa object);
    // For a node that runs after the entry node: the run globals set, the set pending (state 3)
    // and pointed at node i's tables; then `run_node` calls node i's body with (node, 0x3F3030).
    void begin_run(GuestVa object, uint32_t i);
    uint32_t run_node(uint32_t i);
    // Record `index` over storage the test owns, bound and writable in place (flags 7).
    static void external_array(uint32_t index, GuestVa data, uint32_t stride, uint32_t used);
    // The pipeline's state word.
    static int32_t set_state() { return static_cast<int32_t>(load32(render_run::kPipeline + 16)); }
    // Records that still hold data, bound or not.
    static uint32_t live_records();

    std::vector<render_run::SeenCall> seen;
    std::function<uint32_t(const render_run::SeenCall&)> next_answer = [](const render_run::SeenCall&) { return 1u; };
    bool recorder_frees = true;

private:
    void record_call_();
    ScopedFake recorder_{render_run::kRecorderBody, [this] { record_call_(); }};
};
