#pragma once

#include <cstdint>

#include "engine/base/frame.h"
#include "engine/base/vector.h"
#include "engine/math3d/query_types.h"

class CCamera;

// Spheres against points, spheres, lines, edges and mesh faces, at rest and
// swept along a segment. Surfaces that only touch do not count as overlapping.

bool PointInSphere(const C3DVector& p, const C3DVector& centre, float radius);
bool SpheresOverlap(const C3DVector& c1, float r1, const C3DVector& c2, float r2);
// r1 + r2 - |C2 - C1|, a hit when positive.
CHitValue SphereSphereDepth(const C3DVector& c1, float r1, const C3DVector& c2, float r2);

// Where the line through P0 toward P1 enters the sphere; P0 and hit 0 when it
// misses, only touches, or P0 = P1.
CHit IntersectLineSphere(const C3DVector& p0, const C3DVector& p1, const C3DVector& centre, float radius);
// (exit, entry, 1), or (P0, P0, 0).
CHitPair IntersectLineSphereBoth(const C3DVector& p0, const C3DVector& p1, const C3DVector& centre, float radius);

// The centre position on the path P0-P1 at which a sphere of radius r meets
// the infinite line through A and B.
CHit SweepSphereEdgeLine(const C3DVector& p0, const C3DVector& p1, const C3DVector& a, const C3DVector& b, float r);
CHitPair SweepSphereEdgeLineBoth(const C3DVector& p0, const C3DVector& p1, const C3DVector& a, const C3DVector& b,
                                 float r);

// A sphere moving from P0 to P1 against one face: (centre at contact, contact
// point, 0 none / 4 edge / 8 face / 16 vertex).
CHitPair SweepSphereFace(const C3DVector& p0, const C3DVector& p1, float r, const CMeshFace& face);
// A sphere at rest against one face. flags: 1 front, 2 back, 4 edge, 8 face.
CFlagHit SphereFaceContact(const C3DVector& centre, float r, const CMeshFace& face, uint32_t flags,
                           float edgeTolerance);

// The cosine of the half-angle under which the camera sees a sphere given in
// an object's frame; hit 0 (and 0) when the camera is inside the sphere.
CHitValue SphereSilhouetteCosine(CCamera& camera, CFrame* object, const C3DVector& centre, float radius);
CHitValue PointSphereSilhouetteCosine(const C3DVector& eye, const C3DVector& centre, float radius);
