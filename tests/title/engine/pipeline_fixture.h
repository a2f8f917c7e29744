#pragma once
// Render pipelines laid out by hand for the pipeline tests: the module opened on a part of its
// own, node definitions written into scratch memory, and pipelines in the locked layout (work
// buffer of capacity entries, successor blocks and work records) or in a built layout whose
// tables the test fills.
#include <string>
#include <vector>

#include "host/core/guest_call.h"
#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngPipelineModuleOpen, 0x1B9410)
GUEST_EXTERN(EngPipelineModuleClose, 0x1B942D)
GUEST_EXTERN(EngPipelineCreate, 0x1B6839)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)

namespace pipeline_test {
inline constexpr uint32_t kPartOffset = 0x200;
inline constexpr GuestVa kPart = engine_test::kGlobals + kPartOffset;
inline constexpr uint32_t kCapacity = 4;
inline constexpr GuestVa kArenaWord = 0x3BD890;
inline constexpr GuestVa kDefs = engine_test::kScratch + 0x1000;  // definitions and their tables

// A call made from inside a fake (call_guest checks only the outermost call).
inline uint32_t nested_call(GuestVa va, std::initializer_list<uint32_t> args) {
    uint32_t eax = 0;
    guest_call(va, args, 0, &eax);
    return eax;
}

struct DefSpec {
    std::string name;
    std::vector<uint32_t> decl_ids;
    std::vector<std::string> outputs;
    GuestVa body = 0, close = 0, term = 0;
    uint32_t allocated = 0, uses = 0;
};
}  // namespace pipeline_test

class PipelineTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        store32(0x334994, 4096);  // arena size
        store32(0x334998, pipeline_test::kCapacity);
        store32(0x3F3038, pipeline_test::kPartOffset);
    }
    static uint32_t open() {
        return call_guest(gva::EngPipelineModuleOpen, {engine_test::kGlobals, pipeline_test::kPartOffset, 100});
    }
    static GuestVa arena() { return load32(pipeline_test::kArenaWord); }

    // Writes a definition; allocated ones come from the memory table.
    GuestVa def(const pipeline_test::DefSpec& s) {
        const uint32_t n = static_cast<uint32_t>(s.decl_ids.size()), m = static_cast<uint32_t>(s.outputs.size());
        const GuestVa d = s.allocated ? call_guest(gva::CrtMalloc, {64}) : next_(64);
        const GuestVa name = next_(64);
        put_string(name, s.name);
        const GuestVa decls = next_(12 * n + 4), flags = next_(4 * n + 4), outs = next_(12 * m + 4);
        for (uint32_t i = 0; i < n; ++i) {
            store32(decls + 12 * i, s.decl_ids[i]);
            store32(decls + 12 * i + 4, 0x100 + i);
            store32(decls + 12 * i + 8, 0x200 + i);
            store32(flags + 4 * i, i);
        }
        for (uint32_t k = 0; k < m; ++k) {
            const GuestVa oname = next_(32), words = next_(4 * n + 4);
            put_string(oname, s.outputs[k]);
            for (uint32_t i = 0; i < n; ++i) store32(words + 4 * i, 0x300 + 16 * k + i);
            store32(outs + 12 * k, oname);
            store32(outs + 12 * k + 4, words);
            store32(outs + 12 * k + 8, 0x400 + k);
        }
        const uint32_t words[16] = {name, s.body, 0, s.close, 0, s.term, 0, 0, n, decls, flags, m, outs, 8,
                                    s.allocated, s.uses};
        for (uint32_t i = 0; i < 16; ++i) store32(d + 4 * i, words[i]);
        return d;
    }

    // A pipeline from EngPipelineCreate with entries for the definitions, in the locked layout
    // (locked = 1) or with its successor tables in the same places (locked = 0). succ[i] are
    // entry i's successor words.
    static GuestVa pipeline(const std::vector<GuestVa>& defs, const std::vector<std::vector<int32_t>>& succ,
                            uint32_t locked) {
        using pipeline_test::kCapacity;
        const GuestVa p = call_guest(gva::EngPipelineCreate, {});
        const GuestVa buf = call_guest(gva::CrtMalloc, {180 * kCapacity});
        for (uint32_t i = 0; i < 180 * kCapacity; i += 4) store32(buf + i, 0);
        for (uint32_t i = 0; i < defs.size(); ++i) {
            const GuestVa e = buf + 40 * i;
            store32(e + 0, defs[i]);
            store32(e + 4, static_cast<uint32_t>(succ[i].size()));
            store32(e + 8, block(buf, i));
            for (uint32_t k = 0; k < succ[i].size(); ++k) store32(block(buf, i) + 4 * k, succ[i][k]);
            store32(e + 28, record(buf, i));
        }
        store32(p + 0, locked);
        store32(p + 4, static_cast<uint32_t>(defs.size()));
        store32(p + 8, buf);
        store32(p + 32, buf);
        store32(p + 36, 180 * kCapacity);
        return p;
    }
    static GuestVa block(GuestVa buf, uint32_t i) { return buf + 40 * pipeline_test::kCapacity + 128 * i; }
    static GuestVa record(GuestVa buf, uint32_t i) {
        return buf + 168 * pipeline_test::kCapacity + 12 * i;
    }
    static GuestVa entry(GuestVa p, uint32_t i) { return load32(p + 8) + 40 * i; }

private:
    GuestVa next_(uint32_t bytes) {
        const GuestVa at = cursor_;
        cursor_ += (bytes + 15) & ~15u;
        return at;
    }
    GuestVa cursor_ = pipeline_test::kDefs;
};
