/*
 * Centres a 4:3 picture in a client, in whole pixels or in floats, or fills the client when
 * stretched.
 */
#include "host/render/present_geometry.h"

#include <algorithm>

PresentRect present_dest_rect(int W, int H, bool stretch) {
    if (stretch) return {0, 0, W, H};
    int w, h;
    // For 1920 x 1080, 691200 < 921600 gives 1440 x 1080 with x = 240.
    if (640 * H < 480 * W) {
        w = 640 * H / 480;
        h = H;
    } else {
        w = W;
        h = 480 * W / 640;
    }
    return {(W - w) / 2, (H - h) / 2, w, h};
}

PresentViewport present_viewport(int W, int H, bool stretch) {
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    if (stretch) return {0.0f, 0.0f, fw, fh};
    const float s = std::min(fw / 640.0f, fh / 480.0f);
    return {(fw - 640.0f * s) * 0.5f, (fh - 480.0f * s) * 0.5f, 640.0f * s, 480.0f * s};
}
