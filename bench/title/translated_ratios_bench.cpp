// Translated routines of the title's families against plain C++ doing the same arithmetic, in
// one run: each pair is a benchmark of one of the family programs (built into this program too),
// the translated routine through the dispatch table as a guest caller calls it and its plain
// C++ counterpart; each checks that both give the same bits before it times. The two sides of a
// pair run in turns, a fraction of a second each, so that both meet the same load on a shared
// machine, and each keeps the fastest of its turns. (Pair after pair, in the order of the list:
// a family's benchmarks share guest memory set up once, which another family's set-up may
// overwrite; a stand-in for a title routine lasts only while its benchmark runs, and the effect
// pairs build their group over fresh pools at every run.) Prints, per routine, the fastest time
// on each side and their ratio, then the geometric mean of the ratios and the largest.
//
//   bench_title_translated_ratios [--rounds=N] [--benchmark_min_time=S] [--benchmark_filter=REGEX]
//
// (A filter keeps the benchmarks it finds, pair by pair; a pair missing a side prints no ratio.)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {
struct Pair {
    const char* routine;
    const char* family;
    const char* translated;  // the benchmark of the translated routine
    const char* plain;       // the benchmark of plain C++
};
// The worked example of docs/translated-code.md (Vec3Sub) comes first.
constexpr Pair kPairs[] = {
    {"Vec3Sub", "math", "BM_Vec3Sub_Guest", "BM_Vec3Sub_Host"},
    {"Vec3Dot", "math", "BM_Vec3Dot_Guest", "BM_Vec3Dot_Host"},
    {"Vec3Normalize", "math", "BM_Vec3Normalize_Guest", "BM_Vec3Normalize_Host"},
    {"Mat4Determinant", "math", "BM_Mat4Determinant_Guest", "BM_Mat4Determinant_Host"},
    {"SinFast", "math", "BM_SinFast_Guest", "BM_SinFast_Host"},
    {"CosSinFast", "math", "BM_CosSinFast_Guest", "BM_CosSinFast_Host"},
    {"SqrtFast", "math", "BM_SqrtFast_Guest", "BM_SqrtFast_Host"},
    {"EngMatrixMultiply", "engine matrix", "BM_MultiplyGuest", "BM_MultiplyHost"},
    {"EngTransformPoints (1000)", "engine vector", "BM_TransformPointsGuest", "BM_TransformPointsHost"},
    {"EngImageCopy to 565", "engine image", "BM_ImageTo565Guest", "BM_ImageTo565Host"},
    {"EngTransformPerspective (stage)", "engine stages", "BM_TransformGuest", "BM_TransformHost"},
    {"lighting node", "engine render", "BM_LightingNode_Guest", "BM_LightingNode_Plain"},
    {"bone palette", "engine group", "BM_PaletteGuest", "BM_PaletteHost"},
    {"instanced morph", "engine world", "BM_MeshSetMorph_Guest", "BM_MeshSetMorph_Plain"},
    {"instance refill", "engine world", "BM_InstanceRefill_Guest", "BM_InstanceRefill_Plain"},
    {"world placement (model sync)", "engine world", "BM_ModelSync_Guest", "BM_ModelSync_Host"},
    {"skeleton update (24 nodes)", "engine skeleton", "BM_SkeletonUpdate24_Guest", "BM_SkeletonUpdate24_Host"},
    {"skeleton add time (24 nodes)", "engine skeleton", "BM_SkeletonAddTime24_Guest", "BM_SkeletonAddTime24_Host"},
    {"quantiser add", "engine driver", "BM_QuantizerAddGuest", "BM_QuantizerAddHost"},
    {"EngQuatRotate", "engine quaternion", "BM_QuatRotateMode2_Guest", "BM_QuatRotateMode2_Host"},
    {"EngQuatRotateVectors (1000)", "engine quaternion", "BM_QuatRotateVectors1000_Guest",
     "BM_QuatRotateVectors1000_Host"},
    {"BuildPlayerDistanceTable", "match", "BM_PlayerDistances_Guest", "BM_PlayerDistances_Host"},
    {"PredictBallInterception (200 steps)", "match", "BM_PredictBallInterception_Guest", "BM_PredictBallInterception_Host"},
    {"RateLaneSafety (11 opponents)", "match decisions", "BM_RateLaneSafety_Guest", "BM_RateLaneSafety_Host"},
    {"ProposeDirectionalRuns (48 runs)", "match decisions", "BM_DirectionalRuns_Guest", "BM_DirectionalRuns_Host"},
    {"ClothSimulate (16 x 16, 4 iterations)", "match cloth", "BM_ClothSimulate_Guest", "BM_ClothSimulate_Host"},
    {"Mat4Mul", "matrix library", "BM_Guest/Mat4Mul_Direct", "BM_Host/Mat4Mul_Direct"},
    {"Mat4MulAffine", "matrix library", "BM_Guest/Mat4MulAffine_Direct", "BM_Host/Mat4MulAffine_Direct"},
    {"Mat4Mul3x3", "matrix library", "BM_Guest/Mat4Mul3x3_Direct", "BM_Host/Mat4Mul3x3_Direct"},
    {"MatMulVec", "matrix library", "BM_Guest/MatMulVec_Apart", "BM_Host/MatMulVec_Apart"},
    {"Mat4TransformPoint", "matrix library", "BM_Guest/Mat4TransformPoint_Apart", "BM_Host/Mat4TransformPoint_Apart"},
    {"SphereTouchesCapsule", "geometric tests", "BM_SphereTouchesCapsule_Guest", "BM_SphereTouchesCapsule_Host"},
    {"PointInTriangle", "geometric tests", "BM_PointInTriangle_Guest", "BM_PointInTriangle_Host"},
    {"PlaneProjectPoint", "geometric tests", "BM_PlaneProjectPoint_Guest", "BM_PlaneProjectPoint_Host"},
    {"SphereTouchesSphere", "geometric tests", "BM_SphereTouchesSphere_Guest", "BM_SphereTouchesSphere_Host"},
    {"CapsulesTouch (crossing)", "geometric tests", "BM_CapsulesTouch_Guest<kCrossing>", "BM_CapsulesTouch_Host<kCrossing>"},
    {"AnimEvalTrack (22 x 26 tracks)", "animation tracks", "BM_AnimEvalTrackForward_Guest", "BM_AnimEvalTrackForward_Host"},
    {"AnimQuatSlerp (1000)", "animation", "BM_AnimQuatSlerp_Guest", "BM_AnimQuatSlerp_Host"},
    {"SkeletonComputeMatrices (26)", "animation", "BM_SkeletonComputeMatrices_Guest", "BM_SkeletonComputeMatrices_Host"},
    {"effect program tick (1000)", "effects", "BM_EffectProgramTick_Guest", "BM_EffectProgramTick_Plain"},
    {"screen sprite pass (64 items)", "screens", "BM_ScreenSpritePass_Guest", "BM_ScreenSpritePass_Plain"},
    {"scene list passes (512)", "match scene", "BM_SceneListPasses_Guest", "BM_SceneListPasses_Host"},
    {"firework kit tick (1000 x 14)", "effects", "BM_FxKitSparkTick_Guest", "BM_FxKitSparkTick_Plain"},
    {"trail cascade tick (1000 x 19)", "effects", "BM_FxRingCascadeTick_Guest", "BM_FxRingCascadeTick_Plain"},
    {"body frame step (22 players)", "match logic", "BM_BodyStep_Guest", "BM_BodyStep_Host"},
    {"PushPlayerOutOfCircle (22 players)", "match take steps", "BM_PushOutOfCircle_Guest", "BM_PushOutOfCircle_Host"},
    {"NearestOpponent, NearestTeamMate (22)", "match players", "BM_NearestPlayers_Guest", "BM_NearestPlayers_Host"},
    {"IsSidePlayerWithoutBall (2 x 22)", "match state", "BM_SidePlayersWithoutBall_Guest", "BM_SidePlayersWithoutBall_Host"},
};

// The pairs that the first measure of these ratios had, the head of the list: their mean is
// printed apart, so that figures stay comparable as pairs are added.
constexpr size_t kFirstMeasuredPairs = 21;

struct Summary {
    double log_sum = 0, largest = 0;
    int counted = 0;
    void add(double ratio) {
        log_sum += std::log(ratio);
        largest = std::max(largest, ratio);
        ++counted;
    }
    void print(const char* what) const {
        if (counted > 0)
            std::printf("%d %s: geometric mean %.2fx, largest %.2fx\n", counted, what, std::exp(log_sum / counted),
                        largest);
    }
};

// The fastest real time per iteration of every run, by benchmark name, over all rounds. Prints
// nothing itself: the table at the end is the output.
class FastestReporter : public benchmark::BenchmarkReporter {
public:
    std::map<std::string, double> fastest_ns;
    std::map<std::string, std::string> errors;

    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            if (r.error_occurred) {
                errors[name] = r.error_message;
                continue;
            }
            const double ns = r.GetAdjustedRealTime() * multiplier(r.time_unit);
            auto it = fastest_ns.find(name);
            if (it == fastest_ns.end() || ns < it->second) fastest_ns[name] = ns;
        }
    }

private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            default: return 1.0;
        }
    }
};

// The value of --name=value, taken out of the arguments before the library reads them (the
// last one given wins), or an empty string.
std::string take_option(std::vector<char*>& args, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    std::string value;
    for (auto it = args.begin() + 1; it != args.end();) {
        if (std::strncmp(*it, prefix.c_str(), prefix.size()) == 0) {
            value = *it + prefix.size();
            it = args.erase(it);
        } else {
            ++it;
        }
    }
    return value;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    const std::string rounds_text = take_option(args, "rounds");
    const int rounds = rounds_text.empty() ? 12 : std::max(1, std::atoi(rounds_text.c_str()));
    const std::string filter = take_option(args, "benchmark_filter");
    // Defaults first, so that arguments given after them win.
    std::string min_time = "--benchmark_min_time=0.05";
    args.insert(args.begin() + 1, min_time.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    FastestReporter reporter;
    for (const Pair& p : kPairs) {
        std::string sides;
        for (const char* side : {p.translated, p.plain})
            if (filter.empty() || std::regex_search(side, std::regex(filter))) sides += (sides.empty() ? "" : "|") + std::string(side);
        if (sides.empty()) continue;
        std::fprintf(stderr, "%s\n", p.routine);
        for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter, "^(" + sides + ")$");
    }
    std::printf("\n%-40s %-18s %14s %14s %8s\n", "routine", "family", "translated ns", "plain ns", "ratio");
    Summary all, first;
    for (size_t i = 0; i < std::size(kPairs); ++i) {
        const Pair& p = kPairs[i];
        const auto t = reporter.fastest_ns.find(p.translated), h = reporter.fastest_ns.find(p.plain);
        if (t == reporter.fastest_ns.end() || h == reporter.fastest_ns.end()) {
            const auto e = reporter.errors.find(p.translated);
            std::printf("%-40s %-18s %s\n", p.routine, p.family,
                        e != reporter.errors.end() ? e->second.c_str() : "not run");
            continue;
        }
        const double ratio = t->second / h->second;
        std::printf("%-40s %-18s %14.1f %14.1f %7.2fx\n", p.routine, p.family, t->second, h->second, ratio);
        all.add(ratio);
        if (i < kFirstMeasuredPairs) first.add(ratio);
    }
    std::printf("\n");
    all.print("routines");
    first.print("routines of the first measured set");
    const int counted = all.counted;
    return counted == static_cast<int>(std::size(kPairs)) ? 0 : 1;
}
