/*
 * Sends camera and alarm-input commands, each one gated by CheckCamera: a non-zero result goes
 * straight back to the caller, and zero lets Send fill the body and pass it on. The check reads
 * the create type from m_entity and the channel's rights from m_services. Direction and Switch
 * hold the sending code that several public calls share. Nothing is remembered between calls.
 */
#include "core/qovra_ptz_impl.h"

#include <cstring>

#include "core/ptz_msgs.h"
#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

// The (operation, type) bytes of camera operations 0..5.
struct CameraOperationCode {
  uint8_t operation;
  uint8_t type;
};
// The caller's operation number is the index, so the order of the entries is part of the
// interface: operation 4 sends the pair 2, 2.
constexpr CameraOperationCode kCameraOperations[] = {
    {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2},
};
// Derived from the table, 12 bytes in entries of 2 giving 6, so the range test follows when an
// entry is added.
constexpr int32_t kCameraOperationCount =
    static_cast<int32_t>(sizeof kCameraOperations / sizeof kCameraOperations[0]);

// Control-output commands.
constexpr int32_t kControlOutOn = 1;
constexpr int32_t kControlOutOff = 2;

}  // namespace

// Zero means go on; anything else is the negative result the operation returns. Without
// checkRight, only a null id or a missing login can refuse, and the device tree is not consulted.
int32_t QOVRAPtz::CheckCamera(const char* cameraId, bool checkRight) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  if (!checkRight) return 0;
  // The PTZ right is checked here for every create type; the device server
  // checks it again. Only the create type that works from the local tree
  // alone refuses a channel the tree does not hold: for the platform the
  // server decides, also when the host never loaded that part of the tree.
  uint64_t rights = 0;
  // A channel that is not found gives 0 for the platform create type and the negated reply code
  // otherwise. The right is tested only for channels that were found.
  if (!m_services->GetEncoderChannelRights(cameraId, &rights)) {
    return m_entity->GetCreateType() == IQOVRAFuncEntity::kCreateTypePlatform
               ? 0
               : -kReplyChannelUnknown;
  }
  if ((rights & kPtzRight) == 0) return -kReplyNoRight;
  return 0;
}

int32_t QOVRAPtz::Direction(int32_t direction, const char* cameraId, int32_t step, bool stop,
                            bool checkRight) {
  // The check's result is both the condition and the return value, so no request is made once it
  // is non-zero.
  if (const int32_t r = CheckCamera(cameraId, checkRight)) return r;
  return Send<PtzDirectionMsg>(kCmdPtzDirection, kModuleServerMgr, [&](PtzDirectionMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_direction = direction;
    b.m_step = step;
    b.m_stop = stop ? 1 : 0;
    return true;
  });
}

// With the right unchecked, this call doesn't return the codes for an unknown channel or a missing
// right.
int32_t QOVRAPtz::PtzDirection(int32_t direction, const char* cameraId, int32_t step,
                               bool stop) {
  // The plain direction move is left to the device server's check.
  return Direction(direction, cameraId, step, stop, false);
}

// Same command as PtzDirection, but here the local right check is on.
int32_t QOVRAPtz::PtzDirectionNoStop(int32_t direction, const char* cameraId, int32_t step) {
  return Direction(direction, cameraId, step, false, true);
}

int32_t QOVRAPtz::PtzCameraOperation(int32_t operation, const char* cameraId, int32_t step,
                                     bool stop) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzCameraOperationMsg>(
      kCmdPtzCameraOperation, kModuleServerMgr, [&](PtzCameraOperationMsg& b) {
        orb::DFieldCopy(b.m_cameraId, cameraId);
        // Keeps the index inside the table; the operation number comes from the caller unchecked.
        if (operation >= 0 && operation < kCameraOperationCount) {
          b.m_operation = kCameraOperations[operation].operation;
          b.m_operType = kCameraOperations[operation].type;
        }
        b.m_step = step;
        b.m_stop = stop ? 1 : 0;
        return true;
      });
}

int32_t QOVRAPtz::PtzSit(const char* cameraId, int32_t x, int32_t y, int32_t z) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzSitMsg>(kCmdPtzSit, kModuleServerMgr, [&](PtzSitMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_x = x;
    b.m_y = y;
    b.m_z = z;
    return true;
  });
}

int32_t QOVRAPtz::PtzLockCamera(const char* cameraId, int32_t command) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzLockCameraMsg>(kCmdPtzLockCamera, kModuleServerMgr, [&](PtzLockCameraMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_command = command;
    // The lock value comes from m_services when the body is filled, not from the caller.
    b.m_value = m_services->GetPtzLockValue();
    return true;
  });
}

// Light, wiper and infrared share one command and differ only in the switch code.
int32_t QOVRAPtz::Switch(int32_t code, const char* cameraId, bool on) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzOpenOperMsg>(kCmdPtzOpenOper, kModuleServerMgr, [&](PtzOpenOperMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_switchCode = code;
    b.m_on = on ? 1 : 0;
    return true;
  });
}

int32_t QOVRAPtz::PtzLightControl(const char* cameraId, bool on) {
  return Switch(kPtzLight, cameraId, on);
}

int32_t QOVRAPtz::PtzRainBrushControl(const char* cameraId, bool on) {
  return Switch(kPtzWiper, cameraId, on);
}

int32_t QOVRAPtz::PtzInfraredControl(const char* cameraId, bool on) {
  return Switch(kPtzInfrared, cameraId, on);
}

int32_t QOVRAPtz::QueryPrePoint(const char* cameraId) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzPointQueryMsg>(kCmdPtzPointQuery, kModuleCms, [&](PtzPointQueryMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    return true;
  });
}

int32_t QOVRAPtz::PtzPrePointOperation(int32_t operation, const char* cameraId, int32_t number,
                                       const char* name) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzPrePointOperMsg>(kCmdPtzPrePointOper, kModuleServerMgr,
                                  [&](PtzPrePointOperMsg& b) {
                                    orb::DFieldCopy(b.m_cameraId, cameraId);
                                    b.m_operation = operation;
                                    b.m_point = number;
                                    // The name is copied whatever the operation, and may be null.
                                    orb::DFieldCopy(b.m_name, name);
                                    return true;
                                  });
}

int32_t QOVRAPtz::QueryCruise(const char* cameraId) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzCruiseQueryMsg>(kCmdPtzCruiseQuery, kModuleCms, [&](PtzCruiseQueryMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    return true;
  });
}

int32_t QOVRAPtz::SaveCruise(const char* cameraId, const char* data, int32_t length) {
  // Tested first, so a negative length gives -1 even for an unknown camera, and the cast below
  // can't turn it into a huge size.
  if (length < 0) return -1;
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzSaveCruiseMsg>(kCmdPtzSaveCruise, kModuleCms, [&](PtzSaveCruiseMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    const uint32_t n = static_cast<uint32_t>(length);
    // The track is text: at most length characters of it.
    const size_t text = data != nullptr ? strnlen(data, n) : 0;
    if (n == 0) return true;
    // The body gets the caller's length, not the text's. For length 10 and the text "abc", strnlen
    // gives 3, so 10 bytes are allocated and 3 are copied.
    if (!b.m_data.Allocate(n)) return false;
    // The test keeps a null data pointer away from memcpy, which must not be given one even for
    // zero bytes.
    if (text != 0) std::memcpy(b.m_data.Data(), data, text);
    return true;
  });
}

int32_t QOVRAPtz::PtzControlOut(const char* cameraId, bool on) {
  if (const int32_t r = CheckCamera(cameraId, true)) return r;
  return Send<PtzCtrlOutMsg>(kCmdPtzCtrlOut, kModuleServerMgr, [&](PtzCtrlOutMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    // Off is 2 here, not 0 as in the on and enable flags of the other commands.
    b.m_command = on ? kControlOutOn : kControlOutOff;
    return true;
  });
}

int32_t QOVRAPtz::QueryAlarmIn(const char* channelId) {
  // Checked without the right, so the id does not have to be an encoder channel of the device
  // tree.
  if (const int32_t r = CheckCamera(channelId, false)) return r;
  return Send<QueryAlarmInMsg>(kCmdQueryAlarmIn, kModuleServerMgr, [&](QueryAlarmInMsg& b) {
    orb::DFieldCopy(b.m_cameraId, channelId);
    return true;
  });
}

int32_t QOVRAPtz::AlarmInEnable(const char* channelId, bool enable) {
  // As in QueryAlarmIn, only a null id or a missing login stops the request here, even though this
  // call changes a setting.
  if (const int32_t r = CheckCamera(channelId, false)) return r;
  return Send<AlarmInEnableMsg>(kCmdAlarmInEnable, kModuleServerMgr, [&](AlarmInEnableMsg& b) {
    orb::DFieldCopy(b.m_cameraId, channelId);
    b.m_enable = enable ? 1 : 0;
    return true;
  });
}

}  // namespace Qovra
