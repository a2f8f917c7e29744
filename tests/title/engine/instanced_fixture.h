#pragma once
// Fixture of the instanced mesh set and render node tests: a plain guest window with a stack,
// the mesh-header module's part with its primitive kind bytes, the primitive-type words, the
// texture-coordinate registers and the byte-normal scale written at their addresses, and
// recording fakes for what the sets call:
// - the resource cache: EngResCacheAlloc hands out 16-byte aligned entries from a bump area
//   (fails while `cache_full` is set, clearing the slot), stores the entry in the slot and keeps
//   the release word; EngResCacheFree runs the release callback and clears the slot;
// - the graphics library: vertex buffers are handles 0x100 + n whose memory is at
//   kBufferMemory + 0x10000 n (creation fails while `buffer_fails` is set); shaders are handles
//   0x200 + n (creation fails while `shader_fails` is set) with each declaration kept;
// - EngPackNormal: the word x + 10 y + 100 z of the three floats, truncated;
// `log` keeps every library call by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/code_range.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "title/engine/world/instanced_names.h"

namespace inst_test {
inline constexpr GuestVa kGlobals = 0x3F3120, kMeshPart = kGlobals + 0x2000;
inline constexpr GuestVa kStackTop = 0x00300000, kScratch = 0x00400000, kEntries = 0x00600000;
inline constexpr GuestVa kBufferMemory = 0x01000000;
inline constexpr GuestVa kFillCallback = 0x1C7100;
inline constexpr uint32_t kPrimList = 0x5, kPrimStrip = 0x6;
}  // namespace inst_test

class InstancedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A mesh header at `at` with the given index lists (materials 0x7000 + i), serial and flags;
    // its index lists follow its records.
    static void write_header(GuestVa at, const std::vector<std::vector<uint16_t>>& meshes, uint16_t serial = 7,
                             uint32_t flags = 0);
    // The vertex memory of the buffer handle.
    static GuestVa buffer_memory(uint32_t handle) { return inst_test::kBufferMemory + 0x10000 * (handle - 0x100); }

    std::vector<std::string> log;
    std::vector<std::vector<uint32_t>> declarations;
    std::vector<uint32_t> released_buffers, deleted_shaders;
    bool cache_full = false, buffer_fails = false, shader_fails = false;
    GuestVa next_entry = inst_test::kEntries;
    uint32_t buffers = 0, shaders = 0;

private:
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    // The plain 4 GB window and every target counted as code, also after a test of the program
    // has built the real layout.
    std::optional<ScopedPlainGuestWindow> window_;
    std::optional<ScopedCodeRange> code_range_;
};
