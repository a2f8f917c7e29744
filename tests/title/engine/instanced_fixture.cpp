/*
 * Prepares guest memory and installs fakes that imitate the resource cache and the graphics
 * library closely enough for the instanced mesh code to run. SetUp first creates the window,
 * resets the processor and writes the tables that code reads, then places the fakes. The fakes
 * share counters for handles and entries, and append to lists the tests inspect. TearDown takes
 * the parts down in reverse order.
 */
#include "tests/title/engine/instanced_fixture.h"

#include <cmath>

#include "tests/support/guest_window.h"
#include "title/console/gfx/gfx_names.h"

using namespace inst_test;

void InstancedTest::SetUp() {
    window_.emplace();
    code_range_.emplace();
    guest_cpu_reset();
    cpu.esp = kStackTop;
    test_guest_clear(kScratch, 0x100000);
    test_guest_clear(eng_inst::kShaderCache, 4 * eng_inst::kShaderCacheSize);
    // Holds an offset from kGlobals, here 0x2000, not an address.
    store32(eng_inst::kMeshPartOffset, kMeshPart - kGlobals);
    // Primitive kinds: flags 0 (list) kind 1, flags 1 (strip) kind 2.
    store8(kMeshPart + eng_inst::kMeshPartPrimKinds + 0, 1);
    store8(kMeshPart + eng_inst::kMeshPartPrimKinds + 1, 2);
    // Indexed by kind in 4-byte steps: flags 1 gives kind 2, which reads the word at + 8,
    // kPrimStrip.
    store32(eng_inst::kPrimTypes + 4, kPrimList);
    store32(eng_inst::kPrimTypes + 8, kPrimStrip);
    for (uint32_t i = 0; i < 4; ++i) store32(eng_inst::kTexRegisters + 4 * i, 9 + i);
    storef32(eng_inst::kByteNormalScale, 1.0f / 127.0f);

    auto fake = [this](GuestVa va, std::function<void()> f) { fakes_.push_back(std::make_unique<ScopedFake>(va, std::move(f))); };
    fake(gva::EngResCacheAlloc, [this] {
        const GuestVa slot = stack_arg32(1);
        if (cache_full) {
            if (slot) store32(slot, 0);
            answer_eax(0);
            return ret();
        }
        const GuestVa entry = next_entry;
        // Adds the 24-byte entry head to the size and rounds up to 16: a first entry with 88 data
        // bytes takes 112, so the next is at 0x00600070. The data itself starts 24 bytes in and is
        // therefore only 8-byte aligned.
        next_entry = (next_entry + 24 + stack_arg32(2) + 15) & ~15u;
        test_guest_clear(entry, 24);
        store32(entry + 8, stack_arg32(2));
        store32(entry + 12, stack_arg32(0));
        store32(entry + 16, slot);
        store32(entry + 20, stack_arg32(3));
        if (slot) store32(slot, entry);
        log.push_back("alloc");
        answer_eax(entry);
        ret();
    });
    fake(gva::EngResCacheFree, [this] {
        const GuestVa entry = stack_arg32(0);
        log.push_back("free");
        // The callback runs before the slot is cleared. The entry address was read beforehand
        // because the push moves the stack the arguments are read from, and pop_args removes that
        // one word again.
        if (load32(entry + 20)) {
            push32(entry);
            call_indirect(load32(entry + 20), gva::EngResCacheFree);
            pop_args(4);
        }
        if (load32(entry + 16)) store32(load32(entry + 16), 0);
        answer_eax(1);
        ret();
    });
    fake(gva::GfxCreateVertexBuffer, [this] {
        log.push_back("create_vb");
        if (buffer_fails) {
            // A failing result has its top bit set. The output word is not written and no handle
            // number is used up.
            answer_eax(0x8876086C);
        } else {
            store32(stack_arg32(4), 0x100 + buffers++);
            answer_eax(0);
        }
        ret(20);
    });
    fake(gva::GfxVertexBufferLock, [this] {
        log.push_back("lock");
        store32(stack_arg32(3), buffer_memory(stack_arg32(0)) + stack_arg32(1));
        answer_eax(0);
        ret(20);
    });
    fake(gva::EngVertexBufferUnlock, [this] {
        log.push_back("unlock");
        ret(4);
    });
    fake(gva::GfxResourceRelease, [this] {
        log.push_back("release");
        released_buffers.push_back(stack_arg32(0));
        answer_eax(0);
        ret(4);
    });
    fake(gva::GfxCreateVertexShader, [this] {
        log.push_back("create_vs");
        std::vector<uint32_t> decl;
        // Copies the declaration up to and including its 0xFFFFFFFF end word, before the failure
        // switch is looked at, so refused declarations are kept too.
        for (GuestVa w = stack_arg32(0);; w += 4) {
            decl.push_back(load32(w));
            if (load32(w) == 0xFFFFFFFFu) break;
        }
        declarations.push_back(decl);
        if (shader_fails) {
            answer_eax(0x8876086C);
        } else {
            store32(stack_arg32(2), 0x200 + shaders++);
            answer_eax(0);
        }
        ret(16);
    });
    fake(gva::GfxDeleteVertexShader, [this] {
        deleted_shaders.push_back(stack_arg32(0));
        answer_eax(0);
        ret(4);
    });
    fake(gva::EngPackNormal, [] {
        const GuestVa n = stack_arg32(0);
        // Different weights per component expose swapped axes: (3, 4, 5) packs to 543.
        answer_eax(static_cast<uint32_t>(
            static_cast<int32_t>(loadf32(n) + 10 * loadf32(n + 4) + 100 * loadf32(n + 8))));
        ret();
    });
}

void InstancedTest::TearDown() {
    fakes_.clear();
    // Fails if a guest routine or a fake removed the wrong number of argument bytes.
    EXPECT_EQ(cpu.esp, kStackTop);
    code_range_.reset();
    window_.reset();
}

// Writes a 16-byte head, 12-byte records and then the lists without padding. For the single mesh
// {5, 2, 9} the list starts at offset 28 and the total is 3. An empty mesh gets the address where
// the following list begins.
void InstancedTest::write_header(GuestVa at, const std::vector<std::vector<uint16_t>>& meshes, uint16_t serial,
                                 uint32_t flags) {
    store32(at + 0, flags);
    store16(at + 4, static_cast<uint16_t>(meshes.size()));
    store16(at + 6, serial);
    GuestVa lists = at + 16 + 12 * static_cast<uint32_t>(meshes.size());
    uint32_t total = 0;
    for (size_t i = 0; i < meshes.size(); ++i) {
        const GuestVa rec = at + 16 + 12 * static_cast<uint32_t>(i);
        store32(rec + 0, lists);
        store32(rec + 4, static_cast<uint32_t>(meshes[i].size()));
        store32(rec + 8, 0x7000 + static_cast<uint32_t>(i));
        for (uint16_t v : meshes[i]) {
            store16(lists, v);
            lists += 2;
        }
        total += static_cast<uint32_t>(meshes[i].size());
    }
    store32(at + 8, total);
    store32(at + 12, 0);
}
