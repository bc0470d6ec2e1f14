#include "engine/math3d/box_fit.h"

#include <cmath>
#include <cstddef>

CBoundingBox ComputeBoundingBox(std::span<const C3DVector> points) {
    CBoundingBox box = EmptyBoundingBox();
    for (const C3DVector& p : points) ExtendBoundingBox(box, p);
    return box;
}

COrientedBox ComputeAxisAlignedBox(std::span<const C3DVector> points) {
    if (points.empty()) return COrientedBox();
    const CBoundingBox b = ComputeBoundingBox(points);
    const C3DVector& lo = b.min;
    const C3DVector& hi = b.max;
    const C3DVector corner0(lo.x, lo.y, hi.z), corner1(hi.x, lo.y, hi.z), corner3(lo.x, hi.y, hi.z),
        corner4(lo.x, lo.y, lo.z);
    const float extent[3] = {Length(corner1 - corner0) * 0.5f, Length(corner3 - corner0) * 0.5f,
                             Length(corner0 - corner4) * 0.5f};
    const C3DVector directions[3] = {corner1 - corner0, corner3 - corner0, corner0 - corner4};
    const C3DVector fallback[3] = {C3DVector(1, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1)};
    C3DVector axis[3];
    for (int i = 0; i < 3; ++i) axis[i] = extent[i] <= 1e-8f ? fallback[i] : directions[i].GetNormalized();
    return COrientedBox((lo + hi) * 0.5f, axis[0], axis[1], axis[2], extent[0], extent[1], extent[2]);
}

CEigenSystem JacobiEigen(const float matrix[9]) {
    float a[3][3];
    float v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float d[3], b[3], z[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) a[i][j] = matrix[3 * i + j];
        d[i] = b[i] = a[i][i];
    }
    auto rotate = [](float& x, float& y, float s, float tau) {
        const float g = x, h = y;
        x = g - s * (h + g * tau);
        y = h + s * (g - h * tau);
    };
    for (int sweep = 1; sweep <= 50; ++sweep) {
        const float sum = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
        if (sum == 0.0f) break;
        const float threshold = sweep < 4 ? 0.022222223f * sum : 0.0f;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const float g = 100.0f * std::fabs(a[p][q]);
                const double dp = std::fabs(d[p]), dq = std::fabs(d[q]);
                if (sweep > 4 && dp + g == dp && dq + g == dq) {
                    a[p][q] = 0.0f;
                } else if (std::fabs(a[p][q]) > threshold) {
                    float h = d[q] - d[p];
                    float t;
                    const double ah = std::fabs(h);
                    if (ah + g == ah) {
                        t = a[p][q] / h;
                    } else {
                        const float theta = 0.5f * h / a[p][q];
                        t = 1.0f / (std::fabs(theta) + std::sqrt(1.0f + theta * theta));
                        if (theta < 0.0f) t = -t;
                    }
                    const float c = 1.0f / std::sqrt(1.0f + t * t);
                    const float s = t * c;
                    const float tau = s / (1.0f + c);
                    h = t * a[p][q];
                    z[p] -= h;
                    z[q] += h;
                    d[p] -= h;
                    d[q] += h;
                    a[p][q] = 0.0f;
                    for (int j = 0; j < p; ++j) rotate(a[j][p], a[j][q], s, tau);
                    for (int j = p + 1; j < q; ++j) rotate(a[p][j], a[j][q], s, tau);
                    for (int j = q + 1; j < 3; ++j) rotate(a[p][j], a[q][j], s, tau);
                    for (int j = 0; j < 3; ++j) rotate(v[j][p], v[j][q], s, tau);
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            b[i] += z[i];
            d[i] = b[i];
            z[i] = 0.0f;
        }
    }
    CEigenSystem out;
    for (int k = 0; k < 3; ++k) {
        out.values[k] = d[k];
        out.vectors[k] = C3DVector(v[0][k], v[1][k], v[2][k]);
    }
    return out;
}

namespace {

struct Tetrahedron {
    int32_t v[4];
    double centre[3];
    double radiusSq;
};

struct Face {
    int32_t v[3];
};

constexpr size_t kMaxBoundaryFaces = 451;

// The circumsphere of the tetrahedron (f0, f1, f2, p): (fk - p) . c =
// (fk - p) . (fk + p) / 2, solved by Cramer's rule.
void Circumsphere(const std::array<double, 3>* pts, Tetrahedron& t) {
    const double* p = pts[t.v[3]].data();
    double m[3][3], r[3];
    for (int k = 0; k < 3; ++k) {
        const double* f = pts[t.v[k]].data();
        r[k] = 0.0;
        for (int j = 0; j < 3; ++j) {
            m[k][j] = f[j] - p[j];
            r[k] += m[k][j] * (f[j] + p[j]) * 0.5;
        }
    }
    auto det3 = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    for (int col = 0; col < 3; ++col) {
        double mc[3][3];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) mc[k][j] = j == col ? r[k] : m[k][j];
        t.centre[col] = det3(mc) / det;
    }
    t.radiusSq = 0.0;
    for (int j = 0; j < 3; ++j) t.radiusSq += (t.centre[j] - p[j]) * (t.centre[j] - p[j]);
}

}  // namespace

std::vector<CSurfaceTriangle> ComputeSurfaceTriangles(std::span<const C3DVector> points) {
    const size_t n = points.size();
    std::vector<CSurfaceTriangle> result;
    if (n == 0) return result;

    std::vector<std::array<double, 3>> pts(n + 4);
    double lo[3] = {points[0].x, points[0].y, points[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (size_t i = 0; i < n; ++i) {
        pts[i][0] = points[i].x;
        pts[i][1] = points[i].y;
        pts[i][2] = points[i].z;
        for (int j = 0; j < 3; ++j) {
            if (pts[i][j] < lo[j]) lo[j] = pts[i][j];
            if (pts[i][j] > hi[j]) hi[j] = pts[i][j];
        }
    }
    double extent[3], dmax = 0.0;
    for (int j = 0; j < 3; ++j) {
        extent[j] = hi[j] - lo[j];
        if (extent[j] > dmax) dmax = extent[j];
    }
    // A fixed seed: the same points give the same jitter, hence the same result.
    uint32_t x = 367;
    for (size_t i = 0; i < n; ++i) {
        for (int j = 0; j < 3; ++j) {
            x = x * 214013u + 2531011u;
            const uint32_t r = (x >> 16) & 0x7FFF;
            pts[i][j] += (0.5 - static_cast<double>(r) / 32767.0) * dmax * 1e-5;
        }
    }
    const double enclosing[4][3] = {{80, -10, -10}, {-10, 80, -10}, {-10, -10, 80}, {-10, -10, -10}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j) pts[n + k][j] = lo[j] + extent[j] * enclosing[k][j];

    const size_t slotCount = 6 * n + 36;
    std::vector<Tetrahedron> slots(slotCount);
    for (Tetrahedron& t : slots) t.v[0] = -1;
    std::vector<size_t> freeSlots;
    freeSlots.reserve(slotCount);
    for (size_t s = slotCount; s-- > 0;) freeSlots.push_back(s);  // slot 0 on top

    const size_t first = freeSlots.back();
    freeSlots.pop_back();
    slots[first] = Tetrahedron{{static_cast<int32_t>(n), static_cast<int32_t>(n + 1), static_cast<int32_t>(n + 2),
                                static_cast<int32_t>(n + 3)},
                               {0.0, 0.0, 0.0},
                               3.4028234663852886e38};

    std::vector<Face> faces;
    faces.reserve(kMaxBoundaryFaces);
    for (size_t i = 0; i < n; ++i) {
        faces.clear();
        const double* p = pts[i].data();
        for (size_t s = 0; s < slotCount; ++s) {
            Tetrahedron& t = slots[s];
            if (t.v[0] < 0) continue;
            double distSq = 0.0;
            for (int j = 0; j < 3; ++j) distSq += (p[j] - t.centre[j]) * (p[j] - t.centre[j]);
            if (!(t.radiusSq - distSq >= 0.0)) continue;
            const Tetrahedron removed = t;
            t.v[0] = -1;
            freeSlots.push_back(s);
            for (int omit = 0; omit < 4; ++omit) {
                Face f;
                for (int k = 0, m = 0; k < 4; ++k)
                    if (k != omit) f.v[m++] = removed.v[k];
                bool found = false;
                for (size_t k = 0; k < faces.size(); ++k) {
                    if (faces[k].v[0] == f.v[0] && faces[k].v[1] == f.v[1] && faces[k].v[2] == f.v[2]) {
                        faces[k] = faces.back();
                        faces.pop_back();
                        found = true;
                        break;
                    }
                }
                if (found) continue;
                if (faces.size() == kMaxBoundaryFaces) return {};
                faces.push_back(f);
            }
        }
        for (const Face& f : faces) {
            if (freeSlots.empty()) return {};
            const size_t s = freeSlots.back();
            freeSlots.pop_back();
            Tetrahedron& t = slots[s];
            t.v[0] = f.v[0];
            t.v[1] = f.v[1];
            t.v[2] = f.v[2];
            t.v[3] = static_cast<int32_t>(i);
            Circumsphere(pts.data(), t);
        }
    }

    for (const Tetrahedron& t : slots) {
        if (t.v[0] < 0 || t.v[1] >= static_cast<int32_t>(n)) continue;
        result.push_back(CSurfaceTriangle{static_cast<uint32_t>(t.v[1]), static_cast<uint32_t>(t.v[2]),
                                          static_cast<uint32_t>(t.v[3])});
    }
    return result;
}

COrientedBox FitOrientedBox(std::span<const C3DVector> points) {
    const std::vector<CSurfaceTriangle> triangles = ComputeSurfaceTriangles(points);
    float total = 0.0f;
    C3DVector weighted;
    float k[3][3] = {};
    for (const CSurfaceTriangle& tri : triangles) {
        const C3DVector& p = points[tri[0]];
        const C3DVector& q = points[tri[1]];
        const C3DVector& r = points[tri[2]];
        const float area = Length(Cross(p - r, p - q)) * 0.5f;
        const C3DVector m = (p + q + r) * 0.33333334f;
        total += area;
        weighted = weighted + m * area;
        const float pm[3] = {m.x, m.y, m.z}, pp[3] = {p.x, p.y, p.z}, pq[3] = {q.x, q.y, q.z}, pr[3] = {r.x, r.y, r.z};
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l)
                k[j][l] += (area * 0.083333336f) * (9.0f * pm[j] * pm[l] + pp[j] * pp[l] + pq[j] * pq[l] + pr[j] * pr[l]);
    }
    // No surface (no triangle, or all of them flat): no principal axes.
    if (!(total > 0.0f)) return ComputeAxisAlignedBox(points);
    const C3DVector mean = weighted * (1.0f / total);
    const float mu[3] = {mean.x, mean.y, mean.z};
    float cov[9];
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 3; ++l) cov[3 * j + l] = k[j][l] - mu[j] * mu[l] * total;
    const CEigenSystem eigen = JacobiEigen(cov);

    C3DVector centre;
    float extent[3];
    C3DVector axis[3];
    for (int i = 0; i < 3; ++i) {
        axis[i] = eigen.vectors[i].GetNormalized();
        float lo = kFloatMax, hi = -kFloatMax;
        for (const C3DVector& p : points) {
            const float d = Dot(p, axis[i]);
            if (d < lo) lo = d;
            if (d > hi) hi = d;
        }
        centre = centre + axis[i] * ((lo + hi) * 0.5f);
        extent[i] = (hi - lo) * 0.5f;
    }
    return COrientedBox(centre, axis[0], axis[1], axis[2], extent[0], extent[1], extent[2]);
}

COrientedBox ComputeBestBox(std::span<const C3DVector> points) {
    const COrientedBox fitted = FitOrientedBox(points);
    const COrientedBox aligned = ComputeAxisAlignedBox(points);
    const float fittedVolume = fitted.extent[0] * fitted.extent[1] * fitted.extent[2];
    const float alignedVolume = aligned.extent[0] * aligned.extent[1] * aligned.extent[2];
    return alignedVolume >= fittedVolume ? fitted : aligned;
}
