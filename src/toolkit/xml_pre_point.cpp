/*
 * Keeps a table of presets per camera and moves it to and from XML. Both loaders parse the whole
 * document first and share ReadDocument, which merges it into the table, so a parse failure leaves
 * the table as it was. SaveFile prints what BuildDocument makes of the table. Camera ids and
 * preset numbers are map keys, so the output is sorted by both.
 */
#include "toolkit/xml_pre_point.h"

#include <cstring>

#include <pugixml.hpp>

#include "devicegroup/dgp_xml_value.h"
#include "toolkit/xml_text_io.h"

namespace QovraToolKit {
namespace {

PrePointInfo ReadPreset(const pugi::xml_node& element) {
  PrePointInfo info{};
  // Only the low eight bits count: a ppId of 257 is stored as 1.
  info.ppId = static_cast<uint8_t>(DGP::ReadInt32(element.attribute("ppId").value()) & 0xFF);
  // CopyCut bounds each text by its array, leaving room for the NUL, so ppRevered takes at most 2
  // bytes.
  CopyCut(info.ppRevered, sizeof(info.ppRevered), element.attribute("ppRevered").value());
  CopyCut(info.ppName, sizeof(info.ppName), element.attribute("ppName").value());
  return info;
}

}  // namespace

int32_t XMLPrePoint::LoadFile(const char* path) {
  if (path == nullptr) return kPrePointReadFailed;
  pugi::xml_document doc;
  if (!doc.load_file(path)) return kPrePointReadFailed;
  return ReadDocument(doc);
}

int32_t XMLPrePoint::LoadBuffer(const char* text, size_t length) {
  if (text == nullptr) return kPrePointReadFailed;
  pugi::xml_document doc;
  if (!doc.load_buffer(text, length)) return kPrePointReadFailed;
  return ReadDocument(doc);
}

int32_t XMLPrePoint::ReadDocument(const pugi::xml_document& doc) {
  const pugi::xml_node root = doc.child("PrePoints");
  if (!root) return kPrePointNoRoot;
  // Cameras and presets are taken by position, whatever their element names, so a file with
  // another spelling than "Chnnel" loads as well.
  for (pugi::xml_node camera = root.first_child(); camera; camera = camera.next_sibling()) {
    if (camera.type() != pugi::node_element) continue;
    PrePointMap presets;
    for (pugi::xml_node preset = camera.first_child(); preset; preset = preset.next_sibling()) {
      if (preset.type() != pugi::node_element) continue;
      const PrePointInfo info = ReadPreset(preset);
      // When a number repeats within one camera, the later preset wins.
      presets[info.ppId] = info;
    }
    // Assigning replaces the camera's whole set, so presets missing from the file go. The map
    // object itself stays in place, so a pointer from GetPrePoints remains valid, though iterators
    // into the old presets do not.
    if (!presets.empty()) m_cameras[camera.attribute("cameraId").value()] = std::move(presets);
  }
  return 0;
}

int32_t XMLPrePoint::SaveFile(const char* path) {
  if (path == nullptr) return kPrePointWriteFailed;
  pugi::xml_document doc;
  BuildDocument(doc);
  return doc.save_file(path, "\t", pugi::format_default, pugi::encoding_utf8) ? 0 : kPrePointWriteFailed;
}

void XMLPrePoint::BuildDocument(pugi::xml_document& doc) const {
  // Since the document has its own declaration node, pugixml adds no second one when saving.
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  declaration.append_attribute("standalone").set_value("yes");
  pugi::xml_node root = doc.append_child("PrePoints");
  for (const auto& [camera_id, presets] : m_cameras) {
    pugi::xml_node camera = root.append_child("Chnnel");
    camera.append_attribute("cameraId").set_value(camera_id.c_str());
    for (const auto& entry : presets) {
      const PrePointInfo& info = entry.second;
      pugi::xml_node preset = camera.append_child("prepoint");
      preset.append_attribute("ppId").set_value(static_cast<unsigned int>(info.ppId));
      preset.append_attribute("ppRevered")
          .set_value(FieldText(info.ppRevered, sizeof(info.ppRevered)).c_str());
      preset.append_attribute("ppName").set_value(FieldText(info.ppName, sizeof(info.ppName)).c_str());
    }
  }
}

int32_t XMLPrePoint::SetPrePoint(const char* camera_id, const PrePointInfo* info) {
  if (camera_id == nullptr || info == nullptr) return -1;
  // The key comes from the record itself, so key and ppId cannot differ.
  m_cameras[camera_id][info->ppId] = *info;
  return 0;
}

int32_t XMLPrePoint::DeletePrePoint(const char* camera_id, int32_t pp_id) {
  if (camera_id == nullptr) return -1;
  const auto it = m_cameras.find(camera_id);
  if (it == m_cameras.end()) return -1;
  // Narrowed to eight bits like the numbers read from a file, so 257 erases preset 1.
  it->second.erase(static_cast<uint8_t>(pp_id));
  return 0;
}

const PrePointMap* XMLPrePoint::GetPrePoints(const char* camera_id) const {
  if (camera_id == nullptr) return nullptr;
  const auto it = m_cameras.find(camera_id);
  return it == m_cameras.end() ? nullptr : &it->second;
}

}  // namespace QovraToolKit
