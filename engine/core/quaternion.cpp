#include "engine/core/quaternion.h"

CQuaternion CQuaternion::Multiply(const CQuaternion& q) const {
    return CQuaternion(w * q.x + x * q.w + y * q.z - z * q.y,
                       w * q.y + y * q.w + z * q.x - x * q.z,
                       w * q.z + z * q.w + x * q.y - y * q.x,
                       w * q.w - x * q.x - y * q.y - z * q.z);
}

CQuaternion CQuaternion::MultiplyConjugate(const CQuaternion& q) const {
    return CQuaternion(w * q.x - x * q.w - y * q.z + z * q.y,
                       w * q.y - y * q.w - z * q.x + x * q.z,
                       w * q.z - z * q.w - x * q.y + y * q.x,
                       w * q.w + x * q.x + y * q.y + z * q.z);
}

C3DVector RotateVector(const CQuaternion& q, const C3DVector& v) {
    // Two products, as the rotation is defined: t = q (x) (v, 0), then t (x) q*.
    const CQuaternion t = q.Multiply(CQuaternion(v.x, v.y, v.z, 0.0f));
    const CQuaternion r = t.Multiply(q.Conjugate());
    return C3DVector(r.x, r.y, r.z);
}

C3DVector RotateVectorInverse(const CQuaternion& q, const C3DVector& v) {
    const CQuaternion t = q.MultiplyConjugate(CQuaternion(v.x, v.y, v.z, 0.0f));
    const CQuaternion r = t.Multiply(q);
    return C3DVector(r.x, r.y, r.z);
}
