#pragma once

#include "engine/base/vector.h"

class CMatrix3x3;

// A rotation as four floats: (x, y, z) the vector part, w the scalar part.
// Rotations are assumed to be of unit length; nothing here normalises.
// In a product a (x) b the rotation b acts first.
struct CQuaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    CQuaternion() = default;
    CQuaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    // The rotation by angle (radians) about axis; see SetAxisAngle.
    CQuaternion(const C3DVector& axis, float angle);

    bool operator==(const CQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const CQuaternion& o) const { return !(*this == o); }

    CQuaternion Conjugate() const { return CQuaternion(-x, -y, -z, w); }

    // this (x) q.
    CQuaternion Multiply(const CQuaternion& q) const {
        return CQuaternion(w * q.x + x * q.w + y * q.z - z * q.y,  //
                           w * q.y + y * q.w + z * q.x - x * q.z,  //
                           w * q.z + z * q.w + x * q.y - y * q.x,  //
                           w * q.w - x * q.x - y * q.y - z * q.z);
    }
    // this* (x) q: the rotation of q relative to this.
    CQuaternion MultiplyConjugate(const CQuaternion& q) const {
        return CQuaternion(w * q.x - x * q.w - y * q.z + z * q.y,  //
                           w * q.y - y * q.w - z * q.x + x * q.z,  //
                           w * q.z - z * q.w - x * q.y + y * q.x,  //
                           w * q.w + x * q.x + y * q.y + z * q.z);
    }

    // Builders; each returns this quaternion.
    CQuaternion& SetAxisAngle(const C3DVector& axis, float angle);
    CQuaternion& SetEuler(float ax, float ay, float az);
    CQuaternion& SetMatrix(const CMatrix3x3& m);
    CQuaternion& SetMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                           float m21, float m22);
    CQuaternion& SetAxes(const C3DVector& a, const C3DVector& b, const C3DVector& c);
    CQuaternion& SetLookAt(const C3DVector& direction, const C3DVector& up);
};

inline float Dot(const CQuaternion& a, const CQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// q (x) (v, 0) (x) q*: v turned by q. Computed as the two products that
// define it: t = q (x) (v, 0), then t (x) q*.
inline C3DVector RotateVector(const CQuaternion& q, const C3DVector& v) {
    const CQuaternion t = q.Multiply(CQuaternion(v.x, v.y, v.z, 0.0f));
    const CQuaternion r = t.Multiply(q.Conjugate());
    return C3DVector(r.x, r.y, r.z);
}

// q* (x) (v, 0) (x) q: v turned by the inverse of q.
inline C3DVector RotateVectorInverse(const CQuaternion& q, const C3DVector& v) {
    const CQuaternion t = q.MultiplyConjugate(CQuaternion(v.x, v.y, v.z, 0.0f));
    const CQuaternion r = t.Multiply(q);
    return C3DVector(r.x, r.y, r.z);
}
