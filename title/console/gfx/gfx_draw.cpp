// Streams and draws. Every draw first turns the dirty groups into methods, then points the
// attribute arrays at the streams (or lays them out for inline data), sets the transform mode
// and sends SET_BEGIN_END, the indices or the vertices, and the end.
//
// The GPU gathers at most 65,536 indices or inline words between a begin and its end, so a
// larger draw goes out as several begin/end pairs, cut where the primitive type allows: lists
// at whole primitives, strips with the vertices they share (an even count, so triangle winding
// is kept), fans and polygons with their first vertex again.
#include <cmath>
#include <cstring>

#include "title/console/gfx/gfx_names.h"
#include "title/console/gfx/gfx_state.h"

namespace guest::gfx {

namespace {

DrawState g_draw;

constexpr uint32_t kGather = 0x10000;     // indices or inline words the GPU gathers per draw
constexpr uint32_t kMaxRun = 2047;        // data words under one method header
constexpr uint32_t kNonIncreasing = 0x40000000;
constexpr uint32_t kArrayWords = 34;

enum Primitive : uint32_t {
    kPoints = 1, kLines, kLineLoop, kLineStrip, kTriangles, kTriangleStrip, kTriangleFan, kQuads, kQuadStrip, kPolygon
};

// Vertices of `count` primitives of `type`.
uint32_t vertices_of(uint32_t type, uint32_t count) {
    switch (type) {
    case kPoints: case kLineLoop: case kPolygon: return count;
    case kLines: return 2 * count;
    case kLineStrip: return count + 1;
    case kTriangles: return 3 * count;
    case kTriangleStrip: case kTriangleFan: return count + 2;
    case kQuads: return 4 * count;
    case kQuadStrip: return 2 * count + 2;
    default: return 0;
    }
}

// One begin/end pair of a split draw: positions first .. first + count - 1 of the draw,
// after position 0 when lead0 (fans, polygons) and before it when tail0 (a loop's close).
struct Piece {
    uint32_t type, first, count;
    bool lead0, tail0;
};

// Calls emit(piece) for pieces of at most `max` positions (max >= 8) covering n positions.
template <typename Emit>
void split_draw(uint32_t type, uint32_t n, uint32_t max, Emit&& emit) {
    if (n <= max) {
        emit(Piece{type, 0, n, false, false});
        return;
    }
    uint32_t unit = 1;
    switch (type) {
    case kLines: unit = 2; break;
    case kTriangles: unit = 3; break;
    case kQuads: unit = 4; break;
    default: break;
    }
    switch (type) {
    case kLineStrip: case kLineLoop:
        for (uint32_t s = 0; s + 1 < n; s += max - 2) {
            const uint32_t c = n - s < max - 1 ? n - s : max - 1;
            emit(Piece{kLineStrip, s, c, false, type == kLineLoop && s + c == n});
            if (s + c == n) break;
        }
        return;
    case kTriangleStrip: case kQuadStrip:
        for (uint32_t s = 0; s + 2 < n; s += (max - 2) & ~1u) {
            const uint32_t c = n - s < max ? n - s : max;
            emit(Piece{type, s, c, false, false});
            if (s + c == n) break;
        }
        return;
    case kTriangleFan: case kPolygon:
        emit(Piece{type, 0, max, false, false});
        for (uint32_t s = max - 1; s + 1 < n; s += max - 2) {
            const uint32_t c = n - s < max - 1 ? n - s : max - 1;
            emit(Piece{type, s, c, true, false});
            if (s + c == n) break;
        }
        return;
    default: {
        const uint32_t step = max - max % unit;
        for (uint32_t s = 0; s < n; s += step) emit(Piece{type, s, n - s < step ? n - s : step, false, false});
        return;
    }
    }
}

// The arrays of the current layout. For streams each points at its stream's data; inline data
// has no addresses. Stage s reads the coordinate set its coordinate index names (formats only).
struct Arrays {
    uint32_t format[kArrays];
    uint32_t offset[kArrays];
    uint32_t words_per_vertex;  // inline: words each vertex takes
    uint16_t src[kArrays];      // inline: byte offset of the array's element in a source vertex
};

Arrays arrays_of(bool inline_data) {
    const DrawState& g = g_draw;
    VertexLayout l = g.layout;
    // The fixed function (a format or a declaration without program) reads the set each stage's
    // coordinate index names; a program reads its registers as they are.
    if (!g.program_selected) {
        const VertexLayout fvf = g.layout;
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t set = stage_state(s, kTssTexCoordIndex) & 0xFFFF;
            if (set == s || set >= 4) continue;
            l.format[9 + s] = fvf.format[9 + set];
            l.offset[9 + s] = fvf.offset[9 + set];
            l.stream[9 + s] = fvf.stream[9 + set];
        }
    }
    Arrays a{};
    for (uint32_t i = 0; i < kArrays; ++i) {
        const uint32_t f = l.format[i];
        if (!(f >> 4)) {
            a.format[i] = 2;  // unused: float, size 0
            continue;
        }
        const Stream& st = g.stream[l.stream[i]];
        const uint32_t stride = inline_data ? 0 : (st.stride ? st.stride : l.stride[l.stream[i]]);
        if (stride > 0xFF) log_once(0x53545200, "vertex stride past the GPU's 255 bytes:", stride);
        a.format[i] = f | (stride & 0xFF) << 8;
        a.src[i] = l.offset[i];
        if (inline_data) {
            a.words_per_vertex += (attribute_bytes(f) + 3) / 4;
        } else if (st.buffer) {
            a.offset[i] = load32(st.buffer + kHdrData) + l.offset[i];
        }
    }
    return a;
}

// The arrays as methods: offsets and formats, each run only when it changed since it was sent.
void push_arrays(PbWriter& w, const Arrays& a) {
    SentGroup& sent = g_draw.sent[kGroupArrays];
    uint32_t* last = sent.w;
    const bool offsets = !sent.valid || std::memcmp(last, a.offset, sizeof a.offset) != 0;
    const bool formats = !sent.valid || std::memcmp(last + kArrays, a.format, sizeof a.format) != 0;
    if (offsets) {
        w.method(0x1720, kArrays);
        for (uint32_t i = 0; i < kArrays; ++i) w.word(a.offset[i]);
        std::memcpy(last, a.offset, sizeof a.offset);
    }
    if (formats) {
        w.method(0x1760, kArrays);
        for (uint32_t i = 0; i < kArrays; ++i) w.word(a.format[i]);
        std::memcpy(last + kArrays, a.format, sizeof a.format);
    }
    sent.valid = true;
}

// Groups and arrays: what precedes every draw.
void draw_prologue(const Arrays& a) {
    PbWriter w = pb_begin(kGroupWords + kArrayWords + 2);
    push_dirty_groups(w);
    push_arrays(w, a);
    pb_end(w);
    for (const Stream& s : g_draw.stream)
        if (s.buffer) resource_mark_used(s.buffer);
}

// The most positions one piece may take so that its words fit the GPU and the ring.
uint32_t piece_limit(uint32_t words_per_position) {
    const Device& d = device();
    uint32_t words = kGather;
    if (d.object) {
        const uint32_t ring_words = (d.pb_end - d.pb_base) / 4;
        const uint32_t room = ring_words / 2 > 64 ? ring_words / 2 - 64 : 8;
        if (room < words) words = room;
    }
    const uint32_t n = words / words_per_position;
    return n < 8 ? 8 : n;
}

// Data words of a piece under non-increasing headers of at most kMaxRun words.
struct DataRun {
    PbWriter& w;
    uint32_t method;
    uint32_t left = 0;
    void word(uint32_t v) {
        if (!left) {
            left = remaining < kMaxRun ? remaining : kMaxRun;
            w.word(kNonIncreasing | method_header(method, left));
        }
        w.word(v);
        --left;
        --remaining;
    }
    uint32_t remaining;
};

uint32_t run_words(uint32_t data) { return data + (data + kMaxRun - 1) / kMaxRun; }

// Vertex positions from caller memory, as inline data.
template <typename VertexAt>
void draw_inline(uint32_t type, uint32_t n, VertexAt&& vertex_at) {
    const Arrays a = arrays_of(true);
    if (!a.words_per_vertex || !n) return;
    draw_prologue(a);
    // The words of a vertex, array by array: where each run of words starts in the source.
    struct Copy {
        uint32_t src, words;
    } copies[kArrays];
    uint32_t copy_count = 0;
    for (uint32_t i = 0; i < kArrays; ++i)
        if (a.format[i] >> 4 & 0xF) copies[copy_count++] = {a.src[i], (attribute_bytes(a.format[i] & 0xFF) + 3) / 4};
    split_draw(type, n, piece_limit(a.words_per_vertex), [&](const Piece& p) {
        const uint32_t positions = p.count + p.lead0 + p.tail0;
        const uint32_t data = positions * a.words_per_vertex;
        PbWriter w = pb_begin(run_words(data) + 4);
        w.one(0x17FC, p.type);
        DataRun run{w, 0x1818, 0, data};
        auto put = [&](uint32_t position) {
            const GuestVa v = vertex_at(position);
            for (uint32_t c = 0; c < copy_count; ++c)
                for (uint32_t k = 0; k < copies[c].words; ++k) run.word(load32(v + copies[c].src + 4 * k));
        };
        if (p.lead0) put(0);
        for (uint32_t k = 0; k < p.count; ++k) put(p.first + k);
        if (p.tail0) put(0);
        w.one(0x17FC, 0);
        pb_end(w);
    });
}

// Vertex indices into the streams: pairs of 16-bit indices (0x1800), an odd one alone (0x1808);
// indices past 16 bits (`wide`) one a word.
template <typename IndexAt>
void draw_indexed_streams(uint32_t type, uint32_t n, bool wide, IndexAt&& index_at) {
    const Arrays a = arrays_of(false);
    if (!n) return;
    draw_prologue(a);
    split_draw(type, n, piece_limit(1) - 2, [&](const Piece& p) {
        const uint32_t positions = p.count + p.lead0 + p.tail0;
        PbWriter w = pb_begin(run_words(wide ? positions : positions / 2) + 6);
        w.one(0x17FC, p.type);
        auto at = [&](uint32_t k) {
            if (p.lead0) return k == 0 ? index_at(0) : (k <= p.count ? index_at(p.first + k - 1) : index_at(0));
            return k < p.count ? index_at(p.first + k) : index_at(0);
        };
        if (wide) {
            DataRun run{w, 0x1808, 0, positions};
            for (uint32_t k = 0; k < positions; ++k) run.word(at(k));
        } else {
            DataRun run{w, 0x1800, 0, positions / 2};
            for (uint32_t k = 0; k + 1 < positions; k += 2) run.word(at(k) | at(k + 1) << 16);
            if (positions & 1) w.one(0x1808, at(positions - 1));
        }
        w.one(0x17FC, 0);
        pb_end(w);
    });
}

}  // namespace

DrawState& draw_state() { return g_draw; }

void draw_state_reset() {
    g_draw = DrawState{};
    for (float* m : {g_draw.transform[0], g_draw.transform[1], g_draw.transform[2], g_draw.transform[3],
                     g_draw.transform[4], g_draw.transform[5], g_draw.transform[6]})
        for (uint32_t i = 0; i < 4; ++i) m[5 * i] = 1.0f;
}

void send_all(PbWriter& w, const GroupWords& g) {
    for (uint32_t i = 0; i < g.n; ++i) w.word(g.w[i]);
}

void send_changed(PbWriter& w, const GroupWords& g, SentGroup& sent) {
    if (sent.valid && sent.n == g.n && std::memcmp(sent.w, g.w, 4 * g.n) == 0) return;
    send_all(w, g);
    sent.valid = true;
    sent.n = g.n;
    std::memcpy(sent.w, g.w, 4 * g.n);
}

void build_stage_group(GroupWords& w, uint32_t s) {
    static constexpr uint32_t kMin[3][3] = {{1, 1, 2}, {3, 3, 4}, {5, 5, 6}};  // [mip][min]
    const uint32_t base = 0x1B00 + 64 * s;
    const uint32_t mag = stage_state(s, kTssMagFilter) >= 2 ? 2 : 1;
    const uint32_t min = stage_state(s, kTssMinFilter) >= 2 ? 2 : 1;
    const uint32_t mip = stage_state(s, kTssMipFilter) > 2 ? 2 : stage_state(s, kTssMipFilter);
    // The level-of-detail bias in 1/256 units, 13 bits with its sign.
    const float bias = f32_from_bits(stage_state(s, kTssLodBias));
    const float units = bias * 256.0f;
    const int32_t lod = !(units > -4096.0f) ? -4096 : units > 4095.0f ? 4095 : static_cast<int32_t>(std::lrint(units));
    w.one(base + 0x08, (stage_state(s, kTssAddressU) & 0xF) | (stage_state(s, kTssAddressV) & 0xF) << 8 |
                           (stage_state(s, kTssAddressW) & 0xF) << 16);
    w.one(base + 0x0C, stage_control_word(s, g_draw.texture[s] != 0));
    w.one(base + 0x14, (static_cast<uint32_t>(lod) & 0x1FFF) | kMin[mip][min] << 16 | mag << 24 |
                           (stage_state(s, kTssColourSign) & 0xF0000000u));
}

uint32_t stage_control_word(uint32_t stage, bool bound) {
    constexpr uint32_t kStageEnable = 1u << 30, kAlphaKillBit = 1u << 2;
    // The largest anisotropy as log2 of 1, 2, 4 or 8 (bits 4-5).
    const uint32_t aniso = stage_state(stage, kTssMaxAnisotropy);
    const uint32_t log_aniso = aniso >= 8 ? 3 : aniso >= 4 ? 2 : aniso >= 2 ? 1 : 0;
    return (bound ? kStageEnable : 0) | (stage_state(stage, kTssAlphaKill) ? kAlphaKillBit : 0) | log_aniso << 4;
}

void push_dirty_groups(PbWriter& w) {
    uint32_t d = load32(kGfxDirtyFlags);
    if (!d) return;
    store32(kGfxDirtyFlags, 0);
    DrawState& g = g_draw;
    // The deferred states by what changed, whichever bit the title's tables gave them: each
    // group that depends on them is built when one of its states changed since its last build.
    uint32_t render_changed = 0;  // 1 fog, 2 lights, 4 points, 8 fog for the combiners
    for (uint32_t n = kRsFogEnable; n < kRsFirstComplex; ++n) {
        const uint32_t v = render_state(n);
        uint32_t& built = g.built_render[n - kRsFogEnable];
        if (v == built && g.built_once) continue;
        built = v;
        if (n <= kRsFogDensity) render_changed |= 1;
        if (n == kRsFogEnable) render_changed |= 8;
        if (n == kRsLighting || n == kRsAmbient || n == kRsColourVertex || (n >= kRsSpecularSource && n <= kRsEmissiveSource))
            render_changed |= 2;
        if (n >= kRsPointSize && n <= kRsPointSizeMax) render_changed |= 4;
    }
    bool ops_changed = false, coords_changed = false, bump_changed = false;
    for (uint32_t s = 0; s < 4; ++s) {
        for (uint32_t k = 0; k < 10; ++k) {
            const uint32_t v = stage_state(s, kTssColorOp + k);
            uint32_t& built = g.built_stage[s][k];
            if (v == built && g.built_once) continue;
            built = v;
            if (k < 9) ops_changed = true;
            else coords_changed = true;
        }
        for (uint32_t k = 0; k < 6; ++k) {
            const uint32_t v = stage_state(s, kTssBumpM00 + k);
            if (v != g.built_bump[s][k] || !g.built_once) bump_changed = true;
            g.built_bump[s][k] = v;
        }
        const uint32_t index = stage_state(s, kTssTexCoordIndex);
        if (index != g.built_index[s] || !g.built_once) coords_changed = true;
        g.built_index[s] = index;
    }
    g.built_once = true;
    if (render_changed & 2) d |= kDirtyLights;
    if (ops_changed || (render_changed & 8)) d |= kDirtyCombiners;
    if (coords_changed) d |= kDirtyCoordinates;
    if (bump_changed || ops_changed) d |= kDirtyTextureShader;

    GroupWords words;
    for (uint32_t s = 0; s < 4; ++s) {
        if (!(d >> s & 1)) continue;
        words.n = 0;
        build_stage_group(words, s);
        send_changed(w, words, g.sent[kGroupStage0 + s]);
    }
    auto group = [&](bool due, Group which, void (*build)(GroupWords&)) {
        if (!due) return;
        words.n = 0;
        build(words);
        send_changed(w, words, g.sent[which]);
    };
    group(d & kDirtyTransform, kGroupTransform, build_transform_group);
    group(d & kDirtyLights, kGroupLights, build_lighting_group);
    group(render_changed & 1, kGroupFog, build_fog_group);
    group((render_changed & 4) || (d & kDirtyTransform), kGroupPoints, build_point_group);
    group(d & (kDirtyCombiners | kDirtyTextureShader), kGroupCombiners, build_fixed_combiners);
    group(d & (kDirtyCombiners | kDirtyTextureShader), kGroupTextureProgram, build_texture_program);
    group(d & (kDirtyCoordinates | kDirtyTransform), kGroupCoordinates, build_coordinate_group);
}

}  // namespace guest::gfx

using namespace guest::gfx;

// (stream, vertex buffer or 0, stride).
GUEST_FUNCTION(GfxSetStreamSource, 0x1EAD30) {
    const uint32_t s = stack_arg32(0);
    cpu.eax = kErrInvalidCall;
    if (s < kStreams) {
        draw_state().stream[s] = {stack_arg32(1), stack_arg32(2)};
        cpu.eax = kOk;
    }
    ret(12);
}

// (type, vertex count, vertices, stride): the vertices from caller memory.
GUEST_FUNCTION(GfxDrawVertices, 0x1F0C40) {
    const uint32_t type = stack_arg32(0), n = stack_arg32(1), stride = stack_arg32(3);
    const GuestVa vertices = stack_arg32(2);
    if (vertices && type >= kPoints && type <= kPolygon)
        draw_inline(type, n, [&](uint32_t k) { return vertices + k * stride; });
    cpu.eax = kOk;
    ret(16);
}

// (type, index count, 16-bit indices, vertices, stride): each index's vertex from caller memory.
GUEST_FUNCTION(GfxDrawIndexedVertices, 0x1F0DA0) {
    const uint32_t type = stack_arg32(0), n = stack_arg32(1), stride = stack_arg32(4);
    const GuestVa indices = stack_arg32(2), vertices = stack_arg32(3);
    if (indices && vertices && type >= kPoints && type <= kPolygon)
        draw_inline(type, n, [&](uint32_t k) { return vertices + load16(indices + 2 * k) * stride; });
    cpu.eax = kOk;
    ret(20);
}

// (type, index count, 16-bit indices): vertices from the streams.
GUEST_FUNCTION(GfxDrawIndexedStreams, 0x1F0F80) {
    const uint32_t type = stack_arg32(0), n = stack_arg32(1);
    const GuestVa indices = stack_arg32(2);
    if (indices && type >= kPoints && type <= kPolygon)
        draw_indexed_streams(type, n, false, [&](uint32_t k) -> uint32_t { return load16(indices + 2 * k); });
    cpu.eax = kOk;
    ret(12);
}

// (type, first vertex, primitive count): vertices first ... from the streams.
GUEST_FUNCTION(GfxDrawStreams, 0xFE10083C) {
    const uint32_t type = stack_arg32(0), first = stack_arg32(1);
    const uint32_t n = vertices_of(type, stack_arg32(2));
    if (n) draw_indexed_streams(type, n, first + n > 0x10000, [&](uint32_t k) -> uint32_t { return first + k; });
    cpu.eax = kOk;
    ret(12);
}
