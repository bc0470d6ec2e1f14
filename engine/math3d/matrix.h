#pragma once

#include "engine/base/quaternion.h"
#include "engine/base/vector.h"
#include "engine/math3d/rotation.h"

struct C4DVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    C4DVector() = default;
    C4DVector(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    bool operator==(const C4DVector& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Projection kinds: a base (1 perspective, 2 orthographic) with one depth
// convention flag. The display reports the flag 8.
enum : unsigned {
    kProjectionPerspective = 1,
    kProjectionOrthographic = 2,
};

// A 4x4 transform for row vectors (p' = p M), stored row after row: element
// (r, c) is float number 4r + c. The translation of an affine matrix sits in
// floats 12 to 14. In A B applied to a point, A acts first.
class CMatrix {
public:
    CMatrix();  // identity
    // Value k goes to row k mod 4, column k div 4: the arguments list the
    // columns one after the other.
    CMatrix(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8, float v9,
            float v10, float v11, float v12, float v13, float v14, float v15);
    CMatrix(const C4DVector& r0, const C4DVector& r1, const C4DVector& r2, const C4DVector& r3);
    explicit CMatrix(const CMatrix3x3& rotation);
    explicit CMatrix(const C3DVector& translation);
    explicit CMatrix(const float& scale);
    // The world matrix of a frame: s R^T in the upper 3x3, t in row 3.
    CMatrix(const CMatrix3x3& rotation, const C3DVector& translation, const float& scale);
    // Rotation only: the eye position is not put into row 3.
    CMatrix(const C3DVector& eye, const C3DVector& target, const C3DVector& up);
    CMatrix(const C3DVector& direction, const C3DVector& up);
    // Projection over the bounds (left, top, right, bottom, near, far); a kind
    // that has no form gives the zero matrix.
    CMatrix(float left, float top, float right, float bottom, float zNear, float zFar, unsigned kind);

    float& operator[](int k) { return m[k]; }
    float operator[](int k) const { return m[k]; }
    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
    bool operator==(const CMatrix& o) const;

    // B M: b acts first, then this matrix.
    CMatrix Multiply(const CMatrix& b) const;
    // B M with the translation dropped.
    CMatrix MultiplyAffine(const CMatrix& b) const;
    C4DVector TransformVector4(const C4DVector& v) const;
    // The inverse, or the identity when the matrix is singular.
    CMatrix Invert() const;
    CMatrix GetTransposed() const;
    CMatrix& Translate(const C3DVector& t);
    CMatrix& Rotate(const CQuaternion& q);
    CMatrix& Rotate(const C3DVector& axis, float angle);
    CMatrix& Scale(const C3DVector& v);
    C3DVector TransformDirection(const C3DVector& v) const;
    C3DVector TransformPoint(const C3DVector& v) const;

    // Named forms of two constructors, for code that fills a matrix in place.
    CMatrix& SetRotationTranslationScale(const CMatrix3x3& rotation, const C3DVector& translation,
                                         const float& scale) {
        return *this = CMatrix(rotation, translation, scale);
    }

    float m[16];
};
