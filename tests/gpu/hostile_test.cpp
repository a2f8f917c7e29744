// Hostile push buffers that are refused (or cut) say so: one line per kind and run, naming what
// led there (the method that made the surface so, the segment's bound, the jump or call word)
// and its value, and nothing is drawn or walked outside what guest memory holds.
#include <functional>
#include <string>

#include "tests/gpu/raster_fixture.h"
#include "tests/support/log_capture.h"

namespace {

class HostileTest : public RasterDrawTest {
protected:
    void triangle() {
        position_colour_program();
        positions({{{0, 0, 0.5f, 1}}, {{64, 0, 0.5f, 1}}, {{0, 64, 0.5f, 1}}});
        draw(5, 3);
    }
    // An anti-aliased (2 x 2) surface of w x h pixels as the title gives them, with this pitch.
    void anti_aliased(uint32_t w, uint32_t h, uint32_t pitch) {
        m(0x0200, w << 16);
        m(0x0204, h << 16);
        m(0x020C, pitch);
        m(0x0210, kColour);
        m(0x0214, kZeta);
        m(0x0208, kArgb | 1u << 8 | 2u << 12);
    }
};

TEST_F(HostileTest, EachRefusalSaysWhatLedThereOnce) {
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* line;
        bool drawn = false;  // the draw goes on, cut
    };
    const Case cases[] = {
        {"segment_end_past_the_window",
         [] { pb_walk_segment(kContigWindowEnd - 16, kContigWindowEnd + 0x100); },
         "[PB] segment walk: end 0x84000100 at 0x83FFFFF0 leads past the guest window (0x80000000..0x84000000)"},
        {"segment_start_past_the_window",
         [] { pb_walk_segment(kContigWindowEnd + 0x1000, kContigWindowEnd + 0x2000); },
         "[PB] segment walk: start 0x84001000 at 0x84001000 leads past the guest window"},
        {"call_past_the_window",
         [] {
             const uint32_t end = put_words(0x4000, {pb_call(0x05000000)});
             pb_walk_segment(0x80004000, 0x80000000 | end);
         },
         "[PB] segment walk: call 0x05000002 at 0x80004000 leads past the guest window"},
        {"draw_on_an_absurd_surface",
         [this] {
             surface(0x3FFF, 0xFFFF, kArgb, 0xFFFC);
             triangle();
         },
         "draw on surface 0x00100000 16383x65535 (pitch 65532): refused, it reaches outside guest memory, over "
         "the title image or a thread stack (SET_SURFACE_PITCH 0x0000FFFC)"},
        {"anti_aliased_rows_past_the_pitch",
         [this] {
             anti_aliased(1024, 768, 1024 * 4);
             triangle();
         },
         "draw on surface 0x00100000 2048x1536 (pitch 4096): refused, its rows are wider than its pitch "
         "(SET_SURFACE_FORMAT 0x00002108)"},
        {"anti_aliased_past_the_depth_buffer",
         [this] {
             anti_aliased(1024, 768, 2048 * 4);
             triangle();
         },
         "draw on surface 0x00100000 2048x1536 (pitch 8192): only its first 1280 x 1024 pixels are drawn "
         "(SET_SURFACE_FORMAT 0x00002108)",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_limits_reset();
        test_guest_clear(kColour, 4096);
        log_capture_begin();
        c.run();
        c.run();
        const std::string log = log_capture_texts();
        EXPECT_NE(log.find(std::string(c.line)), std::string::npos) << log;
        const std::string tag = std::string(c.line).substr(0, 12);
        EXPECT_EQ(log.find(tag), log.rfind(tag)) << "once a run\n" << log;
        EXPECT_EQ(load32(kColour) != 0, c.drawn);
    }
}

}  // namespace
