/*
 * Turns a method number into a printable name by scanning a small constant table from the front.
 */
#include "host/gpu/nv2a_method_names.h"

namespace {
struct Label {
    uint32_t method;
    const char* label;
};
// The entries are not in numeric order (0x1D8C comes before 0x0B00), so a binary search would miss
// some; the scan below needs no order.
constexpr Label kLabels[] = {
    {0x0000, "SET_OBJECT"}, {0x0100, "NO_OPERATION"}, {0x0104, "SET_WARNING_ENABLE"}, {0x0130, "FLIP_STALL"},
    {0x0200, "SET_SURFACE_CLIP_HORIZONTAL"}, {0x0204, "SET_SURFACE_CLIP_VERTICAL"},
    {0x0208, "SET_SURFACE_FORMAT"}, {0x020C, "SET_SURFACE_PITCH"}, {0x0210, "SET_SURFACE_COLOR_OFFSET"},
    {0x0214, "SET_SURFACE_ZETA_OFFSET"}, {0x0300, "SET_ALPHA_TEST_ENABLE"}, {0x0304, "SET_BLEND_ENABLE"},
    {0x030C, "SET_DEPTH_TEST_ENABLE"}, {0x0310, "SET_DITHER_ENABLE"}, {0x0314, "SET_LIGHTING_ENABLE"},
    {0x1D8C, "SET_CLEAR_DEPTH"}, {0x1D90, "SET_COLOR_CLEAR_VALUE"}, {0x1D94, "CLEAR_SURFACE"},
    {0x0B00, "SET_TRANSFORM_PROGRAM"}, {0x0B80, "SET_TRANSFORM_CONSTANT"},
    {0x1720, "SET_VERTEX_DATA_ARRAY_OFFSET"}, {0x1760, "SET_VERTEX_DATA_ARRAY_FORMAT"},
    {0x17FC, "SET_BEGIN_END"}, {0x1800, "ARRAY_ELEMENT16"}, {0x1808, "ARRAY_ELEMENT32"}, {0x1810, "DRAW_ARRAYS"},
    {0x1818, "INLINE_ARRAY"}, {0x1B00, "SET_TEXTURE_OFFSET"}, {0x1B04, "SET_TEXTURE_FORMAT"},
    {0x1B08, "SET_TEXTURE_ADDRESS"}, {0x1B0C, "SET_TEXTURE_CONTROL0"},
};

}  // namespace

const char* nv2a_method_label(uint32_t method) {
    for (const Label& l : kLabels)
        if (l.method == method) return l.label;
    // An empty string instead of null lets a caller pass the result straight to a %s format.
    return "";
}
