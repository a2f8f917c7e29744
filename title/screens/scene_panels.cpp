// The scrolling panels of the match scene and the scene's per-frame animation. A panel is two
// triangles of one scene mesh that share an edge: the mesh is paired into a list of quads, each
// quad's corners are ordered bottom and top, first and second, and six immediate vertices per
// quad go into one buffer. The texture's v range is cut into one band per image of a strip; every
// frame a panel holds its band, slides to the next band and snaps to it. The same step keeps the
// backdrop at the camera and turns the second backdrop model.
// Each call inside a routine pushes the routine's own entry as its return address.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_names.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/files/loader_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeOrthoNormalize, 0x1AF1EA)

// Routines of the flow beside this family.
GUEST_EXTERN(TitleAlloc, 0x073D96)

using namespace scene;

namespace guest {
namespace {
constexpr GuestVa kOne = 0x2311C8, kZero = 0x2311D8;
// The source-location words the two allocations pass (TitleAlloc does not read them).
constexpr GuestVa kQuadFile = 0x2BC770, kQuadWhere = 0x2BC74C, kBufferFile = 0x2BC7A0, kBufferWhere = 0x2BC77C;
constexpr uint32_t kQuadLine = 4406, kBufferLine = 4886, kAllocKind = 4;
constexpr int32_t kHoldFrames = 300, kScrollSteps = 180;
constexpr uint32_t kMinus90 = 0xC2B40000;    // -90.0f
constexpr uint32_t kSpinAngle = 0x3BF5C28F;  // 0.0075f
constexpr int32_t kSpinFramesBeforeOrthoNormalize = 128;
constexpr uint32_t kReplace = 0, kCombineAfter = 2;
constexpr uint32_t kCameraNode = 4, kNodePosition = 16 + 48;
// EngGeometry, its morph target and the first render-list entry.
constexpr uint32_t kGeometryTriangleCount = 16, kGeometryVertexCount = 20, kGeometryTriangles = 44,
                   kGeometryColours = 48, kGeometryTexCoords = 52, kGeometryMorphTargets = 104, kMorphPositions = 20,
                   kMorphNormals = 24;
constexpr uint32_t kTriangleBytes = 8, kVec3Bytes = 12;
// SetupEntry words from its first byte: the group's mode, the panel texture's name, the images.
constexpr uint32_t kRecordGroupMode = 0x18 - 0x0C, kRecordPanelName = 0x18 + 0x48, kRecordPanelImages = 0x18 + 0x4C;
constexpr uint32_t kPanelDrawMode = 2;

// The vertex index at a corner of a triangle.
uint32_t corner_vertex(GuestVa triangles, uint32_t triangle, uint32_t corner) {
    return load16(triangles + kTriangleBytes * triangle + 2 * corner);
}
// The corner of 0, 1, 2 that is neither a nor b.
uint32_t own_corner(uint32_t a, uint32_t b) { return (~((1u << a) + (1u << b)) >> 1) & 3; }

// Walks the quads from the head: true when one holds the triangle.
bool list_holds(uint32_t t) {
    for (GuestVa q = load32(kPanelQuads); q != 0; q = load32(q + kPanelQuadNext))
        if (load32(q + kQuadFirst) == t || load32(q + kQuadSecond) == t) return true;
    return false;
}

// w = a x b of two turned positions into a frame slot; true when all of it is the math core's
// zero.
template <class X>
bool cross(X& x, GuestVa a, GuestVa b, GuestVa w) {
    for (uint32_t c = 0; c < 3; ++c) {
        const uint32_t p = 4 * ((c + 1) % 3), r = 4 * ((c + 2) % 3);
        x.fld_f32(a + p);
        x.fmul(loadf32(b + r));
        x.fld_f32(a + r);
        x.fmul(loadf32(b + p));
        x.fsubp(1);
        x.fstp_f32(w + 4 * c);
    }
    for (uint32_t c = 0; c < 3; ++c) {
        x.fld_f32(w + 4 * c);
        if (x.fcomp(K(kZero)) != kEqual) return false;
    }
    return true;
}

void swap_words(GuestVa a, GuestVa b) {
    const uint32_t t = load32(a);
    store32(a, load32(b));
    store32(b, t);
}

// The texture v of a quad's six vertices from the band's end and start, in the buffer's order.
constexpr bool kVertexAtBandEnd[6] = {true, false, false, true, true, false};
}  // namespace
}  // namespace guest

// (t) -> 1 when a quad of the list holds the triangle.
GUEST_FUNCTION(IsTrianglePaired, 0x1537DD) {
    frame_enter(4);
    const GuestVa q = cpu.ebp - 4;
    for (store32(q, load32(kPanelQuads)); load32(q) != 0; store32(q, load32(load32(q) + kPanelQuadNext))) {
        if (load32(load32(q) + kQuadFirst) == arg32(0) || load32(load32(q) + kQuadSecond) == arg32(0)) {
            cpu.eax = 1;
            frame_leave();
            return ret();
        }
    }
    cpu.eax = 0;
    frame_leave();
    ret();
}

// (q): the quad at the end of the list.
GUEST_FUNCTION(AppendPanelQuad, 0x153791) {
    frame_enter(4);
    const GuestVa q = cpu.ebp - 4;
    if (load32(kPanelQuads) == 0) {
        store32(kPanelQuads, arg32(0));
    } else {
        for (store32(q, load32(kPanelQuads)); load32(load32(q) + kPanelQuadNext) != 0;
             store32(q, load32(load32(q) + kPanelQuadNext))) {
        }
        store32(load32(q) + kPanelQuadNext, arg32(0));
    }
    frame_leave();
    ret();
}

// (i, j, a_i, o_i, b_i, a_j, o_j, b_j) -> a new quad holding its holding image, or 0.
GUEST_FUNCTION(CreatePanelQuad, 0x1536B0) {
    frame_enter(4);
    const GuestVa q = cpu.ebp - 4;
    store32(q, call_cdecl(*this, gva::TitleAlloc, gva::CreatePanelQuad,
                          {0, kPanelQuadBytes, guest::kAllocKind, guest::kQuadFile, guest::kQuadWhere, guest::kQuadLine}));
    if (load32(q) != 0) {
        for (uint32_t k = 0; k < 8; ++k) store32(load32(q) + 4 * k, arg32(k));
        for (uint32_t k = 0; k < 4; ++k) store32(load32(q) + kQuadCorners + 4 * k, 0xFFFFFFFF);
        store32(load32(q) + kQuadImage, 0);
        store32(load32(q) + kQuadNextImage, 0);
        store32(load32(q) + kQuadHold, guest::kHoldFrames);
        store32(load32(q) + kQuadStep, 0);
        store32(load32(q) + kQuadSteps, guest::kScrollSteps);
        store32(load32(q) + kPanelQuadNext, 0);
    }
    cpu.eax = load32(q);
    frame_leave();
    ret();
}

// (triangles, count, positions, vertex count) -> 1 when every triangle ended up in a quad. A
// triangle pairs with the first later unpaired one that shares exactly two vertex indices.
GUEST_FUNCTION(PairTrianglesIntoQuads, 0x15341C) {
    constexpr GuestVa self = gva::PairTrianglesIntoQuads;
    frame_enter(80);
    const GuestVa fail = cpu.ebp - 4, i = cpu.ebp - 8, j = cpu.ebp - 12, n = cpu.ebp - 16, k = cpu.ebp - 20,
                  m = cpu.ebp - 24, matches = cpu.ebp - 48,  // three (corner of i, corner of j) pairs
        a_i = cpu.ebp - 52, o_i = cpu.ebp - 56, b_i = cpu.ebp - 60, a_j = cpu.ebp - 64, o_j = cpu.ebp - 68,
                  b_j = cpu.ebp - 72, quad = cpu.ebp - 76;
    const auto tris = [&] { return arg32(0); };
    const auto count = [&] { return static_cast<int32_t>(arg32(1)); };
    store32(fail, 0);
    for (store32(i, 0); load_s32(i) < count() && load32(fail) == 0; store32(i, load32(i) + 1)) {
        if (call_cdecl(*this, gva::IsTrianglePaired, self, {load32(i)}) != 0) continue;
        for (store32(j, load32(i) + 1); load_s32(j) < count() && load32(fail) == 0; store32(j, load32(j) + 1)) {
            if (call_cdecl(*this, gva::IsTrianglePaired, self, {load32(j)}) != 0) continue;
            store32(n, 0);
            for (store32(k, 0); load_s32(k) < 3; store32(k, load32(k) + 1)) {
                for (store32(m, 0); load_s32(m) < 3; store32(m, load32(m) + 1)) {
                    if (load_s32(n) > 2) store32(fail, 1);
                    if (guest::corner_vertex(tris(), load32(i), load32(k)) ==
                        guest::corner_vertex(tris(), load32(j), load32(m))) {
                        if (load_s32(n) < 3) {
                            store32(matches + 8 * load32(n), load32(k));
                            store32(matches + 8 * load32(n) + 4, load32(m));
                        }
                        store32(n, load32(n) + 1);
                    }
                }
            }
            if (load32(fail) != 0 || load32(n) != 2) continue;
            store32(a_i, load32(matches + 0));
            store32(a_j, load32(matches + 4));
            store32(b_i, load32(matches + 8));
            store32(b_j, load32(matches + 12));
            if (load32(a_i) == load32(b_i)) {
                store32(fail, 1);
            } else {
                store32(o_i, guest::own_corner(load32(a_i), load32(b_i)));
                if (load32(o_i) == load32(a_i) || load32(o_i) == load32(b_i)) store32(fail, 1);
            }
            if (load32(fail) == 0) {
                if (load32(a_j) == load32(b_j)) {
                    store32(fail, 1);
                } else {
                    store32(o_j, guest::own_corner(load32(a_j), load32(b_j)));
                    if (load32(o_j) == load32(a_j) || load32(o_j) == load32(b_j)) store32(fail, 1);
                }
            }
            if (load32(fail) == 0) {
                store32(quad, call_cdecl(*this, gva::CreatePanelQuad, self,
                                         {load32(i), load32(j), load32(a_i), load32(o_i), load32(b_i), load32(a_j),
                                          load32(o_j), load32(b_j)}));
                if (load32(quad) == 0)
                    store32(fail, 1);
                else
                    call_cdecl(*this, gva::AppendPanelQuad, self, {load32(quad)});
            }
            break;
        }
    }
    for (store32(i, 0); load_s32(i) < count(); store32(i, load32(i) + 1)) {
        if (!guest::list_holds(load32(i))) {
            store32(fail, 1);
            break;
        }
    }
    cpu.eax = load32(fail) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (n) -> st(0): the bottom of image n's band of the v range, (n + 1) x C / images.
GUEST_FUNCTION(PanelBandEnd, 0x15382A) {
    frame_enter(8);
    const GuestVa sum = cpu.ebp - 4, result = cpu.ebp - 8;
    fild32(kPanelImageCount);
    if (fcomp(K(guest::kZero)) == kEqual) {
        storef32(result, 0.0f);
    } else {
        store32(sum, arg32(0) + 1);
        fld(K(guest::kOne));
        fdiv(static_cast<double>(load_s32(kPanelImageCount)));
        fmul(static_cast<double>(load_s32(sum)));
        fstp_f32(result);
    }
    fld_f32(result);
    frame_leave();
    ret();
}

// (n) -> st(0): the top of image n's band, n x C / images.
GUEST_FUNCTION(PanelBandStart, 0x15386E) {
    frame_enter(4);
    const GuestVa result = cpu.ebp - 4;
    fild32(kPanelImageCount);
    if (fcomp(K(guest::kZero)) == kEqual) {
        storef32(result, 0.0f);
    } else {
        fld(K(guest::kOne));
        fdiv(static_cast<double>(load_s32(kPanelImageCount)));
        fmul(static_cast<double>(static_cast<int32_t>(arg32(0))));
        fstp_f32(result);
    }
    fld_f32(result);
    frame_leave();
    ret();
}

// (id, record) -> 1 when the panels of the first model of list 0x3B6A24 were built: its
// positions turned (x, y, z) -> (x, z, -y), its triangles paired, each quad's corners ordered and
// six vertices per quad written, the panel texture looked up in the set-up's dictionary.
GUEST_FUNCTION(BuildPanelBatch, 0x1523C3) {
    constexpr GuestVa self = gva::BuildPanelBatch;
    frame_enter(112);
    const GuestVa done = cpu.ebp - 4, fail = cpu.ebp - 8, geom = cpu.ebp - 12, tris = cpu.ebp - 16,
                  morph = cpu.ebp - 20, uv = cpu.ebp - 24, pos = cpu.ebp - 28, nrm = cpu.ebp - 32,
                  colours = cpu.ebp - 36, i = cpu.ebp - 40, quads = cpu.ebp - 44, quad = cpu.ebp - 48,
                  heights = cpu.ebp - 64,  // four f32
        w = cpu.ebp - 76, pass = cpu.ebp - 80, k = cpu.ebp - 84, swapped = cpu.ebp - 88, e = cpu.ebp - 92,
                  s = cpu.ebp - 96, vertex = cpu.ebp - 100, dict = cpu.ebp - 104, model = cpu.ebp - 108;
    const auto rec = [&] { return arg32(1); };
    const auto position = [&](uint32_t c) { return load32(pos) + guest::kVec3Bytes * c; };
    const auto slot = [&](uint32_t n) { return load32(quad) + kQuadCorners + 4 * n; };
    const auto height = [&](uint32_t n) { return heights + 4 * n; };
    store32(done, 0);
    store32(fail, 0);
    const auto chain = [&] {
        if (load32(kList24) == 0) return false;
        store32(model, load32(load32(kList24) + kEntryModel));
        if (load32(model) == 0) return false;
        store32(geom, load32(load32(model) + kModelGeometry));
        if (load32(geom) == 0) return false;
        store32(tris, load32(load32(geom) + guest::kGeometryTriangles));
        if (load32(tris) == 0) return false;
        store32(morph, load32(load32(geom) + guest::kGeometryMorphTargets));
        if (load32(morph) == 0) return false;
        store32(uv, load32(load32(geom) + guest::kGeometryTexCoords));
        if (load32(uv) == 0) return false;
        store32(pos, load32(load32(morph) + guest::kMorphPositions));
        if (load32(pos) == 0) return false;
        store32(nrm, load32(load32(morph) + guest::kMorphNormals));
        return load32(nrm) != 0;
    };
    if (!chain()) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }
    store32(colours, load32(load32(geom) + guest::kGeometryColours));
    const int32_t vertices = load_s32(load32(geom) + guest::kGeometryVertexCount);
    for (store32(i, 0); load_s32(i) < vertices; store32(i, load32(i) + 1)) {
        fld_f32(position(load32(i)) + 4);
        fchs();
        store32(position(load32(i)) + 4, load32(position(load32(i)) + 8));
        fstp_f32(position(load32(i)) + 8);
    }
    if (call_cdecl(*this, gva::PairTrianglesIntoQuads, self,
                   {load32(tris), load32(load32(geom) + guest::kGeometryTriangleCount), load32(pos),
                    load32(load32(geom) + guest::kGeometryVertexCount)}) == 0) {
        cpu.eax = 0;
        frame_leave();
        return ret();
    }

    // Each quad's corners: bottom first and second, then top first and second.
    store32(quads, 0);
    for (store32(quad, load32(kPanelQuads)); load32(quad) != 0 && load32(fail) == 0;
         store32(quad, load32(load32(quad) + kPanelQuadNext))) {
        const GuestVa q = load32(quad);
        store32(slot(0), guest::corner_vertex(load32(tris), load32(q + kQuadFirst), load32(q + kQuadCornerAFirst)));
        store32(slot(1), guest::corner_vertex(load32(tris), load32(q + kQuadSecond), load32(q + kQuadOwnSecond)));
        store32(slot(2), guest::corner_vertex(load32(tris), load32(q + kQuadFirst), load32(q + kQuadOwnFirst)));
        store32(slot(3), guest::corner_vertex(load32(tris), load32(q + kQuadSecond), load32(q + kQuadCornerBSecond)));
        for (uint32_t c = 0; c < 4; ++c) store32(height(c), load32(position(load32(slot(c))) + 4));
        for (store32(pass, 0); load_s32(pass) < 3; store32(pass, load32(pass) + 1)) {
            store32(swapped, 0);
            for (store32(k, 0); load_s32(k) <= 2 - load_s32(pass); store32(k, load32(k) + 1)) {
                fld_f32(height(load32(k)));
                if (fcomp(loadf32(height(load32(k) + 1))) == kAbove) {
                    guest::swap_words(height(load32(k)), height(load32(k) + 1));
                    guest::swap_words(slot(load32(k)), slot(load32(k) + 1));
                    store32(swapped, 1);
                }
            }
            if (load32(swapped) == 0) break;
        }
        bool ordered = true;
        for (uint32_t c = 0; c < 3 && ordered; ++c) {
            fld_f32(height(c));
            ordered = (fcomp(loadf32(height(c + 1))) & (kBelow | kEqual)) != 0;
        }
        if (!ordered) {
            store32(fail, 1);
            break;
        }
        bool flat = false;
        for (uint32_t pair = 0; pair < 4 && !flat; pair += 2) {
            flat = guest::cross(*this, position(load32(slot(pair))), position(load32(slot(pair + 1))), w);
            if (flat) break;
            fld_f32(w + 4);
            if (fcomp(K(guest::kZero)) == kBelow) guest::swap_words(slot(pair), slot(pair + 1));
        }
        if (flat) {
            store32(fail, 1);
            break;
        }
        store32(quads, load32(quads) + 1);
    }

    store32(kPanelVertexCount, 6 * load32(quads));
    store32(kPanelVertices, call_cdecl(*this, gva::TitleAlloc, self,
                                       {0, load32(kPanelVertexCount) * kPanelVertexBytes, guest::kAllocKind,
                                        guest::kBufferFile, guest::kBufferWhere, guest::kBufferLine}));
    if (load32(kPanelVertices) != 0) {
        store32(kPanelImageCount, load32(rec() + guest::kRecordPanelImages));
        if (load32(fail) == 0) {
            store32(vertex, load32(kPanelVertices));
            for (store32(quad, load32(kPanelQuads)); load32(quad) != 0; store32(quad, load32(load32(quad) + kPanelQuadNext))) {
                call_cdecl(*this, gva::PanelBandEnd, self, {load32(load32(quad) + kQuadImage)});
                fstp_f32(e);
                call_cdecl(*this, gva::PanelBandStart, self, {load32(load32(quad) + kQuadImage)});
                fstp_f32(s);
                constexpr uint32_t kCornerOfVertex[6] = {0, 2, 3, 0, 1, 3};
                for (uint32_t v = 0; v < 6; ++v) {
                    const GuestVa out = load32(vertex) + kPanelVertexBytes * v;
                    const uint32_t c = load32(slot(kCornerOfVertex[v]));
                    for (uint32_t x = 0; x < 12; x += 4) store32(out + kVertexPosition + x, load32(position(c) + x));
                    for (uint32_t x = 0; x < 12; x += 4)
                        store32(out + kVertexNormal + x, load32(load32(nrm) + guest::kVec3Bytes * c + x));
                    if (load32(colours) != 0) {
                        const GuestVa rgba = load32(colours) + 4 * c;
                        store32(out + kVertexColour, load8(rgba + 3) << 24 | load8(rgba + 0) << 16 |
                                                         load8(rgba + 1) << 8 | load8(rgba + 2));
                    }
                    store32(out + kVertexU, load32(load32(uv) + 8 * c));
                    store32(out + kVertexV, load32(guest::kVertexAtBandEnd[v] ? e : s));
                }
                store32(vertex, load32(vertex) + 6 * kPanelVertexBytes);
            }
        }
        store32(dict, call_cdecl(*this, gva::SlotObjectGet, self, {kSetupDictionarySlot}));
        if (load32(dict) != 0 && load32(rec() + guest::kRecordPanelName) != 0)
            store32(kPanelTexture, call_cdecl(*this, gva::EngTexDictFindTexture, self,
                                              {load32(dict), load32(rec() + guest::kRecordPanelName)}));
        store32(kPanelFlag, load32(rec() + guest::kRecordGroupMode) == guest::kPanelDrawMode ? 1 : 0);
        store32(done, 1);
    }
    cpu.eax = load32(done) != 0 && load32(fail) == 0 ? 1 : 0;
    frame_leave();
    ret();
}

// (n) -> n when it is an image of the strip, else 0.
GUEST_FUNCTION(WrapPanelImage, 0x153B8D) {
    const int32_t n = static_cast<int32_t>(stack_arg32(0));
    cpu.eax = n >= 0 && n < load_s32(kPanelImageCount) ? static_cast<uint32_t>(n) : 0;
    ret();
}

// (first vertex, n): the quad's six vertices show image n's band.
GUEST_FUNCTION(SetPanelQuadImage, 0x153BAD) {
    constexpr GuestVa self = gva::SetPanelQuadImage;
    frame_enter(8);
    const GuestVa e = cpu.ebp - 4, s = cpu.ebp - 8;
    push32(arg32(1));
    call_inline<guest::PanelBandEnd, 1>(gva::PanelBandEnd, self);
    pop_args(4);
    fstp_f32(e);
    push32(arg32(1));
    call_inline<guest::PanelBandStart, 1>(gva::PanelBandStart, self);
    pop_args(4);
    fstp_f32(s);
    for (uint32_t v = 0; v < 6; ++v)
        store32(arg32(0) + kPanelVertexBytes * v + kVertexV, load32(guest::kVertexAtBandEnd[v] ? e : s));
    frame_leave();
    ret();
}

// Once per pass of the main loop: the backdrop at the camera with its fixed turn, the second
// backdrop model turned a little further, and every panel's hold, scroll or snap.
GUEST_FUNCTION(UpdateSceneAnimation, 0x1538A7) {
    constexpr GuestVa self = gva::UpdateSceneAnimation;
    frame_enter(56);
    const GuestVa axis_x = cpu.ebp - 12, axis_z = cpu.ebp - 24, camera = cpu.ebp - 28, quad = cpu.ebp - 32,
                  index = cpu.ebp - 36, e = cpu.ebp - 40, s = cpu.ebp - 44, t = cpu.ebp - 48, node = cpu.ebp - 52,
                  vertices = cpu.ebp - 56;
    storef32(axis_x + 0, 1.0f);
    storef32(axis_x + 4, 0.0f);
    storef32(axis_x + 8, 0.0f);
    storef32(axis_z + 0, 0.0f);
    storef32(axis_z + 4, 0.0f);
    storef32(axis_z + 8, 1.0f);
    store32(camera, call_cdecl(*this, gva::GetCurrentCamera, self));
    if (load32(kBackdropNode) != 0) {
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(kBackdropNode), axis_x, guest::kMinus90, guest::kReplace});
        if (load32(camera) != 0 && load32(load32(camera) + guest::kCameraNode) != 0)
            call_cdecl(*this, gva::EngNodeTranslate, self,
                       {load32(kBackdropNode), load32(load32(camera) + guest::kCameraNode) + guest::kNodePosition,
                        guest::kCombineAfter});
    }
    if (load32(kSingleModelB) != 0 && load32(load32(kSingleModelB) + kModelNode) != 0) {
        store32(node, load32(load32(kSingleModelB) + kModelNode));
        call_cdecl(*this, gva::EngNodeRotate, self, {load32(node), axis_z, guest::kSpinAngle, guest::kCombineAfter});
        store32(kBackdropSpinCounter, load32(kBackdropSpinCounter) + 1);
        if (load_s32(kBackdropSpinCounter) > guest::kSpinFramesBeforeOrthoNormalize) {
            store32(kBackdropSpinCounter, 0);
            call_cdecl(*this, gva::EngNodeOrthoNormalize, self, {load32(node)});
        }
    }
    if (load32(kPanelTexture) != 0) {
        store32(index, 0);
        for (store32(quad, load32(kPanelQuads)); load32(quad) != 0;
             store32(quad, load32(load32(quad) + kPanelQuadNext)), store32(index, load32(index) + 1)) {
            const GuestVa q = load32(quad);
            // Only quads the buffer holds have vertices to write.
            const auto writable = [&] {
                return load32(kPanelVertices) != 0 &&
                       static_cast<int32_t>(6 * (load32(index) + 1)) <= load_s32(kPanelVertexCount);
            };
            store32(vertices, load32(kPanelVertices) + 6 * kPanelVertexBytes * load32(index));
            if (load32(q + kQuadImage) == load32(q + kQuadNextImage)) {
                store32(q + kQuadHold, load32(q + kQuadHold) - 1);
                if (load_s32(q + kQuadHold) < 0) {
                    store32(q + kQuadNextImage,
                            call_cdecl(*this, gva::WrapPanelImage, self, {load32(q + kQuadNextImage) + 1}));
                    store32(q + kQuadStep, 0);
                }
            }
            if (load32(q + kQuadImage) == load32(q + kQuadNextImage)) continue;
            store32(q + kQuadStep, load32(q + kQuadStep) + 1);
            if (load_s32(q + kQuadStep) < 0 || load_s32(q + kQuadStep) >= load_s32(q + kQuadSteps)) {
                store32(q + kQuadImage, call_cdecl(*this, gva::WrapPanelImage, self, {load32(q + kQuadImage) + 1}));
                if (writable())
                    call_cdecl(*this, gva::SetPanelQuadImage, self, {load32(vertices), load32(q + kQuadImage)});
                store32(q + kQuadHold, guest::kHoldFrames);
                continue;
            }
            push32(load32(q + kQuadImage));
            call_inline<guest::PanelBandEnd, 1>(gva::PanelBandEnd, self);
            pop_args(4);
            fstp_f32(e);
            push32(load32(q + kQuadImage));
            call_inline<guest::PanelBandStart, 1>(gva::PanelBandStart, self);
            pop_args(4);
            fstp_f32(s);
            fld_f32(e);
            fsub(loadf32(s));
            fmul(static_cast<double>(load_s32(q + kQuadStep)));
            fdiv(static_cast<double>(load_s32(q + kQuadSteps)));
            fstp_f32(t);
            if (!writable()) continue;
            for (uint32_t v = 0; v < 6; ++v) {
                fld_f32(guest::kVertexAtBandEnd[v] ? e : s);
                fadd(loadf32(t));
                fstp_f32(load32(vertices) + kPanelVertexBytes * v + kVertexV);
            }
        }
    }
    frame_leave();
    ret();
}
