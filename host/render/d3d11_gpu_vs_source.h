#pragma once
// The GPU vertex-program shader: a fixed GLSL template around the generated body. It reads
// the batch's data block from the ring (`RB`, words, at `gbase`), the block `G` (binding 2:
// gbase, 0, the anti-aliasing scale, fog mode and its two parameters, 0) and the back end's
// `Params` (binding 0), and writes the combiner vertex shader's outputs.
#include <cstddef>

// The template's text; the body goes in place of its line "//@@BODY@@".
extern const char* const kGvsTemplate;

// The full source for `body` (NUL-terminated) into `out`: the defines after the #version line
// (GVS_VERIFY for the transform-feedback build, which leaves the position in screen space;
// GVS_FARCLIP when asked), the template and the body. Its length, or 0 when it does not fit.
size_t gvs_build_source(const char* body, bool verify, bool farclip, char* out, size_t cap);
