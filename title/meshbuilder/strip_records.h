#pragma once
// The records that every pass of the title's strip builder shares, and the operations by which
// a strip claims faces. They are host records: no guest code reads them, and all of one
// generation's working memory is host memory.
//
// Ownership: every face a generation makes (in the adjacency pass, or as a degenerate turn face
// while growing) lives in the generation's face store and is released once, at the end of the
// generation. Edges are released at the end of the run that made them. A strip record belongs
// to whoever holds its pointer in a `StripRecordList`.
#include <cstdint>
#include <memory>
#include <vector>

namespace meshbuilder {

// One distinct triangle of the mesh, or one degenerate turn face (a, b, a) made while growing.
struct StripFace {
    StripFace(int32_t c0, int32_t c1, int32_t c2) : corner0(c0), corner1(c1), corner2(c2) {}
    int32_t corner0, corner1, corner2;  // vertex indices 0..65535, in the triangle's order
    int32_t stripId = -1;               // accepted strip that owns the face
    int32_t trialStripId = -1;          // trial strip that claimed the face last
    int32_t trialId = -1;               // trial that claimed it last; -1 once a strip owns it
};

// One distinct undirected edge. It sits in the lists of both its end vertices.
struct StripEdge {
    StripEdge(int32_t e0, int32_t e1) : end0(e0), end1(e1) {}
    int32_t useCount = 2;              // lists the edge still sits in, for the release walk
    StripFace* faceA = nullptr;        // the face that made the edge
    StripFace* faceB = nullptr;        // the second face found on it; a third is not recorded
    int32_t end0, end1;                // in the order of the face that made the edge
    StripEdge* nextAtEnd0 = nullptr;   // next edge in the list of vertex end0
    StripEdge* nextAtEnd1 = nullptr;   // next edge in the list of vertex end1
};

// The edge after `edge` in the list of vertex v, one of its two ends.
inline StripEdge* StripEdgeNextAt(const StripEdge& edge, int32_t v) {
    return edge.end0 == v ? edge.nextAtEnd0 : edge.nextAtEnd1;
}

using StripFaceList = std::vector<StripFace*>;
// One list head per vertex index 0 .. max index; 0 for a vertex without edges.
using StripEdgeHeads = std::vector<StripEdge*>;

// Where a strip is grown from: it leaves `face` across `edge`, walked end0 -> end1 when forward.
struct StripStart {
    StripFace* face = nullptr;
    StripEdge* edge = nullptr;
    bool forward = false;
};

struct StripRecord {
    StripRecord(const StripStart& from, int32_t strip, int32_t trial)
        : start(from), stripId(strip), trialId(trial) {}
    StripStart start;
    StripFaceList faces;        // in strip order; the faces belong to the generation
    int32_t stripId;            // counts up through a run; 0 for pieces of the split pass
    int32_t trialId;            // -1 once accepted, and for pieces of the split pass
    bool visited = false;       // set by the ordering pass
    int32_t degenerateCount = 0;
};

using StripRecordList = std::vector<std::unique_ptr<StripRecord>>;

// Owns every face that one generation makes.
class StripFaceStore {
  public:
    StripFace* Adopt(std::unique_ptr<StripFace> face) {
        faces_.push_back(std::move(face));
        return faces_.back().get();
    }
    StripFace* Make(int32_t c0, int32_t c1, int32_t c2) {
        return Adopt(std::make_unique<StripFace>(c0, c1, c2));
    }
    size_t size() const { return faces_.size(); }

  private:
    std::vector<std::unique_ptr<StripFace>> faces_;
};

// How far the start search moves through the face range after each start face, as a fraction
// of the range: the title's choice of spacing between the sweeps' search positions.
inline constexpr float kStripSearchStep = 0.1f;

// The working record of one generation.
struct StripBuilder {
    std::vector<uint16_t> indexCopy;   // the index list being stripped, three per triangle
    int32_t cacheSlots = 1;            // vertex cache slots of every pass: requested size - 6, >= 1
    int32_t minFaces = 0;              // shorter strips become plain triangles
    float jumpFraction = 0.0f;         // where in the face range the next start search begins
    bool firstStart = true;            // until the run's first start face is chosen
    float searchStep = kStripSearchStep;
    StripFaceStore faceStore;          // every face of the generation
};

inline bool StripRecordIsTrial(const StripRecord& strip) { return strip.trialId >= 0; }

// Owned faces are taken for every strip; a trial's claims count only for that trial, so a face
// claimed by an abandoned trial is free again for every other one.
inline bool StripFaceTaken(const StripRecord& strip, const StripFace& face) {
    if (face.stripId >= 0) return true;
    return StripRecordIsTrial(strip) && face.trialId == strip.trialId;
}

inline void StripRecordTakeFace(const StripRecord& strip, StripFace& face) {
    if (StripRecordIsTrial(strip)) {
        face.trialId = strip.trialId;
        face.trialStripId = strip.stripId;
    } else {
        face.trialId = -1;
        face.stripId = strip.stripId;
    }
}

inline bool StripRecordHasFace(const StripRecord& strip, const StripFace* face) {
    if (!face) return false;
    return StripRecordIsTrial(strip) ? face->trialStripId == strip.stripId
                                     : face->stripId == strip.stripId;
}

}  // namespace meshbuilder
