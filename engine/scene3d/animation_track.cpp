#include "engine/scene3d/animation_track.h"

#include <cmath>

#include "engine/base/log.h"
#include "engine/math3d/rotation.h"

namespace {

// Index of the first key whose time is not less than t (the key count when
// none is). Written out rather than taken from the library so that keys out
// of time order still give an index whose previous key is earlier than t.
template <typename Key>
size_t LowerBound(const std::vector<Key>& keys, float t) {
    size_t lo = 0;
    size_t hi = keys.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (keys[mid].time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The two keys around t and the fraction between them; false when one key's
// value is the answer (at is then its index).
template <typename Key>
bool Locate(const std::vector<Key>& keys, float t, size_t& at, float& u) {
    const size_t i = LowerBound(keys, t);
    if (i == keys.size()) {
        at = keys.size() - 1;
        return false;
    }
    if (keys[i].time == t || i == 0) {
        at = i;
        return false;
    }
    at = i;
    const float ta = keys[i - 1].time;
    const float tb = keys[i].time;
    u = (t - ta) / (tb - ta);
    return true;
}

float NonZeroScale(float s) { return s == 0.0f ? 1.0f : s; }

uint32_t NormaliseChannels(uint32_t flags) {
    if ((flags & (kTrackRotation | kTrackPosition | kTrackScale)) == 0)
        flags |= kTrackRotation | kTrackPosition | kTrackScale;
    return flags;
}

}  // namespace

CQuaternion CAnimationTrack::SampleRotation(float time) const {
    if (rotationKeys.empty()) return CQuaternion();
    size_t at = 0;
    float u = 0.0f;
    if (!Locate(rotationKeys, time, at, u)) return rotationKeys[at].value;
    return QuaternionSlerp(rotationKeys[at - 1].value, rotationKeys[at].value, u);
}

C3DVector CAnimationTrack::SamplePosition(float time) const {
    if (positionKeys.empty()) return C3DVector();
    size_t at = 0;
    float u = 0.0f;
    if (!Locate(positionKeys, time, at, u)) return positionKeys[at].value;
    const C3DVector& a = positionKeys[at - 1].value;
    const C3DVector& b = positionKeys[at].value;
    return C3DVector(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

float CAnimationTrack::SampleScale(float time) const {
    if (scaleKeys.empty()) return 1.0f;
    size_t at = 0;
    float u = 0.0f;
    if (!Locate(scaleKeys, time, at, u)) return scaleKeys[at].value;
    const float a = scaleKeys[at - 1].value;
    const float b = scaleKeys[at].value;
    return NonZeroScale(a + (b - a) * u);
}

void CAnimationTrack::BuildFromRecord(const CAnimationRecord& record, CAnimationTrack& track, bool relative) {
    track = CAnimationTrack();
    track.name = record.name;
    track.frameCount = record.frameCount;
    const bool spline = !record.splineRotationKeys.empty() || !record.splineScaleKeys.empty() ||
                        !record.splinePositionKeys.empty();
    if (spline) {
        track.rotationKeys.reserve(record.splineRotationKeys.size());
        for (const CSplineRotationKey& k : record.splineRotationKeys)
            track.rotationKeys.push_back(RotationKey{static_cast<float>(k.frame), k.value});
        track.scaleKeys.reserve(record.splineScaleKeys.size());
        for (const CSplineScaleKey& k : record.splineScaleKeys)
            track.scaleKeys.push_back(ScaleKey{static_cast<float>(k.frame), NonZeroScale(k.value.x)});
        track.positionKeys.reserve(record.splinePositionKeys.size());
        for (const CSplinePositionKey& k : record.splinePositionKeys)
            track.positionKeys.push_back(PositionKey{static_cast<float>(k.frame), k.value});
    } else {
        track.rotationKeys.reserve(record.linearRotationKeys.size());
        for (const CLinearRotationKey& k : record.linearRotationKeys)
            track.rotationKeys.push_back(RotationKey{static_cast<float>(k.frame), k.value});
        track.scaleKeys.reserve(record.linearScaleKeys.size());
        for (const CLinearVectorKey& k : record.linearScaleKeys)
            track.scaleKeys.push_back(ScaleKey{static_cast<float>(k.frame), NonZeroScale(k.value.x)});
        track.positionKeys.reserve(record.linearPositionKeys.size());
        for (const CLinearVectorKey& k : record.linearPositionKeys)
            track.positionKeys.push_back(PositionKey{static_cast<float>(k.frame), k.value});
        track.relative = relative;
    }
    // Such a track leaves its node where it stands.
    if (track.rotationKeys.empty() && track.positionKeys.empty() && track.scaleKeys.empty())
        LogMessage("Erreur( CAnimationTrack \\ Build ) : animation %s sans cle !\n", record.name.c_str());
}

void CAnimationTrack::Evaluate(const CAnimationTrack& track, float time, CFrame* frame, uint32_t flags) {
    if (frame == nullptr || frame->GetParent() == nullptr) return;  // the root frame has no local pose
    CFrame* parent = frame->GetParent();
    flags = NormaliseChannels(flags);
    const bool absolute = (!track.relative && (flags & kTrackForceRelative) == 0) || (flags & kTrackForceAbsolute) != 0;

    if ((flags & kTrackRotation) != 0 && !track.rotationKeys.empty()) {
        const CQuaternion q = track.SampleRotation(time);
        if (absolute) {
            frame->SetRotation(parent, q);
        } else {
            const CQuaternion& q0 = track.rotationKeys.front().value;
            const float length = std::sqrt(Dot(q0, q0));
            CQuaternion inverse0 = q0.Conjugate();
            if (length > 0.0f) {
                inverse0.x /= length;
                inverse0.y /= length;
                inverse0.z /= length;
                inverse0.w /= length;
            }
            CQuaternion current;
            frame->GetRotation(current, parent);
            const CQuaternion d = q.Multiply(inverse0);
            frame->SetRotation(parent, d.Multiply(current));
        }
    }
    if ((flags & kTrackPosition) != 0 && !track.positionKeys.empty()) {
        const C3DVector p = track.SamplePosition(time);
        if (absolute) {
            frame->SetPosition(parent, p);
        } else {
            C3DVector current;
            frame->GetPosition(current, parent);
            frame->SetPosition(parent, current + (p - track.positionKeys.front().value));
        }
    }
    if ((flags & kTrackScale) != 0 && !track.scaleKeys.empty()) {
        const float s = track.SampleScale(time);
        if (absolute) {
            frame->SetScale(parent, s);
        } else {
            float current = 1.0f;
            frame->GetScale(current, parent);
            frame->SetScale(parent, NonZeroScale(s / track.scaleKeys.front().value * current));
        }
    }
}

void CAnimationTrack::Blend(const CAnimationTrack& track, float time, float weight, CFrame* frame,
                            uint32_t flags) {
    if (frame == nullptr || frame->GetParent() == nullptr) return;
    CFrame* parent = frame->GetParent();
    flags = NormaliseChannels(flags);
    if ((flags & kTrackRotation) != 0 && !track.rotationKeys.empty()) {
        CQuaternion current;
        frame->GetRotation(current, parent);
        frame->SetRotation(parent, QuaternionSlerp(current, track.SampleRotation(time), weight));
    }
    if ((flags & kTrackPosition) != 0 && !track.positionKeys.empty()) {
        C3DVector current;
        frame->GetPosition(current, parent);
        const C3DVector target = track.SamplePosition(time);
        frame->SetPosition(parent, current + (target - current) * weight);
    }
    if ((flags & kTrackScale) != 0 && !track.scaleKeys.empty()) {
        float current = 1.0f;
        frame->GetScale(current, parent);
        const float target = track.SampleScale(time);
        frame->SetScale(parent, NonZeroScale(current + (target - current) * weight));
    }
}
