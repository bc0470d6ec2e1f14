/*
 * Reads a viewpoint record from the scene file and builds a view item that points at that record.
 * The item hands the record's values out in two forms: as a view record or as a camera record. The
 * record belongs to the loader's data, and Destroyer deletes it.
 */
#include "engine/items/view_item.h"

#include <new>

#include "engine/items/warp_item.h"

bool CViewItem::RegisterLoader() { return CItem::AddLoader("CViewItem", Loader, Creater, Destroyer, 0); }

bool CViewItem::Loader(int32_t file, void** data) {
  auto* record = new (std::nothrow) Record();
  if (!record) return false;
  ReadItemString(file, record->name);
  float values[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  // The first four floats go to the quaternion and the last three to the position. On a short read
  // the record keeps the identity rotation and the origin.
  if (ReadItemBytes(file, values, int32_t(sizeof(float) * 7))) {
    record->rotation = CQuaternion(values[0], values[1], values[2], values[3]);
    record->position = C3DVector(values[4], values[5], values[6]);
  }
  // The result of this read is not checked, and the record's field of view starts at 0.
  ReadItemBytes(file, &record->fieldOfView, int32_t(sizeof(float)));
  *data = record;
  return true;
}

CItem* CViewItem::Creater(void* data, CScene*) {
  auto* record = static_cast<Record*>(data);
  if (!record) return nullptr;
  auto* item = new (std::nothrow) CViewItem();
  if (!item) return nullptr;
  if (!item->Create(record->name.c_str(), record)) {
    delete item;
    return nullptr;
  }
  return item;
}

void CViewItem::Destroyer(void* data, CScene*) { delete static_cast<Record*>(data); }

// The item keeps a pointer to the record rather than a copy, so the record must outlive the item.
bool CViewItem::Create(const char* name, const Record* record) {
  if (!CItem::Init(name, 0.0f, 0.0f, 0.0f, 0.0f)) return false;
  m_record = record;
  if (record) {
    m_view.rotation = record->rotation;
    m_view.position = record->position;
    m_view.fieldOfView = record->fieldOfView;
  }
  return true;
}

// The values come from the record, not from m_view, so before Create this returns a default camera
// record.
CCameraRecord CViewItem::GetCameraRecord() const {
  CCameraRecord camera;
  if (!m_record) return camera;
  camera.rotation = m_record->rotation;
  camera.position = m_record->position;
  camera.fieldOfView = m_record->fieldOfView;
  return camera;
}
