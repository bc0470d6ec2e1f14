#pragma once

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"

// A 3x3 rotation for column vectors (v' = M v), stored row by row: element
// (r, c) at index 3r + c. Column c is the image of axis c. A CMatrix, which
// takes row vectors, receives it transposed.
class CMatrix3x3 {
public:
    CMatrix3x3();  // identity
    CMatrix3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    // The three vectors become the columns.
    CMatrix3x3(const C3DVector& a, const C3DVector& b, const C3DVector& c);

    float& operator()(int r, int c) { return m[3 * r + c]; }
    float operator()(int r, int c) const { return m[3 * r + c]; }
    C3DVector GetColumn(int c) const { return C3DVector(m[c], m[3 + c], m[6 + c]); }

    CMatrix3x3& SetAxisAngle(const C3DVector& axis, float angle);
    // Rz(az) Ry(ay) Rx(ax): about x first, then y, then z.
    CMatrix3x3& SetEuler(float ax, float ay, float az);
    CMatrix3x3& SetQuaternion(const CQuaternion& q);
    // Columns s, u, f with f along the direction (local z) and u = f x s.
    CMatrix3x3& SetLookAt(const C3DVector& direction, const C3DVector& up);

    C3DVector TransformVector(const C3DVector& v) const {
        return C3DVector(m[0] * v.x + m[1] * v.y + m[2] * v.z,  //
                         m[3] * v.x + m[4] * v.y + m[5] * v.z,  //
                         m[6] * v.x + m[7] * v.y + m[8] * v.z);
    }
    // (this)^T X and (this)^T v.
    CMatrix3x3 TransposeMultiply(const CMatrix3x3& x) const;
    C3DVector TransposeTransform(const C3DVector& v) const;
    // this X.
    CMatrix3x3 Multiply(const CMatrix3x3& x) const;

    float m[9];
};

// Spherical interpolation along the shorter arc; p at t = 0, q (or -q) at t = 1.
CQuaternion QuaternionSlerp(const CQuaternion& p, const CQuaternion& q, float t);
// The same with a whole number of extra half turns.
CQuaternion QuaternionSlerpSpins(const CQuaternion& p, const CQuaternion& q, float t, int spins);
CQuaternion QuaternionExp(const CQuaternion& v);
CQuaternion QuaternionLog(const CQuaternion& q);
