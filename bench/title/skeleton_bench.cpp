// EngSkeletonUpdateMatrices on a 24-node skeleton of the standard scheme (a body: pelvis, spine,
// head, arms, legs and a prop), which runs for every animated object every frame, against plain
// C++ doing the same key-to-matrix conversions and matrix products on host floats. Under single
// precision both give the same bits, which the guest benchmark checks before timing.
//
// EngSkeletonAddTime on a 24-node skeleton playing a two-frame animation whose rotations are far
// apart, so every step interpolates every node along the arc, against plain C++ doing the same
// slerp with the engine's single-precision arc cosine and sine (plain C++ on both sides), checked
// bit for bit over one step before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bench/bench_main.h"
#include "bench/title/bench_window.h"
#include "host/core/translated.h"
#include "title/engine/keyframe/std_keyframe_math.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/skeleton/eng_skeleton.h"

GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngMatrixProductDefault, 0x1A3D25)

namespace guest {
uint32_t EngSkeletonSetAnimation(Routine& rt, GuestVa skeleton, GuestVa animation);
uint32_t EngSkeletonAddTime(Routine& rt, GuestVa skeleton, float delta);
}  // namespace guest

namespace {
constexpr GuestVa kStackTop = 0x00300000, kSkeleton = 0x00400000, kNodeArray = 0x00410000, kMatrixArray = 0x00420000;
constexpr GuestVa kGlobals = 0x3F3120, kMatrixOffset = 0x3BD778;
constexpr uint32_t kMatrixPart = 0x200;
constexpr int kNodes = 24, kKeySize = 36;
// Depth-first: root, pelvis, spine 1 and 2, neck, head, left and right arm (clavicle, upper arm,
// forearm, hand), left and right leg (thigh, calf, foot, toe), ball and prop.
constexpr int kParent[kNodes] = {-1, 0, 1, 2, 3, 4, 3, 6, 7, 8, 3, 10, 11, 12, 1, 14, 15, 16, 1, 18, 19, 20, 0, 22};

struct Key {
    float q[4], pos[3];
};
Key key_of(int i) {
    const float x = 0.05f * i - 0.5f, y = 0.3f, z = -0.02f * i, w = 0.8f;
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    return {{x / len, y / len, z / len, w / len}, {0.1f * i, 1.0f, -0.25f * i}};
}
// PUSH when a later sibling follows, POP when the node has no children.
uint32_t flags_of(int i) {
    uint32_t f = eng_skeleton::kPop;
    for (int j = i + 1; j < kNodes; ++j) {
        if (kParent[j] == i) f &= ~eng_skeleton::kPop;
        if (kParent[j] == kParent[i]) f |= eng_skeleton::kPush;
    }
    return f;
}

// A skeleton header of kNodes standard key frames and no animation.
void put_header(GuestVa s, GuestVa node_array) {
    using namespace eng_skeleton;
    std::memset(guest_memory_base + s, 0, kHeaderSize);
    store32(s + kParentSkeleton, s);
    store32(s + kNodeCount, kNodes);
    store32(s + kNodeInfo, node_array);
    store32(s + kKeyStride, kKeySize);
    store32(s + kKeyFrameSize, kKeySize);
}

void set_up_guest() {
    static const bool done = [] {
        bench_guest_window();
        store32(kMatrixOffset, kMatrixPart);
        store32(kGlobals + kMatrixPart + 4, 0x20000);
        store32(kGlobals + kMatrixPart + 8, gva::EngMatrixProductDefault);
        using namespace eng_skeleton;
        put_header(kSkeleton, kNodeArray);
        store32(kSkeleton + kMatrices, kMatrixArray);
        store32(kSkeleton + kKeyToMatrix, gva::EngStdKeyFrameToMatrix);
        for (int i = 0; i < kNodes; ++i) {
            store32(kNodeArray + 16 * i + kNodeFlags, flags_of(i));
            const Key k = key_of(i);
            for (int c = 0; c < 4; ++c) guest_store<float>(kSkeleton + kCurrentKeys + kKeySize * i + 8 + 4 * c, k.q[c]);
            for (int c = 0; c < 3; ++c) guest_store<float>(kSkeleton + kCurrentKeys + kKeySize * i + 24 + 4 * c, k.pos[c]);
        }
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
    cpu.x87_control = 0x007F;  // single precision: every product and sum rounded
}

void title_call(GuestVa fn, uint32_t arg) {
    push32(arg);
    push32(0x00DEAD00);
    dispatch_lookup(fn)();
    pop_args(4);
}

// ---------------------------------------------------------------------------------------
struct Matrix {
    float m[16];
};
void host_key_to_matrix(Matrix& out, const Key& k) {
    const float x = k.q[0], y = k.q[1], z = k.q[2], w = k.q[3];
    const float xx = x * x, yy = y * y, zz = z * z, yz = y * z, xz = x * z, xy = x * y, xw = x * w, yw = y * w,
                zw = z * w;
    auto twice = [](float s) { return s + s; };
    out.m[0] = 1.0f - twice(yy + zz), out.m[1] = twice(xy + zw), out.m[2] = twice(xz - yw);
    out.m[4] = twice(xy - zw), out.m[5] = 1.0f - twice(xx + zz), out.m[6] = twice(yz + xw);
    out.m[8] = twice(xz + yw), out.m[9] = twice(yz - xw), out.m[10] = 1.0f - twice(xx + yy);
    out.m[12] = k.pos[0], out.m[13] = k.pos[1], out.m[14] = k.pos[2];
}
void host_multiply(Matrix& out, const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const float v = (a.m[4 * i] * b.m[j] + a.m[4 * i + 1] * b.m[4 + j]) + a.m[4 * i + 2] * b.m[8 + j];
            out.m[4 * i + j] = i == 3 ? v + b.m[12 + j] : v;
        }
}
// The same walk with the root as the identity (node 0's world matrix is its local matrix).
HOST_PARTNER void host_update(Matrix* world, const Key* keys, const uint32_t* flags) {
    Matrix stack[32], parent{}, local{};
    int top = 0;
    bool parent_is_identity = true;
    for (int i = 0; i < kNodes; ++i) {
        if (flags[i] & eng_skeleton::kPush) stack[top++] = parent;
        host_key_to_matrix(local, keys[i]);
        if (parent_is_identity)
            world[i] = local;
        else
            host_multiply(world[i], local, parent);
        parent_is_identity = false;
        if (flags[i] & eng_skeleton::kPop) {
            if (top == 0) {
                parent_is_identity = true;
            } else {
                parent = stack[--top];
            }
        } else {
            parent = world[i];
        }
    }
}

void BM_SkeletonUpdate24_Guest(benchmark::State& state) {
    set_up_guest();
    Key keys[kNodes];
    uint32_t flags[kNodes];
    for (int i = 0; i < kNodes; ++i) keys[i] = key_of(i), flags[i] = flags_of(i);
    Matrix host[kNodes];
    host_update(host, keys, flags);
    title_call(gva::EngSkeletonUpdateMatrices, kSkeleton);
    for (int i = 0; i < kNodes; ++i)
        for (int c : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
            if (f32_bits(host[i].m[c]) == load32(kMatrixArray + 64 * i + 4 * c)) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "node %d cell %d: guest 0x%08X, host 0x%08X", i, c,
                          load32(kMatrixArray + 64 * i + 4 * c), f32_bits(host[i].m[c]));
            state.SkipWithError(msg);
            return;
        }
    for (auto _ : state) title_call(gva::EngSkeletonUpdateMatrices, kSkeleton);
    benchmark::DoNotOptimize(load32(kMatrixArray));
    state.SetItemsProcessed(state.iterations() * kNodes);
}
void BM_SkeletonUpdate24_Host(benchmark::State& state) {
    Key keys[kNodes];
    uint32_t flags[kNodes];
    for (int i = 0; i < kNodes; ++i) keys[i] = key_of(i), flags[i] = flags_of(i);
    static Matrix world[kNodes];
    for (auto _ : state) {
        benchmark::DoNotOptimize(keys);
        host_update(world, keys, flags);
        benchmark::DoNotOptimize(world);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// ---------------------------------------------------------------------------------------
constexpr GuestVa kPlayer = 0x00430000, kPlayerNodes = 0x00438000, kScheme = 0x00439000, kAnimation = 0x00439100,
                  kFrames = 0x0043A000;
constexpr float kStep = 1.0f / 1024;

// Node i turns from its start rotation by 40 + 2i degrees about an axis of its own.
void frames_of(int i, Key& first, Key& second) {
    first = key_of(i);
    const float half = float((40 + 2 * i) * M_PI / 360), s = std::sin(half), c = std::cos(half);
    const float ax = 0.6f, ay = 0.0f, az = 0.8f;
    const float* q = first.q;
    // second = r ⊗ first with r = (axis sin, cos)
    second.q[3] = c * q[3] - (ax * s * q[0] + ay * s * q[1] + az * s * q[2]);
    second.q[0] = c * q[0] + q[3] * ax * s + (ay * s * q[2] - az * s * q[1]);
    second.q[1] = c * q[1] + q[3] * ay * s + (az * s * q[0] - ax * s * q[2]);
    second.q[2] = c * q[2] + q[3] * az * s + (ax * s * q[1] - ay * s * q[0]);
    for (int k = 0; k < 3; ++k) second.pos[k] = first.pos[k] + 1.0f;
}

void set_up_player() {
    static const bool done = [] {
        set_up_guest();
        using namespace eng_skeleton;
        store32(kScheme + kSchemeTypeId, 1);
        store32(kScheme + kSchemeKeyFrameSize, kKeySize);
        store32(kScheme + 8, gva::EngStdKeyFrameToMatrix);
        store32(kScheme + 12, gva::EngStdKeyFrameBlend);
        store32(kScheme + 16, gva::EngStdKeyFrameInterpolate);
        store32(kScheme + 20, gva::EngStdKeyFrameAdd);
        for (int i = 0; i < kNodes; ++i) {
            Key first, second;
            frames_of(i, first, second);
            const GuestVa f0 = kFrames + kKeySize * i, f1 = kFrames + kKeySize * (kNodes + i);
            store32(f0, 0);
            store32(f1, f0);
            guest_store<float>(f0 + 4, 0.0f);
            guest_store<float>(f1 + 4, 1.0f);
            for (int c = 0; c < 4; ++c) guest_store<float>(f0 + 8 + 4 * c, first.q[c]), guest_store<float>(f1 + 8 + 4 * c, second.q[c]);
            for (int c = 0; c < 3; ++c) guest_store<float>(f0 + 24 + 4 * c, first.pos[c]), guest_store<float>(f1 + 24 + 4 * c, second.pos[c]);
        }
        store32(kAnimation + kAnimScheme, kScheme);
        store32(kAnimation + kAnimKeyFrameCount, 2 * kNodes);
        guest_store<float>(kAnimation + kAnimDuration, 1.0f);
        store32(kAnimation + kAnimKeyFrames, kFrames);
        put_header(kPlayer, kPlayerNodes);
        guest_store<float>(kPlayer + kTimeCallbackTime, -1.0f);
        guest::HostRoutine rt;
        guest::EngSkeletonSetAnimation(rt, kPlayer, kAnimation);
        return true;
    }();
    (void)done;
    cpu.esp = kStackTop;
    cpu.x87_top = 0;
}

// The same step on host floats: the key pair's blend per node at the time, with the engine's own
// single-precision arc cosine and sine, which both sides then share.
HOST_PARTNER void host_add_time(const Key* first, const Key* second, Key* current, float now) {
    const float k = eng_keyframe::std_math_constants()->k;
    for (int i = 0; i < kNodes; ++i) {
        const Key &a = first[i], &b = second[i];
        float dot = a.q[0] * b.q[0] + a.q[1] * b.q[1] + a.q[2] * b.q[2] + a.q[3] * b.q[3];
        float sign = 1.0f;
        if (dot < 0.0f) dot = -dot, sign = -1.0f;
        float w1 = 1.0f - now, w2 = now;
        if (!(dot >= k)) {
            const float theta = eng_keyframe::std_arc_cos(dot), r = 1.0f / eng_keyframe::std_sine(theta);
            w1 = eng_keyframe::std_sine(w1 * theta) * r;
            w2 = eng_keyframe::std_sine(now * theta) * r;
        }
        for (int c = 0; c < 4; ++c) current[i].q[c] = w1 * a.q[c] + w2 * (sign * b.q[c]);
        for (int c = 0; c < 3; ++c) current[i].pos[c] = a.pos[c] + (b.pos[c] - a.pos[c]) * now;
    }
}

void BM_SkeletonAddTime24_Guest(benchmark::State& state) {
    set_up_player();
    guest::HostRoutine rt;
    {
        // One step from the animation's start on both sides, every node's key compared.
        Key first[kNodes], second[kNodes], host[kNodes];
        for (int i = 0; i < kNodes; ++i) frames_of(i, first[i], second[i]);
        host_add_time(first, second, host, kStep);
        guest::EngSkeletonSetAnimation(rt, kPlayer, kAnimation);
        guest::EngSkeletonAddTime(rt, kPlayer, kStep);
        for (int i = 0; i < kNodes; ++i) {
            const GuestVa key = kPlayer + eng_skeleton::kCurrentKeys + kKeySize * i;
            if (!bench_same_words(state, "rotation component", key + 8, host[i].q, 4) ||
                !bench_same_words(state, "position component", key + 24, host[i].pos, 3))
                return;
        }
    }
    for (auto _ : state) guest::EngSkeletonAddTime(rt, kPlayer, kStep);
    benchmark::DoNotOptimize(load32(kPlayer + eng_skeleton::kCurrentKeys + 8));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_SkeletonAddTime24_Host(benchmark::State& state) {
    Key first[kNodes], second[kNodes], current[kNodes];
    for (int i = 0; i < kNodes; ++i) frames_of(i, first[i], second[i]);
    float now = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(first);
        now += kStep;
        if (now > 1.0f) now -= 1.0f;
        host_add_time(first, second, current, now);
        benchmark::DoNotOptimize(current);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
}  // namespace

BENCHMARK(BM_SkeletonUpdate24_Guest);
BENCHMARK(BM_SkeletonUpdate24_Host);
BENCHMARK(BM_SkeletonAddTime24_Guest);
BENCHMARK(BM_SkeletonAddTime24_Host);
BENCH_MAIN();
