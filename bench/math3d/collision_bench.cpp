// Bounding-box tree over a ground of about 20,000 faces: the build time, and
// segment queries per second through the tree against testing every face.
// BM_SegmentSpeedup times both in the same run and reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/math3d/aabb_tree.h"
#include "engine/math3d/intersect.h"
#include "engine/scene3d/records.h"

namespace {

// A rolling height field of 100 x 100 squares, two faces each.
CMeshRecord MakeTerrain() {
    constexpr int kSide = 100;
    CMeshRecord r;
    r.name = "Terrain";
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
            r.vertices.emplace_back(float(i), float(j), 2.0f * std::sin(i * 0.3f) * std::cos(j * 0.2f));
    auto at = [](int i, int j) { return static_cast<uint16_t>(j * (kSide + 1) + i); };
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            r.indices.insert(r.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
            r.indices.insert(r.indices.end(), {at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)});
        }
    }
    r.vertexCount = static_cast<uint32_t>(r.vertices.size());
    r.cornerCount = static_cast<uint32_t>(r.indices.size());
    r.faceCount = r.cornerCount / 3;
    return r;
}

struct Segment {
    C3DVector start, end;
};

// Gravity-like drops and short slanted rays, as characters and clicks use.
std::vector<Segment> MakeSegments(int n) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> where(0.0f, 100.0f);
    std::uniform_real_distribution<float> offset(-3.0f, 3.0f);
    std::vector<Segment> out;
    for (int i = 0; i < n; ++i) {
        const C3DVector s(where(random), where(random), 5.0f);
        out.push_back({s, s + C3DVector(offset(random), offset(random), -10.0f)});
    }
    return out;
}

C3DVector Corner(const CMeshRecord& r, uint32_t face, int k) { return r.vertices[r.indices[3 * face + k]]; }

// The nearest hit's face, or -1.
template <typename Faces>
int NearestFace(const CMeshRecord& r, const Segment& seg, const Faces& faces) {
    int best = -1;
    float bestDistance = 0.0f;
    for (uint32_t f : faces) {
        const CFlagHit hit = IntersectRayTriangle(seg.start, seg.end, Corner(r, f, 0), Corner(r, f, 1),
                                                  Corner(r, f, 2), 3);
        if (hit.flags == 0) continue;
        const float d = LengthSquared(hit.point - seg.start);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(f);
            bestDistance = d;
        }
    }
    return best;
}

struct AllFaces {
    uint32_t count;
    struct It {
        uint32_t i;
        uint32_t operator*() const { return i; }
        It& operator++() {
            ++i;
            return *this;
        }
        bool operator!=(const It& o) const { return i != o.i; }
    };
    It begin() const { return {0}; }
    It end() const { return {count}; }
};

const CMeshRecord& Terrain() {
    static const CMeshRecord terrain = MakeTerrain();
    return terrain;
}

void BM_TreeBuild(benchmark::State& state) {
    const CMeshRecord& r = Terrain();
    CAABBTree tree;
    for (auto _ : state) {
        BuildAABBTree(r, tree, 1);
        benchmark::DoNotOptimize(tree.root.get());
    }
    state.counters["faces"] = r.faceCount;
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

void BM_SegmentTree(benchmark::State& state) {
    const CMeshRecord& r = Terrain();
    CAABBTree tree;
    BuildAABBTree(r, tree, 1);
    const std::vector<Segment> segments = MakeSegments(1024);
    CAABBTreeQuery query;
    for (auto _ : state) {
        for (const Segment& s : segments) {
            query.QuerySegment(&tree, s.start, s.end, 0.0001f);
            benchmark::DoNotOptimize(NearestFace(r, s, query.Result()));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_SegmentTree);

void BM_SegmentBruteForce(benchmark::State& state) {
    const CMeshRecord& r = Terrain();
    const std::vector<Segment> segments = MakeSegments(64);
    for (auto _ : state) {
        for (const Segment& s : segments) benchmark::DoNotOptimize(NearestFace(r, s, AllFaces{r.faceCount}));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_SegmentBruteForce);

// Both queries over the same segments in one run: the ratio of their times,
// and the count of segments whose first hit differed (must be 0).
void BM_SegmentSpeedup(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const CMeshRecord& r = Terrain();
    CAABBTree tree;
    BuildAABBTree(r, tree, 1);
    const std::vector<Segment> segments = MakeSegments(256);
    CAABBTreeQuery query;
    double treeSeconds = 0.0;
    double bruteSeconds = 0.0;
    int mismatches = 0;
    for (auto _ : state) {
        std::vector<int> fromTree;
        const auto t0 = Clock::now();
        for (const Segment& s : segments) {
            query.QuerySegment(&tree, s.start, s.end, 0.0001f);
            fromTree.push_back(NearestFace(r, s, query.Result()));
        }
        const auto t1 = Clock::now();
        for (size_t i = 0; i < segments.size(); ++i)
            mismatches += NearestFace(r, segments[i], AllFaces{r.faceCount}) != fromTree[i];
        const auto t2 = Clock::now();
        treeSeconds += std::chrono::duration<double>(t1 - t0).count();
        bruteSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["speedup"] = bruteSeconds / treeSeconds;
    state.counters["mismatches"] = mismatches;
}
BENCHMARK(BM_SegmentSpeedup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
