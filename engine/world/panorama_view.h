// The objects every panorama shares: the panorama camera (its frame is the
// panorama camera frame), the frame the view turns towards, and the cube
// view that selects the faces.
#pragma once

#include "engine/base/frame.h"
#include "engine/math3d/camera.h"
#include "engine/math3d/cube_view.h"

struct CPanoramaView {
  CCamera camera;
  CFrame targetFrame;
  CCubeView cube{256};
};

CPanoramaView& GetPanoramaView();
