#include "engine/math3d/matrix.h"

#include <cmath>
#include <utility>

namespace {

void SetZero(float* m) {
    for (int k = 0; k < 16; ++k) m[k] = 0.0f;
}

void SetUpper3x3Transposed(float* m, const CMatrix3x3& r, float s) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] = s * r(j, i);
}

}  // namespace

CMatrix::CMatrix() {
    SetZero(m);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

CMatrix::CMatrix(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8, float v9,
                 float v10, float v11, float v12, float v13, float v14, float v15) {
    const float v[16] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15};
    for (int k = 0; k < 16; ++k) m[4 * (k % 4) + k / 4] = v[k];
}

CMatrix::CMatrix(const C4DVector& r0, const C4DVector& r1, const C4DVector& r2, const C4DVector& r3) {
    const C4DVector* rows[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i) {
        m[4 * i + 0] = rows[i]->x;
        m[4 * i + 1] = rows[i]->y;
        m[4 * i + 2] = rows[i]->z;
        m[4 * i + 3] = rows[i]->w;
    }
}

CMatrix::CMatrix(const CMatrix3x3& rotation) {
    SetZero(m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] = rotation(j, i);
    m[15] = 1.0f;
}

CMatrix::CMatrix(const C3DVector& t) : CMatrix() {
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
}

CMatrix::CMatrix(const float& s) {
    SetZero(m);
    m[0] = m[5] = m[10] = s;
    m[15] = 1.0f;
}

CMatrix::CMatrix(const CMatrix3x3& rotation, const C3DVector& t, const float& s) {
    SetZero(m);
    SetUpper3x3Transposed(m, rotation, s);
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1.0f;
}

CMatrix::CMatrix(const C3DVector& eye, const C3DVector& target, const C3DVector& up)
    : CMatrix(target - eye, up) {}

CMatrix::CMatrix(const C3DVector& direction, const C3DVector& up) {
    CMatrix3x3 r;
    r.SetLookAt(direction, up);
    *this = CMatrix(r);
}

CMatrix::CMatrix(float l, float t, float r, float b, float n, float f, unsigned kind) {
    SetZero(m);
    switch (kind) {
        case 9:
        case 33:
        case 5:
        case 73:
            m[0] = 2 * n / (r - l);
            m[5] = 2 * n / (t - b);
            m[8] = (l + r) / (l - r);
            m[9] = (t + b) / (b - t);
            m[11] = 1.0f;
            if (kind == 5) {
                m[10] = (n + f) / (f - n);
                m[14] = 2 * n * f / (n - f);
            } else if (kind == 73) {
                // Far plane at infinity.
                m[10] = 1.0f;
                m[14] = -n;
            } else {
                m[10] = f / (f - n);
                m[14] = n * f / (n - f);
            }
            break;
        case 17:
            m[0] = 2 * n / (r - l);
            m[5] = 2 * n / (b - t);
            m[8] = (l + r) / (r - l);
            m[9] = (t + b) / (b - t);
            m[10] = f / (f - n);
            m[11] = 1.0f;
            m[14] = -n * f / (f - n);
            break;
        case 10:
            m[0] = 2 / (r - l);
            m[5] = 2 / (t - b);
            m[10] = 1 / (f - n);
            m[12] = (l + r) / (l - r);
            m[13] = (t + b) / (b - t);
            m[14] = n / (n - f);
            m[15] = 1.0f;
            break;
        case 34:
            m[0] = 2 / (r - l);
            m[5] = 2 / (t - b);
            m[10] = 2 / (n - f);
            m[12] = (l + r) / (l - r);
            m[13] = (t + b) / (b - t);
            m[14] = (n + f) / (n - f);
            m[15] = 1.0f;
            break;
        case 6: {
            const float r1 = r + 1, t1 = t - 1;
            m[0] = 2 / (r1 - l);
            m[5] = 2 / (t1 - b);
            m[10] = 2 / (f - n);
            m[12] = (l + r1) / (l - r1);
            m[13] = (t1 + b) / (b - t1);
            m[14] = (n + f) / (n - f);
            m[15] = 1.0f;
            break;
        }
        case 18:
            m[0] = 2 / (r - l);
            m[5] = 2 / (b - t);
            m[10] = 1 / (f - n);
            m[12] = -(l + r) / (r - l);
            m[13] = -(t + b) / (b - t);
            m[14] = (1 - f + n) / (f - n);
            m[15] = 1.0f;
            break;
        default:
            break;
    }
}

bool CMatrix::operator==(const CMatrix& o) const {
    for (int k = 0; k < 16; ++k)
        if (m[k] != o.m[k]) return false;
    return true;
}

CMatrix CMatrix::Multiply(const CMatrix& b) const {
    CMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[4 * i + j] =
                b.m[4 * i] * m[j] + b.m[4 * i + 1] * m[4 + j] + b.m[4 * i + 2] * m[8 + j] + b.m[4 * i + 3] * m[12 + j];
    return r;
}

CMatrix CMatrix::MultiplyAffine(const CMatrix& b) const {
    CMatrix r = Multiply(b);
    r.m[12] = r.m[13] = r.m[14] = 0.0f;
    r.m[15] = 1.0f;
    return r;
}

C4DVector CMatrix::TransformVector4(const C4DVector& v) const {
    return C4DVector(v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12],
                     v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13],
                     v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14],
                     v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15]);
}

CMatrix CMatrix::Invert() const {
    // Gauss-Jordan elimination with partial pivoting on [M | I]; the rows are
    // swapped through pointers.
    float rows[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            rows[i][j] = m[4 * i + j];
            rows[i][4 + j] = i == j ? 1.0f : 0.0f;
        }
    }
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];

    if (std::fabs(r3[0]) > std::fabs(r2[0])) std::swap(r3, r2);
    if (std::fabs(r2[0]) > std::fabs(r1[0])) std::swap(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) std::swap(r1, r0);
    if (r0[0] == 0.0f) return CMatrix();
    {
        const float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        for (int j = 1; j < 4; ++j) {
            r1[j] -= m1 * r0[j];
            r2[j] -= m2 * r0[j];
            r3[j] -= m3 * r0[j];
        }
        for (int j = 4; j < 8; ++j) {
            if (r0[j] != 0.0f) {
                r1[j] -= m1 * r0[j];
                r2[j] -= m2 * r0[j];
                r3[j] -= m3 * r0[j];
            }
        }
    }

    if (std::fabs(r3[1]) > std::fabs(r2[1])) std::swap(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0.0f) return CMatrix();
    {
        const float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int j = 2; j < 4; ++j) {
            r2[j] -= m2 * r1[j];
            r3[j] -= m3 * r1[j];
        }
        for (int j = 4; j < 8; ++j) {
            if (r1[j] != 0.0f) {
                r2[j] -= m2 * r1[j];
                r3[j] -= m3 * r1[j];
            }
        }
    }

    if (std::fabs(r3[2]) > std::fabs(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0.0f) return CMatrix();
    {
        const float m3 = r3[2] / r2[2];
        for (int j = 3; j < 8; ++j) r3[j] -= m3 * r2[j];
    }

    if (r3[3] == 0.0f) return CMatrix();

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int j = 4; j < 8; ++j) r3[j] *= s;

    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int j = 4; j < 8; ++j) r2[j] = s * (r2[j] - r3[j] * m2);
    float m1 = r1[3];
    for (int j = 4; j < 8; ++j) r1[j] -= r3[j] * m1;
    float m0 = r0[3];
    for (int j = 4; j < 8; ++j) r0[j] -= r3[j] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int j = 4; j < 8; ++j) r1[j] = s * (r1[j] - r2[j] * m1);
    m0 = r0[2];
    for (int j = 4; j < 8; ++j) r0[j] -= r2[j] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int j = 4; j < 8; ++j) r0[j] = s * (r0[j] - r1[j] * m0);

    CMatrix result;
    const float* out[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result.m[4 * i + j] = out[i][4 + j];
    return result;
}

CMatrix CMatrix::GetTransposed() const {
    CMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[4 * i + j] = m[4 * j + i];
    return r;
}

CMatrix& CMatrix::Translate(const C3DVector& t) { return *this = Multiply(CMatrix(t)); }

CMatrix& CMatrix::Rotate(const CQuaternion& q) {
    CMatrix3x3 r;
    r.SetQuaternion(q);
    return *this = Multiply(CMatrix(r));
}

CMatrix& CMatrix::Rotate(const C3DVector& axis, float angle) {
    const C3DVector u = axis * (1.0f / Length(axis));
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = u.x, y = u.y, z = u.z;
    const CMatrix r(C4DVector(k * x * x + c, k * x * y + s * z, k * x * z - s * y, 0),
                    C4DVector(k * x * y - s * z, k * y * y + c, k * y * z + s * x, 0),
                    C4DVector(k * x * z + s * y, k * y * z - s * x, k * z * z + c, 0), C4DVector(0, 0, 0, 1));
    return *this = Multiply(r);
}

CMatrix& CMatrix::Scale(const C3DVector& v) {
    const float f[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) m[4 * i + j] *= f[i];
    return *this;
}

C3DVector CMatrix::TransformDirection(const C3DVector& v) const {
    return C3DVector(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                     v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

C3DVector CMatrix::TransformPoint(const C3DVector& v) const {
    return C3DVector(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                     v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}
