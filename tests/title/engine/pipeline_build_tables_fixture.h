#pragma once
// Pipelines laid out by hand as the unlock leaves them for the array build: stages in
// execution order with their exit tables and build infos (in-degree counted), node
// definitions (`stage_defs`), and the scratch area between a floor and a top. Array
// definitions are 16-byte records whose word +8 is their creation attributes.
#include <cstdint>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "tests/title/engine/pipeline_stage_defs.h"

GUEST_EXTERN(EngPipelineBuild, 0x1C9800)

namespace build_tables_test {
using stage_defs::Exit;
using stage_defs::Slot;
using stage_defs::Stage;
inline constexpr GuestVa kPipe = engine_test::kScratch;
inline constexpr GuestVa kStages = kPipe + 0x100, kExitTables = kPipe + 0x800, kInfos = kPipe + 0x1800;
inline constexpr GuestVa kFloor = kPipe + 0x2000, kTop = kPipe + 0xA000;
inline constexpr GuestVa kDefArea = kPipe + 0x10000;
inline constexpr GuestVa kScratchTop = 0x3BD894, kScratchFloor = 0x3BD898;

}  // namespace build_tables_test

class PipelineBuildTablesTest : public EngineTest {
protected:
    GuestVa array_def(uint32_t attributes = 0) {
        const GuestVa d = next(16);
        store32(d + 8, attributes);
        return d;
    }

    // Lays the stages out and returns the pipeline.
    GuestVa lay_out(const std::vector<build_tables_test::Stage>& stages, GuestVa top = build_tables_test::kTop) {
        using namespace build_tables_test;
        std::vector<uint32_t> in_degree(stages.size());
        for (const Stage& s : stages)
            for (const Exit& e : s.exits)
                if (e.target >= 0) ++in_degree[static_cast<uint32_t>(e.target)];
        for (uint32_t i = 0; i < stages.size(); ++i) {
            const Stage& s = stages[i];
            const GuestVa stage = kStages + 40 * i, exits = kExitTables + 128 * i, info = kInfos + 12 * i;
            for (uint32_t w = 0; w < 40; w += 4) store32(stage + w, 0);
            store32(stage + 0, node_def(s));
            store32(stage + 4, static_cast<uint32_t>(s.exits.size()));
            store32(stage + 8, exits);
            store32(stage + 20, 0xDEAD0000);
            store32(stage + 28, info);
            for (uint32_t k = 0; k < s.exits.size(); ++k) store32(exits + 4 * k, static_cast<uint32_t>(s.exits[k].target));
            store32(info + 0, in_degree[i]);
            store32(info + 4, in_degree[i]);
            store32(info + 8, 0);
        }
        for (uint32_t w = 0; w < 52; w += 4) store32(kPipe + w, 0);
        store32(kPipe + 4, static_cast<uint32_t>(stages.size()));
        store32(kPipe + 8, kStages);
        store32(kScratchFloor, kFloor);
        store32(kScratchTop, top);
        return kPipe;
    }

    static uint32_t build() { return call_guest(gva::EngPipelineBuild, {build_tables_test::kPipe}); }

    static GuestVa stage(uint32_t i) { return build_tables_test::kStages + 40 * i; }
    static GuestVa list(uint32_t i) { return load32(build_tables_test::kInfos + 12 * i + 8); }
    // Stage i's link of an array definition, or 0.
    static GuestVa link(uint32_t i, GuestVa array_def) {
        const GuestVa l = list(i);
        for (uint32_t k = 0; k < load32(l); ++k)
            if (load32(load32(l + 12) + 36 * k) == array_def) return load32(l + 12) + 36 * k;
        return 0;
    }
    // The record serving slot s of stage i, -1 for none.
    static int32_t slot_record(uint32_t i, uint32_t s) { return static_cast<int32_t>(load32(load32(stage(i) + 24) + 4 * s)); }
    static uint32_t records() { return load32(build_tables_test::kPipe + 12); }
    struct Requirement {
        GuestVa def;
        uint32_t mode, record;
        bool operator==(const Requirement&) const = default;
    };
    static std::vector<Requirement> requirements() {
        std::vector<Requirement> v;
        for (uint32_t k = 0; k < load32(build_tables_test::kPipe + 24); ++k) {
            const GuestVa r = load32(build_tables_test::kPipe + 28) + 12 * k;
            v.push_back({load32(r), load32(r + 4), load32(r + 8)});
        }
        return v;
    }

    GuestVa node_def(const build_tables_test::Stage& s) {
        return stage_defs::write(s, [this](uint32_t bytes) { return next(bytes); });
    }

private:
    GuestVa next(uint32_t bytes) {
        const GuestVa at = cursor_;
        cursor_ += (bytes + 15) & ~15u;
        return at;
    }
    GuestVa cursor_ = build_tables_test::kDefArea;
};
