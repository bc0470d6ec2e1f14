#include "engine/math3d/rotation.h"

#include <cmath>
#include <numbers>

namespace {

// 2^-23: below this an axis or an angle counts as zero.
constexpr float kEpsilon = 1.1920929e-7f;

}  // namespace

CMatrix3x3::CMatrix3x3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

CMatrix3x3::CMatrix3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
    : m{m00, m01, m02, m10, m11, m12, m20, m21, m22} {}

CMatrix3x3::CMatrix3x3(const C3DVector& a, const C3DVector& b, const C3DVector& c)
    : m{a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z} {}

CMatrix3x3& CMatrix3x3::SetAxisAngle(const C3DVector& axis, float angle) {
    const C3DVector u = axis * (1.0f / Length(axis));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float k = 1.0f - c;
    const float x = u.x, y = u.y, z = u.z;
    *this = CMatrix3x3(k * x * x + c, k * x * y - s * z, k * x * z + s * y,  //
                       k * x * y + s * z, k * y * y + c, k * y * z - s * x,  //
                       k * x * z - s * y, k * y * z + s * x, k * z * z + c);
    return *this;
}

CMatrix3x3& CMatrix3x3::SetEuler(float ax, float ay, float az) {
    const float cx = std::cos(ax), sx = std::sin(ax);
    const float cy = std::cos(ay), sy = std::sin(ay);
    const float cz = std::cos(az), sz = std::sin(az);
    *this = CMatrix3x3(cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz,  //
                       cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz,  //
                       -sy, sx * cy, cx * cy);
    return *this;
}

CMatrix3x3& CMatrix3x3::SetQuaternion(const CQuaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    *this = CMatrix3x3(1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * w * z, 2 * x * z + 2 * w * y,  //
                       2 * x * y + 2 * w * z, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * w * x,  //
                       2 * x * z - 2 * w * y, 2 * y * z + 2 * w * x, 1 - 2 * x * x - 2 * y * y);
    return *this;
}

CMatrix3x3& CMatrix3x3::SetLookAt(const C3DVector& direction, const C3DVector& up) {
    const C3DVector f = direction * (1.0f / Length(direction));
    C3DVector s = Cross(f, up);
    if (LengthSquared(s) < 0.00001f) {
        // Looking along up: take the up vector with its components rotated.
        s = Cross(f, C3DVector(up.y, up.z, up.x));
    }
    s = s * (1.0f / Length(s));
    const C3DVector u = Cross(f, s);
    *this = CMatrix3x3(s, u, f);
    return *this;
}

C3DVector CMatrix3x3::TransposeTransform(const C3DVector& v) const {
    return C3DVector(m[0] * v.x + m[3] * v.y + m[6] * v.z,  //
                     m[1] * v.x + m[4] * v.y + m[7] * v.z,  //
                     m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

CMatrix3x3 CMatrix3x3::TransposeMultiply(const CMatrix3x3& x) const {
    CMatrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = (*this)(0, i) * x(0, j) + (*this)(1, i) * x(1, j) + (*this)(2, i) * x(2, j);
    return r;
}

CMatrix3x3 CMatrix3x3::Multiply(const CMatrix3x3& x) const {
    CMatrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = (*this)(i, 0) * x(0, j) + (*this)(i, 1) * x(1, j) + (*this)(i, 2) * x(2, j);
    return r;
}

// ---- quaternion builders -------------------------------------------------

CQuaternion::CQuaternion(const C3DVector& axis, float angle) { SetAxisAngle(axis, angle); }

CQuaternion& CQuaternion::SetAxisAngle(const C3DVector& axis, float angle) {
    const float length = Length(axis);
    if (length < kEpsilon) {
        *this = CQuaternion(0, 0, 0, 1);
        return *this;
    }
    const float h = angle / 2.0f;
    const float k = std::sin(h) / length;
    *this = CQuaternion(axis.x * k, axis.y * k, axis.z * k, std::cos(h));
    return *this;
}

CQuaternion& CQuaternion::SetEuler(float ax, float ay, float az) {
    const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
    const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
    const float cz = std::cos(az / 2), sz = std::sin(az / 2);
    *this = CQuaternion(sx * cy * cz - cx * sy * sz,  //
                        cx * sy * cz + sx * cy * sz,  //
                        cx * cy * sz - sx * sy * cz,  //
                        cx * cy * cz + sx * sy * sz);
    return *this;
}

CQuaternion& CQuaternion::SetMatrix(const CMatrix3x3& m) {
    const float* e = m.m;
    return SetMatrix(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

CQuaternion& CQuaternion::SetMatrix(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                                    float m21, float m22) {
    const float e[3][3] = {{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}};
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float r = std::sqrt(trace + 1.0f);
        const float k = 0.5f / r;
        *this = CQuaternion(k * (m21 - m12), k * (m02 - m20), k * (m10 - m01), r / 2.0f);
        return *this;
    }
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m11 > m00) i = 1;
    if (m22 > e[i][i]) i = 2;
    const int j = next[i];
    const int k2 = next[j];
    const float r = std::sqrt(e[i][i] - (e[k2][k2] + e[j][j]) + 1.0f);
    const float k = 0.5f / r;
    float v[3];
    v[i] = r / 2.0f;
    v[j] = k * (e[j][i] + e[i][j]);
    v[k2] = k * (e[k2][i] + e[i][k2]);
    *this = CQuaternion(v[0], v[1], v[2], k * (e[k2][j] - e[j][k2]));
    return *this;
}

CQuaternion& CQuaternion::SetAxes(const C3DVector& a, const C3DVector& b, const C3DVector& c) {
    return SetMatrix(CMatrix3x3(a, b, c));
}

CQuaternion& CQuaternion::SetLookAt(const C3DVector& direction, const C3DVector& up) {
    CMatrix3x3 m;
    m.SetLookAt(direction, up);
    return SetMatrix(m);
}

// ---- interpolation -------------------------------------------------------

namespace {

CQuaternion Blend(const CQuaternion& p, float a, const CQuaternion& q, float b) {
    return CQuaternion(a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z, a * p.w + b * q.w);
}

constexpr float kSlerpLinear = 1.0000000116860974e-7f;

}  // namespace

CQuaternion QuaternionSlerp(const CQuaternion& p, const CQuaternion& q, float t) {
    float c = Dot(p, q);
    const bool flip = c < 0.0f;
    if (flip) c = -c;
    float a, b;
    if (1.0f - c <= kSlerpLinear) {
        a = 1.0f - t;
        b = t;
    } else {
        const float omega = std::acos(c);
        const float s = std::sin(omega);
        a = std::sin((1.0f - t) * omega) / s;
        b = std::sin(t * omega) / s;
    }
    if (flip) b = -b;
    return Blend(p, a, q, b);
}

CQuaternion QuaternionSlerpSpins(const CQuaternion& p, const CQuaternion& q, float t, int spins) {
    float c = Dot(p, q);
    const bool flip = c < 0.0f;
    if (flip) c = -c;
    float a, b;
    if (1.0f - c < kSlerpLinear) {
        a = 1.0f - t;
        b = t;
    } else {
        const float omega = std::acos(c);
        const float phi = omega + static_cast<float>(spins) * std::numbers::pi_v<float>;
        const float s = std::sin(omega);
        a = std::sin(omega - t * phi) / s;
        b = std::sin(t * phi) / s;
    }
    if (flip) b = -b;
    return Blend(p, a, q, b);
}

CQuaternion QuaternionExp(const CQuaternion& v) {
    const float theta = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float k = theta > kEpsilon ? std::sin(theta) / theta : 1.0f;
    return CQuaternion(k * v.x, k * v.y, k * v.z, std::cos(theta));
}

CQuaternion QuaternionLog(const CQuaternion& q) {
    const float theta = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    const float k = theta > 0.0f ? std::atan2(theta, q.w) / theta : 0.0f;
    return CQuaternion(k * q.x, k * q.y, k * q.z, 0.0f);
}
