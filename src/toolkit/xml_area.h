// The area document: the electronic map's areas (attributes and boundary
// points), the areas each device belongs to, the client's area rights and the
// devices whose area relations this client changed. It reads the documents
// the management server sends and writes the ones the client sends back; it
// keeps no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "base/d_str.h"
#include "toolkit/i_xml_base.h"

// One boundary point.
struct AreaPoint {
  double longitude;
  double latitude;
};

// One map area; copies by value, points included.
struct AreaInfo {
  int32_t areaid = 0;
  int32_t areatype = 1;
  char areaattr[32] = {};  // at most 31 characters and a NUL
  char areaname[64] = {};  // at most 63 characters and a NUL
  int32_t maxspeed = 0;
  int32_t carlimit = 0;
  std::vector<AreaPoint> points;
};

namespace QovraToolKit {

using AreaMap = std::map<int32_t, AreaInfo>;
// Area id to area type.
using AreaTypeMap = std::map<int32_t, int32_t>;
using DeviceAreaMap = std::map<orb::DStr, AreaTypeMap>;

// Right bits of the right configuration.
enum AreaRight : int32_t {
  kRightLocalLimitSpeed = 1,
  kRightAllowRunArea = 2,
  kRightForbidRunArea = 4,
  kRightLeaveArea = 8,
  kRightDestinationArea = 16,
  kRightCrossOverSpeed = 32,
  kRightShow = 64,
};

// Results of the readers and builders besides 0 and -1.
enum AreaResult : int32_t {
  kAreaNotWellFormed = 1,
  kAreaMissingElement = 2,    // root or required element missing
  kAreaMissingAttribute = 4,  // or an element that could not be created
  kAreaBufferTooSmall = 5,    // a builder cut its text
};

// The readers parse the caller's writable text in place (its bytes are
// overwritten; the size is bounded by the text's first NUL). Each first
// empties what it replaces, so a text that fails leaves that part empty.
//
// The builders print into the caller's buffer: at most capacity - 1 bytes and
// a NUL (nothing for a capacity of 0). 0 with count = the text's length;
// kAreaBufferTooSmall when the text was cut, with count = the length the
// whole text needs (without NUL); -1 for a null count.
class IXMLArea : public IXMLBase {
 public:
  // The area table from an "AreaInfos" text; a "count" of 0 (or none) leaves
  // it empty.
  virtual int32_t ParseAreaInfos(char* text, int32_t size) = 0;
  // One area's points from an "AreaPosition" text; an area not stored is
  // entered with the default record first.
  virtual int32_t ParseAreaPosition(int32_t area_id, char* text, int32_t size) = 0;
  // The relation table from a "DeviceAreaRelations" text ("areaids" such as
  // "12$15$": only ids followed by '$' count).
  virtual int32_t ParseDeviceAreaRelations(char* text, int32_t size) = 0;
  // The right table from a "RightConfig" text.
  virtual int32_t ParseRightConfig(char* text, int32_t size) = 0;
  // True when the right table holds exactly 1 for the bit; a bit not in the
  // table reads as 0 and is entered with 0.
  virtual bool IsRightEnabled(int32_t bit) = 0;

  virtual AreaMap GetAreaInfos() const = 0;
  // -1 when the table is empty (or info is null); else 0 with a copy of the
  // area stored under the id, a default record being entered under it first
  // when none is.
  virtual int32_t GetAreaInfo(int32_t area_id, AreaInfo* info) = 0;
  // Adds or replaces. 0.
  virtual int32_t SetAreaInfo(int32_t area_id, AreaInfo info) = 0;
  // 0, also for an absent area.
  virtual int32_t DeleteAreaInfo(int32_t area_id) = 0;
  // The same as SetAreaInfo, for a changed area. 0.
  virtual int32_t ModifyAreaInfo(int32_t area_id, AreaInfo info) = 0;
  virtual int32_t GetAreaCountByType(int32_t area_type) const = 0;
  // An area whose name equals the name byte for byte.
  virtual bool FindAreaByName(orb::DStr name) const = 0;

  virtual DeviceAreaMap GetDeviceAreaRelations() const = 0;
  // The device's relations become areas; the changed-device table is not
  // touched. 0.
  virtual int32_t SetDeviceAreas(orb::DStr device_id, AreaTypeMap areas) = 0;
  virtual int32_t DeleteDeviceAreas(orb::DStr device_id) = 0;
  // Relates the device to the area and records the device as changed with
  // that area type. 0.
  virtual int32_t SetDeviceAreaRelation(orb::DStr device_id, int32_t area_id, int32_t area_type) = 0;
  // Removes the area from the device, recording the device as changed with
  // the area's type; an area the device does not hold changes nothing (a
  // device without relations gets an empty entry). 0.
  virtual int32_t MoveDeviceAreaRelation(orb::DStr device_id, int32_t area_id) = 0;
  // The number of areas of the device (a device without relations gets an
  // empty entry).
  virtual int32_t GetDeviceAreaCount(orb::DStr device_id) = 0;
  // The number of changed devices: whether there is something to send.
  virtual int32_t GetRelationCount() const = 0;

  // "DeviceAreaRelations": one relation per changed device, with its areas of
  // the type last changed. -1 when no device changed.
  virtual int32_t BuildDeviceAreaRelations(char* buffer, int32_t capacity, int32_t* count) = 0;
  // "AreaPosition" of the points. -1 for no points.
  virtual int32_t BuildAreaPosition(std::vector<AreaPoint> points, char* buffer, int32_t capacity,
                                    int32_t* count) = 0;
  // The device's OSD "Config": the OSD text is a run of 34-byte records, six
  // per channel, and one empty record more than the text holds.
  virtual int32_t BuildOsdConfig(orb::DStr device_id, orb::DStr osd, char* buffer, int32_t capacity,
                                 int32_t* count) = 0;
};

class XMLArea : public IXMLArea {
 public:
  int32_t GetType() const override { return kXMLArea; }
  // The area document keeps no file: 0 for any path, nothing touched.
  int32_t LoadFile(const char*) override { return 0; }
  int32_t SaveFile(const char*) override { return 0; }

  int32_t ParseAreaInfos(char* text, int32_t size) override;
  int32_t ParseAreaPosition(int32_t area_id, char* text, int32_t size) override;
  int32_t ParseDeviceAreaRelations(char* text, int32_t size) override;
  int32_t ParseRightConfig(char* text, int32_t size) override;
  bool IsRightEnabled(int32_t bit) override;

  AreaMap GetAreaInfos() const override { return m_areas; }
  int32_t GetAreaInfo(int32_t area_id, AreaInfo* info) override;
  int32_t SetAreaInfo(int32_t area_id, AreaInfo info) override;
  int32_t DeleteAreaInfo(int32_t area_id) override;
  int32_t ModifyAreaInfo(int32_t area_id, AreaInfo info) override;
  int32_t GetAreaCountByType(int32_t area_type) const override;
  bool FindAreaByName(orb::DStr name) const override;

  DeviceAreaMap GetDeviceAreaRelations() const override { return m_relations; }
  int32_t SetDeviceAreas(orb::DStr device_id, AreaTypeMap areas) override;
  int32_t DeleteDeviceAreas(orb::DStr device_id) override;
  int32_t SetDeviceAreaRelation(orb::DStr device_id, int32_t area_id, int32_t area_type) override;
  int32_t MoveDeviceAreaRelation(orb::DStr device_id, int32_t area_id) override;
  int32_t GetDeviceAreaCount(orb::DStr device_id) override;
  int32_t GetRelationCount() const override { return static_cast<int32_t>(m_changed.size()); }

  int32_t BuildDeviceAreaRelations(char* buffer, int32_t capacity, int32_t* count) override;
  int32_t BuildAreaPosition(std::vector<AreaPoint> points, char* buffer, int32_t capacity,
                            int32_t* count) override;
  int32_t BuildOsdConfig(orb::DStr device_id, orb::DStr osd, char* buffer, int32_t capacity,
                         int32_t* count) override;

  // One OSD record's size in the OSD text.
  static constexpr int32_t kOsdRecordSize = 34;
  static constexpr int32_t kOsdRecordsPerChannel = 6;

 private:
  AreaMap m_areas;
  DeviceAreaMap m_relations;
  std::map<int32_t, int32_t> m_rights;  // right bit to enable value
  // Devices changed through this document, with the area type of the last
  // change; kept for the document's life.
  std::map<orb::DStr, int32_t> m_changed;
};

}  // namespace QovraToolKit
