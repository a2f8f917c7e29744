#include "title/meshbuilder/strip_search.h"

#include <algorithm>

#include "title/meshbuilder/strip_adjacency.h"

namespace meshbuilder {
namespace {

// A trial's score: the average strip length weighted 1.0, its number of strips weighted 0.0.
constexpr float kStripLengthWeight = 1.0f;
constexpr float kStripCountWeight = 0.0f;

// The six trials started on a face, in trial order: each edge, forward then backward.
struct StripTrialEdge {
    int32_t StripFace::*a;
    int32_t StripFace::*b;
    bool forward;
};
constexpr StripTrialEdge kStripTrialEdges[6] = {
    {&StripFace::corner0, &StripFace::corner1, true},
    {&StripFace::corner0, &StripFace::corner1, false},
    {&StripFace::corner1, &StripFace::corner2, true},
    {&StripFace::corner1, &StripFace::corner2, false},
    {&StripFace::corner2, &StripFace::corner0, true},
    {&StripFace::corner2, &StripFace::corner0, false},
};

}  // namespace

void StripSearchTrials(StripBuilder& builder, StripRecordList& accepted,
                       const StripFaceList& faces, const StripEdgeHeads& heads,
                       int32_t sampleCount, StripStartPicker pickStart) {
    int32_t nextStripId = 0, nextTrialId = 0;
    bool done = false;
    while (!done) {
        // Every trial's strips live in its list until the sweep ends; the lists of the trials
        // that lose are released with the array, their faces staying with the generation.
        std::vector<StripRecordList> trials(size_t(sampleCount) * 6);
        size_t trialCount = 0;
        std::vector<const StripFace*> tried;

        for (int32_t s = 0; s < sampleCount; ++s) {
            StripFace* face = pickStart(builder, faces, heads);
            if (!face) {
                done = true;  // the trials set up so far still run
                break;
            }
            if (std::find(tried.begin(), tried.end(), face) != tried.end()) continue;
            tried.push_back(face);
            for (const StripTrialEdge& te : kStripTrialEdges) {
                const StripStart start{face, StripEdgeLookup(heads, face->*te.a, face->*te.b),
                                       te.forward};
                trials[trialCount++].push_back(
                    std::make_unique<StripRecord>(start, nextStripId++, nextTrialId++));
            }
        }

        for (size_t t = 0; t < trialCount; ++t) {
            StripRecordList& trial = trials[t];
            StripRecordGrow(*trial[0], builder.faceStore, heads);
            const int32_t id = trial[0]->trialId;
            StripStart start;
            while (StripNextStart(heads, *trial.back(), start)) {
                trial.push_back(std::make_unique<StripRecord>(start, nextStripId++, id));
                StripRecordGrow(*trial.back(), builder.faceStore, heads);
            }
        }

        size_t best = 0;
        float bestScore = 0.0f;
        for (size_t t = 0; t < trialCount; ++t) {
            const float size = StripAverageLength(trials[t]);
            const float n = float(trials[t].size());
            const float score = size * kStripLengthWeight + n * kStripCountWeight;
            if (score > bestScore) {  // ties keep the earlier trial
                bestScore = score;
                best = t;
            }
        }
        StripAcceptTrial(accepted, trials[best]);
    }
}

float StripAverageLength(const StripRecordList& trial) {
    int32_t sum = 0;
    for (const auto& strip : trial) sum += int32_t(strip->faces.size()) - strip->degenerateCount;
    return float(sum) / float(trial.size());
}

int32_t StripListFaceCount(StripRecordList::const_iterator first,
                           StripRecordList::const_iterator last) {
    int32_t sum = 0;
    for (; first != last; ++first) sum += int32_t((*first)->faces.size());
    return sum;
}

}  // namespace meshbuilder
