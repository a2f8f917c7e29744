/*
 * Picks where triangle strips start and grows them over the mesh's edge lists. StripNextStartFace
 * chooses a free face for a sweep. StripRecordGrow needs a strip whose start (face, edge,
 * direction) is set, and walks from face to face, first forward, then backward. StripNextStart
 * reads such a strip to find a start beside it, and StripAcceptTrial makes a trial's strips final.
 * The claims on faces are the shared state: growth stops at a face already claimed, so the order
 * in which strips grow decides which strip gets it.
 */
#include "title/meshbuilder/strip_grow.h"

#include <algorithm>

#include "title/meshbuilder/strip_adjacency.h"

namespace meshbuilder {
namespace {

// Position in the face range at the builder's jump fraction.
int32_t StripJumpPosition(const StripBuilder& builder, size_t n) {
    // Runs from 0 at fraction 0 to n - 1 at fraction 1: 101 faces and fraction 0.5 give 50. n must
    // not be 0, for which the clamp below would give -1.
    const float at = (float(n) - 1.0f) * builder.jumpFraction;
    // Truncated toward zero. Below 2^24 faces this stays inside the range; past it float(n)
    // rounds, and the clamp keeps the search inside.
    return std::min(int32_t(at), int32_t(n) - 1);
}

// One direction of growth over the face after edge (x, y). `all` is null going forward; going
// backward it holds every face so far, and growth stops before a face that would close the strip
// onto itself. Turn faces go to `out` but not to `all`.
void StripGrowSide(StripRecord& strip, StripFaceStore& store, const StripEdgeHeads& heads,
                   std::vector<uint16_t>& scratch, int32_t x, int32_t y, StripFace* from,
                   StripFaceList& out, StripFaceList* all) {
    // Each round begins with x and y equal to the last two scratch indices, the edge the strip
    // leaves by. StripThirdCorner reads them from scratch and the edge lookups from x and y, so
    // both must be moved on together.
    StripFace* next = StripFaceAcrossEdge(heads, x, y, from);
    while (next && !StripFaceTaken(strip, *next)) {
        if (all && !StripFaceIsNew(*all, *next)) break;
        int32_t x2 = y;
        const int32_t y2 = StripThirdCorner(scratch, *next);
        // A dead end follows next: turn when the face across next's other edge is free, so the
        // strip goes on from (x, y2) instead of (y, y2).
        const StripFace* look = StripFaceAcrossEdge(heads, x2, y2, next);
        if (!look || StripFaceTaken(strip, *look)) {
            const StripFace* alt = StripFaceAcrossEdge(heads, x, y2, next);
            if (alt && !StripFaceTaken(strip, *alt)) {
                // Say the last two indices are 5, 6 and next is {5, 6, 7}. The turn (5, 6, 5)
                // makes the sequence 5, 6, 5, 7: a triangle without area, then next, now left by
                // edge (5, 7) instead of (6, 7). The turn therefore has to come before next in
                // `out`.
                StripFace* turn = store.Make(x, y, x);
                out.push_back(turn);
                StripRecordTakeFace(strip, *turn);
                scratch.push_back(uint16_t(x));
                x2 = x;
                strip.degenerateCount += 1;
            }
        }
        out.push_back(next);
        if (all) all->push_back(next);
        // The claim comes before the lookup below, so a walk around a ring of faces ends when it
        // meets its own.
        StripRecordTakeFace(strip, *next);
        scratch.push_back(uint16_t(y2));
        x = x2;
        y = y2;
        next = StripFaceAcrossEdge(heads, x, y, next);
    }
}

}  // namespace

int32_t StripMostOpenFace(const StripFaceList& faces, const StripEdgeHeads& heads) {
    int32_t bestCount = -1, bestPosition = -1;
    for (size_t i = 0; i < faces.size(); ++i) {
        const StripFace& f = *faces[i];
        // Each negation adds 1 for an edge with no face across, so a lone triangle counts 3. The
        // strict comparison below keeps the earliest face on a tie.
        const int32_t count = !StripFaceAcrossEdge(heads, f.corner0, f.corner1, &f) +
                              !StripFaceAcrossEdge(heads, f.corner1, f.corner2, &f) +
                              !StripFaceAcrossEdge(heads, f.corner2, f.corner0, &f);
        if (count > bestCount) {
            bestCount = count;
            bestPosition = int32_t(i);
        }
    }
    return bestCount == 0 ? -1 : bestPosition;
}

StripFace* StripNextStartFace(StripBuilder& builder, const StripFaceList& faces,
                              const StripEdgeHeads& heads) {
    const size_t n = faces.size();
    if (n == 0) return nullptr;
    int32_t start;
    if (builder.firstStart) {
        start = StripMostOpenFace(faces, heads);
        builder.firstStart = false;
    } else {
        start = StripJumpPosition(builder, n);
    }
    if (start == -1) start = StripJumpPosition(builder, n);  // a closed mesh

    StripFace* result = nullptr;
    size_t i = size_t(start);
    // Visits each position at most once and wraps at the end: from 3 in a list of 5 the order is
    // 3, 4, 0, 1, 2.
    do {
        if (faces[i]->stripId < 0) {
            result = faces[i];
            break;
        }
        if (++i == n) i = 0;
    } while (i != size_t(start));

    // The fraction moves on even when no free face was found. Past 1.0 it restarts at 0.05: 0.95
    // with a step of 0.1 wraps.
    builder.jumpFraction += builder.searchStep;
    if (builder.jumpFraction > 1.0f) builder.jumpFraction = 0.05f;
    return result;
}

int32_t StripThirdCorner(const std::vector<uint16_t>& scratch, const StripFace& face) {
    const int32_t p = scratch[scratch.size() - 2], q = scratch.back();
    const int32_t k0 = face.corner0, k1 = face.corner1, k2 = face.corner2;
    if (k0 != p && k0 != q) return k0;
    if (k1 != p && k1 != q) return k1;
    if (k2 != p && k2 != q) return k2;
    // Here all three corners lie among two values, so one must repeat: face (4, 9, 4) after 4, 9
    // gives 4, the index that a turn sends.
    if (k0 == k1 || k0 == k2) return k0;
    if (k1 == k0 || k1 == k2) return k1;
    if (k2 == k0 || k2 == k1) return k2;
    return -1;
}

void StripRecordGrow(StripRecord& strip, StripFaceStore& store, const StripEdgeHeads& heads) {
    const StripStart& s = strip.start;
    StripFaceList forward{s.face};
    StripRecordTakeFace(strip, *s.face);
    // The start edge is read from a to b and c completes the start face, so the strip begins a, b,
    // c. Forward growth leaves over (b, c): for 1, 2, 3 that is edge (2, 3).
    const int32_t a = s.forward ? s.edge->end0 : s.edge->end1;
    const int32_t b = s.forward ? s.edge->end1 : s.edge->end0;
    std::vector<uint16_t> scratch{uint16_t(a), uint16_t(b)};
    const int32_t c = StripThirdCorner(scratch, *s.face);
    scratch.push_back(uint16_t(c));
    StripGrowSide(strip, store, heads, scratch, b, c, s.face, forward, nullptr);

    // Backward growth runs second and is checked against the forward faces too. The indices are
    // turned round to c, b, a, so this side leaves over (b, a), edge (2, 1) for 1, 2, 3. The start
    // face is in `forward` only, so the join lists it once.
    StripFaceList all = forward, backward;
    scratch.assign({uint16_t(c), uint16_t(b), uint16_t(a)});
    StripGrowSide(strip, store, heads, scratch, b, a, s.face, backward, &all);
    StripRecordJoin(strip, forward, backward);
}

// The three flags build up over the whole list, so the corners may come from different faces: (1,
// 2, 3) and (2, 3, 4) together make (1, 4, 2) not new.
bool StripFaceIsNew(const StripFaceList& list, const StripFace& face) {
    bool has0 = false, has1 = false, has2 = false;
    for (const StripFace* f : list) {
        for (const int32_t k : {f->corner0, f->corner1, f->corner2}) {
            has0 |= k == face.corner0;
            has1 |= k == face.corner1;
            has2 |= k == face.corner2;
        }
        if (has0 && has1 && has2) return false;
    }
    return true;
}

void StripRecordJoin(StripRecord& strip, const StripFaceList& forward,
                     const StripFaceList& backward) {
    // Backward faces were collected walking away from the start, hence the reversal: backward B1,
    // B2 and forward S, F1 join as B2, B1, S, F1.
    strip.faces.insert(strip.faces.end(), backward.rbegin(), backward.rend());
    strip.faces.insert(strip.faces.end(), forward.begin(), forward.end());
}

bool StripRecordTouchesFace(const StripRecord& strip, const StripFace& face,
                            const StripEdgeHeads& heads) {
    const int32_t edges[3][2] = {{face.corner0, face.corner1},
                                 {face.corner1, face.corner2},
                                 {face.corner2, face.corner0}};
    for (const auto& [a, b] : edges) {
        const StripEdge* e = StripEdgeLookup(heads, a, b);
        if (e && (StripRecordHasFace(strip, e->faceA) || StripRecordHasFace(strip, e->faceB)))
            return true;
    }
    return false;
}

bool StripNextStart(const StripEdgeHeads& heads, const StripRecord& strip, StripStart& out) {
    const StripEdge& startEdge = *strip.start.edge;
    const int32_t v = strip.start.forward ? startEdge.end1 : startEdge.end0;
    StripFace* found = nullptr;
    StripEdge* e = heads[v];
    for (; e; e = StripEdgeNextAt(*e, v)) {
        StripFace* fa = e->faceA;
        StripFace* fb = e->faceB;
        // Both faces must exist, so a border edge gives no start. The face outside this strip may
        // belong to another one; only the face returned has to be free.
        if (fa && !StripRecordHasFace(strip, fa) && fb && !StripFaceTaken(strip, *fb)) {
            found = fb;
            break;
        }
        if (fb && !StripRecordHasFace(strip, fb) && fa && !StripFaceTaken(strip, *fa)) {
            found = fa;
            break;
        }
    }
    // If the walk ran out, e is null here, so face and edge are both null and `forward` keeps its
    // old value.
    out.face = found;
    out.edge = e;
    if (found) {
        // If the found face touches this strip, the new strip's edge is read starting at v,
        // otherwise ending at v. With ends 4 and 9 and v = 9, touching gives w = 4 and forward
        // false, so growth reads 9, 4; not touching gives 4, 9.
        const int32_t w = StripRecordTouchesFace(strip, *found, heads) ? e->end0 : e->end1;
        out.forward = w == v;
    }
    return found != nullptr;
}

void StripAcceptTrial(StripRecordList& accepted, StripRecordList& trial) {
    for (auto& strip : trial) {
        // The trial id is cleared first, so that the faces are taken again by a strip that is no
        // longer in a trial.
        strip->trialId = -1;
        for (StripFace* f : strip->faces) StripRecordTakeFace(*strip, *f);
        accepted.push_back(std::move(strip));
    }
    trial.clear();
}

}  // namespace meshbuilder
