#pragma once

#include "engine/math3d/query_types.h"

// Minimum distances between lines, rays and segments (CSegmentParam: the
// function decides the kind) and between a segment and a triangle, with the
// parameters of the closest points. Each returns the square root of the
// absolute value of the minimised squared distance.

float DistancePointTriangle(const C3DVector& p, const CTriangleParam& triangle, float& s, float& t);
float DistanceLineLine(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
float DistanceLineRay(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
float DistanceLineSegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
float DistanceRayRay(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
float DistanceRaySegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
// A segment of length 0 is measured as its point.
float DistanceSegmentSegment(const CSegmentParam& a, const CSegmentParam& b, float& s, float& t);
float DistanceSegmentTriangle(const CSegmentParam& segment, const CTriangleParam& triangle, float& r, float& s,
                              float& t);
