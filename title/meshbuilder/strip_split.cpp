/*
 * Turns accepted strips into cache-sized pieces and puts them in a greedy drawing order.
 * StripSplitAndOrder runs the stages in sequence: cutting, sorting out short pieces, then ordering
 * what is left. Pieces are new records holding the same face pointers as the source strips, so the
 * generation's face store must outlive them. During ordering, one simulated cache and the visited
 * flags carry the effect of each choice into the next.
 */
#include "title/meshbuilder/strip_split.h"

#include "title/meshbuilder/strip_adjacency.h"
#include "title/meshbuilder/strip_cache.h"
#include "title/meshbuilder/strip_emit.h"

namespace meshbuilder {
namespace {

std::unique_ptr<StripRecord> StripNewPiece() { return std::make_unique<StripRecord>(StripStart{}, 0, -1); }

// Whether the piece's first triangle, in sending order, has the wanted winding.
bool StripWindingMatches(const StripRecord& piece, bool wantedOrder) {
    // Reads the first face directly, so the piece must not be empty.
    const StripFace t = StripFirstCorners(piece.faces, false);
    return StripFaceHasOrderedEdge(*piece.faces[0], t.corner0, t.corner1) == wantedOrder;
}

}  // namespace

int32_t StripNeighbourCount(const StripFace& face, const StripEdgeHeads& heads) {
    return (StripFaceAcrossEdge(heads, face.corner0, face.corner1, &face) != nullptr) +
           (StripFaceAcrossEdge(heads, face.corner1, face.corner2, &face) != nullptr) +
           (StripFaceAcrossEdge(heads, face.corner2, face.corner0, &face) != nullptr);
}

StripRecordList StripCutPieces(const StripBuilder& builder, const StripRecordList& strips) {
    // Used as a divisor below, so it must be at least 1; StripBuilderRun clamps it to that.
    const int32_t threshold = builder.cacheSlots;
    StripRecordList pieces;
    for (const auto& s : strips) {
        const StripFaceList& f = s->faces;
        int32_t real = 0;
        for (const StripFace* face : f) real += !StripFaceRepeatsCorner(*face);
        if (real <= threshold) {
            pieces.push_back(StripNewPiece());
            pieces.back()->faces = f;
            continue;
        }
        // Only real faces count towards the size: with 10 slots, 25 real faces give pieces of 10,
        // 10 and 5, and 23 give 10 and 13.
        const int32_t full = real / threshold;
        int32_t rest = real % threshold;
        const bool restShort = rest > 0 && rest < 4;
        int32_t skipped = 0;
        size_t k = 0;
        for (int32_t j = 0; j < full; ++j) {
            auto piece = StripNewPiece();
            // Earlier pieces used j * threshold real faces, and skipped counts the turn faces
            // passed among them, so the sum is the next unread position in f.
            k = size_t(j * threshold + skipped);
            bool first = true;
            // The end moves on with every turn face met.
            while (k < size_t((j + 1) * threshold + skipped)) {
                if (StripFaceRepeatsCorner(*f[k])) {
                    skipped += 1;
                    if (!first) piece->faces.push_back(f[k]);  // none leads a piece
                } else {
                    piece->faces.push_back(f[k]);
                    first = false;
                }
                ++k;
            }
            // The last full piece runs on until it has taken rest more real faces. Turn faces
            // between them are kept, and clearing rest disables the tail block below.
            if (j == full - 1 && restShort) {
                for (int32_t c = 0; c < rest; ++k) {
                    if (StripFaceRepeatsCorner(*f[k])) {
                        skipped += 1;
                    } else {
                        c += 1;
                    }
                    piece->faces.push_back(f[k]);
                }
                rest = 0;
            }
            pieces.push_back(std::move(piece));
        }
        if (rest != 0) {
            auto piece = StripNewPiece();
            k = size_t(full * threshold + skipped);
            bool first = true;
            // Stops at the last real face, so turn faces that end the strip are never reached.
            for (int32_t c = 0; c < rest; ++k) {
                if (!StripFaceRepeatsCorner(*f[k])) {
                    c += 1;
                    first = false;
                    piece->faces.push_back(f[k]);
                } else if (!first) {
                    piece->faces.push_back(f[k]);
                }
            }
            pieces.push_back(std::move(piece));
        }
    }
    return pieces;
}

void StripOrderPieces(const StripBuilder& builder, StripRecordList& pieces,
                      StripRecordList& outStrips, const StripEdgeHeads& heads) {
    StripVertexCache cache(builder.cacheSlots);
    size_t firstIndex = 0;
    // Above any possible cost, since a face has at most 3 neighbours; on equal cost the earlier
    // piece stays.
    float minimumCost = 10000.0f;
    for (size_t i = 0; i < pieces.size(); ++i) {
        int32_t n = 0;
        for (const StripFace* face : pieces[i]->faces) n += StripNeighbourCount(*face, heads);
        const float cost = float(n) / float(pieces[i]->faces.size());
        if (cost < minimumCost) {
            minimumCost = cost;
            firstIndex = i;
        }
    }

    std::vector<size_t> order{firstIndex};
    StripCacheAddStrip(cache, *pieces[firstIndex]);
    pieces[firstIndex]->visited = true;
    // An odd face count flips the winding wanted next: after pieces of 5 and 3 faces it goes
    // false, then true again.
    bool wantedOrder = StripCountIsEven(int32_t(pieces[firstIndex]->faces.size()));
    for (;;) {
        float bestHits = -1.0f;
        size_t bestIndex = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i]->visited) continue;
            const float hits = StripCacheHitsStrip(cache, *pieces[i]);
            if (hits > bestHits) {
                bestHits = hits;
                bestIndex = i;
            } else if (hits == bestHits && StripWindingMatches(*pieces[i], wantedOrder)) {
                bestIndex = i;  // the last piece of a tie that has the wanted winding
            }
        }
        // Still -1 only when no unvisited piece was left to score, which ends the loop.
        if (bestHits == -1.0f) break;
        StripRecord& chosen = *pieces[bestIndex];
        chosen.visited = true;
        StripCacheAddStrip(cache, chosen);
        order.push_back(bestIndex);
        if (!StripCountIsEven(int32_t(chosen.faces.size()))) wantedOrder = !wantedOrder;
    }
    // Moving leaves null pointers in pieces, hence the clear afterwards.
    for (const size_t i : order) outStrips.push_back(std::move(pieces[i]));
    pieces.clear();
}

void StripSplitAndOrder(const StripBuilder& builder, const StripRecordList& strips,
                        StripRecordList& outStrips, const StripEdgeHeads& heads,
                        StripFaceList& outFaces) {
    StripRecordList pieces = StripCutPieces(builder, strips);
    StripRecordList longPieces;
    StripShortToList(builder, pieces, longPieces, outFaces);
    outStrips.clear();
    // StripOrderPieces takes its first piece without checking for an empty list.
    if (longPieces.empty()) return;
    StripOrderPieces(builder, longPieces, outStrips, heads);
}

}  // namespace meshbuilder
