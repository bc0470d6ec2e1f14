// The vector type that Direct3D and DirectSound share, declared once so that
// a file can use both interfaces.
#pragma once

struct D3DVECTOR {
  float x, y, z;
};
