#pragma once
// Fixture of the skeleton module's attachment, node extension and animation objects: the stream
// layer over memory and files, the memory table's free-list hooks, the scheme registry on the
// guest heap, and engine nodes with the skeleton extension at a fixed offset.
#include <cstdint>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"

namespace anim_test {
inline constexpr GuestVa kNodes = 0x00600000, kNodeStride = 0x100;
inline constexpr uint32_t kExtOffset = 0xC8;
inline constexpr GuestVa kName = engine_test::kScratch + 0x3000;
inline GuestVa node(unsigned i) { return kNodes + kNodeStride * i; }
inline GuestVa ext(unsigned i) { return node(i) + kExtOffset; }
inline GuestVa info(GuestVa skeleton, uint32_t i) { return load32(skeleton + 48) + 16 * i; }
}  // namespace anim_test

class AnimModuleTest : public StreamTest {
protected:
    void SetUp() override;
    // Opens the module as the engine does; the instance comes back on success.
    static uint32_t open_module();
    static uint32_t close_module();
    // A node as its extension constructor leaves it.
    static void make_node(unsigned i);
    uint32_t owned() const { return live_blocks() - live_at_start_; }

private:
    uint32_t live_at_start_ = 0;
};
