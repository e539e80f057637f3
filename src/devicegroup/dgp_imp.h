// The device-group model: the organisation and device tree of one library
// instance, filled from the management server's documents, written back as
// one document, and read through queries that copy into caller records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/d_ref_obj.h"
#include "devicegroup/dgp_dep.h"
#include "devicegroup/dgp_dev_mgr.h"
#include "devicegroup/dgp_tree_index.h"
#include "platform/critical_section.h"

namespace orb {
class DStr;
}

namespace DGP {

class BayChannelInfo;
class ChannelInfo;
class DepInfo;
class DeviceInfo;

// ParseXml results besides 0.
constexpr int32_t kParseNotWellFormed = -102;
// The document nests departments deeper than kMaxDepNesting; nothing read.
constexpr int32_t kParseTooDeep = -103;

// Every public operation holds the model's one lock for its whole run: call
// from any thread. No other lock is taken and no callback runs under it.
// Results are 0 for success and -1 for failure unless a line says otherwise.
// Texts in are NUL-terminated; a null text is a failure (-1, false).
// Records and texts out belong to the caller and are left as they were when
// a query fails.
class DGPImp {
 public:
  DGPImp();
  virtual ~DGPImp();
  DGPImp(const DGPImp&) = delete;
  DGPImp& operator=(const DGPImp&) = delete;

  // Empties departments, members, devices and the device-id index; the
  // root's own attributes and MaxDevID stay.
  void Clear();
  // Merges a device-group document. The buffer must be writable for length
  // bytes and is parsed in place (its content is not preserved). forceRoot
  // makes the top department merge into the root. 0 (also without any of
  // the expected elements); kParseNotWellFormed or kParseTooDeep, model
  // unchanged.
  int32_t ParseXml(char* text, size_t length, bool forceRoot);
  // The whole model as one document text.
  int32_t BuildXml(orb::DStr& out);

  int32_t GetDepModifyTime(const char* coding, orb::DStr& out);
  // 1 (not 0) when added; -1 for an unknown department.
  int32_t AddDepMember(const char* coding, int32_t type, const char* id);
  // 0, also when the department had no such member; -1 unknown department.
  int32_t RemoveDepMember(const char* coding, int32_t type, const char* id);
  // The coding of the department under which a (new or removed) department
  // coding belongs: the deepest one whose coding is a proper prefix of it.
  int32_t GetMemberDepCoding(const char* coding, orb::DStr& out);
  // Sub-departments (type 0), device members (1) or channel members (2);
  // -1 for an unknown department or another type.
  int32_t GetDepMemberCount(const char* coding, int32_t type);
  // 0 also for a position past the end (record unchanged).
  int32_t GetSubDepInfo(const char* coding, int32_t position, DepInfo* out);
  // 0 also for a position past the end (text unchanged).
  int32_t GetDepDeviceId(const char* coding, int32_t position, orb::DStr& out);
  // Copies the device-id index in order into array[0..capacity); 0, -1 for
  // a null array or a capacity below 1. Entries past the copied ones are
  // left. Hold GetLock() around GetDeviceIdCount and this call to size the
  // array and copy the same snapshot.
  int32_t GetDeviceIdList(orb::DStr* array, int32_t capacity);
  // Entries of the device-id index.
  int32_t GetDeviceIdCount();

  int32_t GetDeviceInfo(const char* device_id, DeviceInfo* out);
  // Removes the device only; members and index entries naming it stay.
  int32_t RemoveDevice(const char* device_id);
  int32_t GetDeviceStatus(const char* device_id, int32_t* out);
  int32_t SetDeviceStatus(const char* device_id, int32_t status);
  int32_t GetEncUnitCount(const char* device_id, int32_t* out);
  // Channels in the channel table of the encoder unit with that index.
  int32_t GetEncUnitChannelCount(const char* device_id, int32_t unit_index);

  // Fills the record from the channel the id names, when the record's
  // GetType is the id's unit type.
  int32_t GetChannelInfo(const char* channel_id, ChannelInfo* out);
  // The same for the channel at a position of a unit's channel table.
  int32_t GetChannelInfoByIndex(const char* device_id, int32_t unit_type, int32_t unit_index,
                                int32_t position, ChannelInfo* out);
  bool HasChannel(const char* channel_id);

  // Checkpoint (bay) channels of the device's encoder unit with index 0.
  int32_t GetBayChannelCount(const char* device_id);
  // size must point at sizeof(BayChannelInfo); only unit type 1 ids fill.
  int32_t GetBayChannelInfo(const char* channel_id, BayChannelInfo* out, const int32_t* size);
  // The checkpoint channel whose id ends in channel_index (not a position).
  int32_t GetBayChannelInfoByIndex(const char* device_id, int32_t channel_index, BayChannelInfo* out,
                                   const int32_t* size);
  // The same for the checkpoint channel at a position of that table (0 up
  // to GetBayChannelCount), whatever its number; -1 past the end.
  int32_t GetBayChannelInfoAt(const char* device_id, int32_t position, BayChannelInfo* out,
                              const int32_t* size);
  bool HasBayChannel(const char* channel_id);
  int32_t SetBayChannelStatus(const char* channel_id, int32_t status);

  // The model's lock, for callers that use the tables below across several
  // steps (recursive: queries may run inside it).
  platform::CriticalSection& GetLock() { return m_lock; }
  // Only under GetLock().
  DGPDevMgr& GetDevMgr() { return m_devMgr; }
  DGPDep& GetRootDep() { return *m_root; }

 private:
  DGPDep* FindDepLocked(const char* coding);
  orb::DRef<DGPDevUnit> FindUnitLocked(const char* device_id, int32_t unit_type, int32_t unit_index);

  DGPTreeIndex m_index;
  orb::DRef<DGPDep> m_root;
  DGPDevMgr m_devMgr;
  platform::CriticalSection m_lock;
};

}  // namespace DGP
