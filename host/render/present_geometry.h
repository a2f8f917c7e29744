#pragma once
// Where the 640 x 480 picture lands in a W x H client: the whole client when stretched,
// otherwise the largest 4:3 rectangle centred between black bars.
struct PresentRect {
    int x, y, w, h;
};
// The surface path's integer rule: 640 H < 480 W gives 640 H / 480 by H, else W by 480 W / 640.
PresentRect present_dest_rect(int W, int H, bool stretch);

struct PresentViewport {
    float x, y, w, h;
};
// The OpenGL path's rule: s = min(W / 640, H / 480) in floats, the picture 640 s x 480 s, its
// corner ((W - 640 s) / 2, (H - 480 s) / 2), not rounded.
PresentViewport present_viewport(int W, int H, bool stretch);
