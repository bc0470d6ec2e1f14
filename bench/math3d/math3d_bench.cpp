// Per-vertex and per-frame maths: quaternion rotation of vectors, matrix
// products and frustum classification. Each benchmark also reports the heap
// allocations it made per iteration, which must stay at zero.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/math3d/box.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/distance.h"
#include "engine/math3d/intersect.h"
#include "engine/math3d/matrix.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replacement pair below is consistent (malloc and free); GCC cannot see
// that across the replaced operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs the loop and reports allocations per iteration.
template <typename Body>
void Measure(benchmark::State& state, Body body) {
    const long before = g_allocations.load();
    for (auto _ : state) body();
    const long made = g_allocations.load() - before;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}

std::vector<C3DVector> MakePoints(int n) {
    std::vector<C3DVector> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.emplace_back(static_cast<float>(i % 37) - 18.0f, static_cast<float>(i % 23) - 11.0f,
                            static_cast<float>(i % 101) + 0.5f);
    return points;
}

void BM_RotateVector(benchmark::State& state) {
    const std::vector<C3DVector> points = MakePoints(1024);
    const CQuaternion q(C3DVector(1, 2, 3), 0.8f);
    Measure(state, [&] {
        for (const C3DVector& p : points) benchmark::DoNotOptimize(RotateVector(q, p));
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_RotateVector);

void BM_MatrixMultiply(benchmark::State& state) {
    CMatrix3x3 r;
    r.SetAxisAngle(C3DVector(0, 1, 1), 0.3f);
    const CMatrix a(r, C3DVector(1, 2, 3), 1.5f);
    CMatrix b = CCamera().GetProjectionMatrix();
    Measure(state, [&] {
        b = a.Multiply(b);
        benchmark::DoNotOptimize(b);
        benchmark::ClobberMemory();
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInvert(benchmark::State& state) {
    CMatrix3x3 r;
    r.SetAxisAngle(C3DVector(0, 1, 1), 0.3f);
    const CMatrix a(r, C3DVector(1, 2, 3), 1.5f);
    Measure(state, [&] { benchmark::DoNotOptimize(a.Invert()); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixInvert);

CCamera MakeCamera() {
    CCamera cam;
    cam.SetCenter(320, 240);
    cam.SetViewport(CRectangle::FromLTRB(0, 0, 639, 479));
    cam.SetFar(100.0f);
    return cam;
}

void BM_ClassifyPoint(benchmark::State& state) {
    const CCamera cam = MakeCamera();
    const std::vector<C3DVector> points = MakePoints(1024);
    Measure(state, [&] {
        for (const C3DVector& p : points) benchmark::DoNotOptimize(cam.ClassifyPoint(p));
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ClassifyPoint);

void BM_ClassifySphere(benchmark::State& state) {
    const CCamera cam = MakeCamera();
    const std::vector<C3DVector> points = MakePoints(1024);
    Measure(state, [&] {
        for (const C3DVector& p : points) benchmark::DoNotOptimize(cam.ClassifySphere(p, 2.0f));
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ClassifySphere);

void BM_ClassifyBox(benchmark::State& state) {
    const CCamera cam = MakeCamera();
    const std::vector<C3DVector> points = MakePoints(1024);
    const COrientedBox box(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 2, 0.5f);
    CRelativeTransform t;
    t.rotation.SetAxisAngle(C3DVector(1, 1, 0), 0.4f);
    Measure(state, [&] {
        for (const C3DVector& p : points) {
            t.translation = p;
            benchmark::DoNotOptimize(cam.ClassifyBox(t, box));
        }
    });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_ClassifyBox);

void BM_ClassifyBoxInFrame(benchmark::State& state) {
    CCamera cam = MakeCamera();
    CFrame object(CFrame::s_pRootFrame, C3DVector(0, 0, 20), CQuaternion(C3DVector(0, 1, 0), 0.3f), 1.0f);
    const COrientedBox box(C3DVector(), C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), 1, 2, 0.5f);
    Measure(state, [&] { benchmark::DoNotOptimize(cam.ClassifyBoxInFrame(&object, box)); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyBoxInFrame);

// Picking and collision loops: segments against triangles and boxes.
void BM_RayTriangle(benchmark::State& state) {
    const std::vector<C3DVector> points = MakePoints(1024);
    const C3DVector v0(-5, -5, 20), v1(5, -5, 20), v2(0, 6, 25);
    int64_t hits = 0;
    Measure(state, [&] {
        for (const C3DVector& p : points) {
            const CFlagHit h = IntersectRayTriangle(C3DVector(0, 0, 0), p * 3.0f, v0, v1, v2, 3);
            hits += h.flags != 0;
        }
    });
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_RayTriangle);

void BM_SegmentOrientedBox(benchmark::State& state) {
    const std::vector<C3DVector> points = MakePoints(1024);
    const float r = 0.70710677f;
    const COrientedBox box(C3DVector(0, 0, 30), C3DVector(r, r, 0), C3DVector(-r, r, 0), C3DVector(0, 0, 1), 4, 2, 3);
    int64_t hits = 0;
    Measure(state, [&] {
        for (const C3DVector& p : points) hits += TestSegmentBox(C3DVector(0, 0, 0), p * 3.0f, box);
    });
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_SegmentOrientedBox);

void BM_SegmentAABB(benchmark::State& state) {
    const std::vector<C3DVector> points = MakePoints(1024);
    const CBoundingBox box{C3DVector(-4, -2, 27), C3DVector(4, 2, 33)};
    int64_t hits = 0;
    Measure(state, [&] {
        for (const C3DVector& p : points) hits += TestSegmentAABB(C3DVector(0, 0, 0), p * 3.0f, box);
    });
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_SegmentAABB);

void BM_SegmentTriangleDistance(benchmark::State& state) {
    const std::vector<C3DVector> points = MakePoints(1024);
    const CTriangleParam tri = CTriangleParam::FromVertices(C3DVector(-5, -5, 20), C3DVector(5, -5, 20),
                                                            C3DVector(0, 6, 25));
    float sum = 0.0f;
    Measure(state, [&] {
        for (const C3DVector& p : points) {
            float r = 0, s = 0, t = 0;
            sum += DistanceSegmentTriangle(CSegmentParam{C3DVector(0, 0, 0), p}, tri, r, s, t);
        }
    });
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_SegmentTriangleDistance);

}  // namespace
