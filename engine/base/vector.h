#pragma once

// Three floats x, y, z: positions, directions and offsets everywhere in 3D.
// The arithmetic operators return a new vector and never touch their operands.
struct C3DVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    C3DVector() = default;
    C3DVector(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    C3DVector operator+(const C3DVector& o) const { return C3DVector(x + o.x, y + o.y, z + o.z); }
    C3DVector operator-(const C3DVector& o) const { return C3DVector(x - o.x, y - o.y, z - o.z); }
    C3DVector operator*(float s) const { return C3DVector(x * s, y * s, z * s); }
    C3DVector operator-() const { return C3DVector(-x, -y, -z); }
    C3DVector& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }

    // Exact component comparison: 0.0 equals -0.0, one ulp apart differs.
    bool operator==(const C3DVector& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const C3DVector& o) const { return !(*this == o); }

    // The unit vector along this one; a zero vector stays zero rather than
    // turning into not-a-number values.
    C3DVector GetNormalized() const;
};

inline float Dot(const C3DVector& a, const C3DVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline C3DVector Cross(const C3DVector& a, const C3DVector& b) {
    return C3DVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline float LengthSquared(const C3DVector& v) { return Dot(v, v); }
float Length(const C3DVector& v);
