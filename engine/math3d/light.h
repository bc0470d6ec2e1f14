#pragma once

struct CLightRecord;
struct CSceneLight;

// Fills the run-time light from a scene record: flags, colours, range and
// attenuation (when the record gives usable values), cone, a falloff of 4 and
// the frame's pose relative to the root frame.
void BuildLightFromRecord(const CLightRecord& record, CSceneLight& light);
