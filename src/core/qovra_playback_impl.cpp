/*
 * Checks a playback call's arguments and, where the call needs it, the login, then has Send build
 * the typed body through a lambda that copies the arguments in. The starts share fill helpers: the
 * file or time helper writes the common fields, and a forwarded start adds its destination to the
 * same body with a second helper. Stop and resume also set the session's state in m_services
 * before they send. The lambdas capture by reference, so they are valid only while the call runs.
 */
#include "core/qovra_playback_impl.h"

#include "base/d_logger.h"
#include "core/qovra_cmd_catalogue.h"

namespace Qovra {

namespace {

constexpr char kLogModule[] = "QOVRAPlayback";

// The fields of a by-file start taken from the file record.
void FillFile(StartPbByFileMsg& b, const char* cameraId, const PbFileInfo& file) {
  // Both by-file bodies and both file records are accepted through their common base, so one
  // helper serves the direct and the forwarded start. The caller must have refused a null file
  // already, as the record arrives here by reference.
  orb::DFieldCopy(b.m_cameraId, cameraId);
  b.m_source = file.m_source;
  b.m_transport = file.m_transport;
  orb::DFieldCopy(b.m_fileName, file.m_fileName);
  b.m_storageServerId = file.m_storageServerId;
  orb::DFieldCopy(b.m_diskId, file.m_diskId);
  b.m_fileHandle = file.m_fileHandle;
  b.m_beginTime = file.m_beginTime;
  b.m_endTime = file.m_endTime;
}

// Fills the fields common to both by-time starts. The two times are not compared, so a reversed
// span goes out as given.
void FillTime(StartPbByTimeMsg& b, const char* cameraId, int32_t source, int64_t beginTime,
              int64_t endTime, int32_t transport) {
  orb::DFieldCopy(b.m_cameraId, cameraId);
  b.m_source = source;
  b.m_beginTime = beginTime;
  b.m_endTime = endTime;
  b.m_transport = transport;
}

// Turns a plain start into a forwarded one. Either text may be null and is then stored empty,
// since the fields are set from the pointers directly and not through DFieldCopy.
void FillForward(StreamForwardFields& b, const char* dstAddr, uint32_t dstPort,
                 const char* secondText) {
  b.m_forward = true;
  b.m_dstAddr = dstAddr != nullptr ? dstAddr : "";
  b.m_dstPort = dstPort;
  b.m_secondText = secondText != nullptr ? secondText : "";
}

}  // namespace

int32_t QOVRAPlayback::QueryRecord(const char* cameraId, int32_t source, int32_t recordType,
                                   int64_t beginTime, int64_t endTime) {
  // A null camera and a missing login both give -1 without a log line, so the caller can't tell
  // them apart.
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  return Send<QueryRecordMsg>(kCmdQueryRecord, kModuleCms, [&](QueryRecordMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_source = source;
    b.m_recordType = recordType;
    b.m_beginTime = beginTime;
    b.m_endTime = endTime;
    return true;
  });
}

int32_t QOVRAPlayback::QueryDateHasRecord(const char* cameraId, int32_t source, int32_t value,
                                          int64_t beginTime, int64_t endTime) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  return Send<QueryDateHasRecordMsg>(
      kCmdQueryDateHasRecord, kModuleCms, [&](QueryDateHasRecordMsg& b) {
        b.m_value = value;
        orb::DFieldCopy(b.m_cameraId, cameraId);
        b.m_source = source;
        b.m_beginTime = beginTime;
        b.m_endTime = endTime;
        return true;
      });
}

int32_t QOVRAPlayback::StartPlaybackByFileBlock(const char* cameraId, const void* /*block*/,
                                                QOVRAMediaDataCallback /*fn*/, void* /*user*/) {
  // Every path of this method returns -1; this test only adds the log line for a null camera.
  if (cameraId == nullptr) {
    ORB_LOG_ERROR(kLogModule, "bad cameraId [%s]", "(null)");
    return -1;
  }
  // No module serves a start from a raw block; saying so beats a success
  // for a request that was never made.
  return -1;
}

int32_t QOVRAPlayback::StartPlaybackByFile(const char* cameraId, const PbFileInfo* file,
                                           QOVRAMediaDataCallback fn, void* user) {
  if (cameraId == nullptr || file == nullptr || IsLoginMissing()) return -1;
  return Send<StartPbByFileExMsg>(
      kCmdStartPbByFile, kModuleTransit,
      [&](StartPbByFileExMsg& b) {
        FillFile(b, cameraId, *file);
        // The callback and its user pointer travel inside the body, next to the file's fields. A
        // null fn is not refused here.
        b.m_dataCallback = fn;
        b.m_user = user;
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::StartPlaybackByFileEx(const char* cameraId, const PbFileInfoEx* file) {
  if (cameraId == nullptr || file == nullptr || IsLoginMissing()) return -1;
  return Send<StartPbByFileExMsgEx>(
      kCmdStartPbByFileEx, kModuleTransit,
      [&](StartPbByFileExMsgEx& b) {
        FillFile(b, cameraId, *file);
        // FillForward takes plain pointers and can't know the size of a field. These copies have
        // the same size as the record's fields and are ended by DFieldCopy, so a text that fills
        // its field is not read past its end.
        char dst[sizeof file->m_dstAddr];
        char second[sizeof file->m_secondText];
        orb::DFieldCopy(dst, file->m_dstAddr);
        orb::DFieldCopy(second, file->m_secondText);
        FillForward(b, dst, static_cast<uint32_t>(file->m_dstPort), second);
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::StartPlaybackByTime(const char* cameraId, int32_t source,
                                           int64_t beginTime, int64_t endTime,
                                           int32_t transport, QOVRAMediaDataCallback fn,
                                           void* user) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  // Leaves out kAnyCreateType, so Send applies its default create-type rule here, while the
  // forwarded start by time passes for any create type.
  return Send<StartPbByTimeExMsg>(kCmdStartPbByTime, kModuleTransit, [&](StartPbByTimeExMsg& b) {
    FillTime(b, cameraId, source, beginTime, endTime, transport);
    b.m_dataCallback = fn;
    b.m_user = user;
    return true;
  });
}

int32_t QOVRAPlayback::StartPlaybackByTimeEx(const char* cameraId, int32_t source,
                                             int64_t beginTime, int64_t endTime,
                                             int32_t transport, const char* dstAddr,
                                             uint16_t dstPort, const char* secondText) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  // Runs after the login test, so the log line appears only when the login is present and the
  // destination itself is unusable. An empty but non-null address passes.
  if (dstAddr == nullptr || dstPort == 0) {
    ORB_LOG_ERROR(kLogModule, "dstIp is NULL or dstPort is 0");
    return -1;
  }
  return Send<StartPbByTimeExMsgEx>(
      kCmdStartPbByTimeEx, kModuleTransit,
      [&](StartPbByTimeExMsgEx& b) {
        FillTime(b, cameraId, source, beginTime, endTime, transport);
        FillForward(b, dstAddr, dstPort, secondText);
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::StopPlayback(int32_t sessionId) {
  // The state is set before the request is made and is not put back, so the session stays marked
  // as closing even if Send returns -1. There is no login test, so a playback can still be stopped
  // once the login is gone.
  m_services->SetMediaSessionState(kMediaSessionPlayback, sessionId, kDeliveryClosing);
  return Send<StopPlaybackExMsg>(kCmdStopPlayback, kModuleTransit, [&](StopPlaybackExMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

// Leaves the session's state as it is; only stop and resume change it.
int32_t QOVRAPlayback::PausePlayback(int32_t sessionId) {
  return Send<PausePlaybackMsg>(kCmdPausePlayback, kModuleTransit, [&](PausePlaybackMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRAPlayback::ResumePlayback(int32_t sessionId, float speed) {
  // Must come before the state change: otherwise a call refused for the missing login would leave
  // the session marked as playing with no resume request behind it.
  if (IsLoginMissing()) return -1;
  m_services->SetMediaSessionState(kMediaSessionPlayback, sessionId, kDeliveryPlaying);
  return Send<ResumePlaybackMsg>(kCmdResumePlayback, kModuleTransit, [&](ResumePlaybackMsg& b) {
    b.m_sessionId = sessionId;
    b.m_speed = speed;
    return true;
  });
}

int32_t QOVRAPlayback::SeekPlayback(int32_t sessionId, int64_t beginTime, int64_t endTime) {
  if (IsLoginMissing()) return -1;
  // Only the request carries the new span; the session's state in m_services is not touched by a
  // seek.
  return Send<SeekPlaybackMsg>(kCmdSeekPlayback, kModuleTransit, [&](SeekPlaybackMsg& b) {
    b.m_sessionId = sessionId;
    b.m_beginTime = beginTime;
    b.m_endTime = endTime;
    return true;
  });
}

// Sends the same two values as a resume, but under its own command and without marking the session
// as playing, so a paused session's state does not change here.
int32_t QOVRAPlayback::SetPlaybackSpeed(int32_t sessionId, float speed) {
  if (IsLoginMissing()) return -1;
  return Send<SetSpeedPlaybackMsg>(kCmdSetSpeedPlayback, kModuleTransit,
                                   [&](SetSpeedPlaybackMsg& b) {
                                     b.m_sessionId = sessionId;
                                     b.m_speed = speed;
                                     return true;
                                   });
}

int32_t QOVRAPlayback::QueryAlarmRecord(const char* alarmId) {
  // The alarm id is the only key of this query, so a null one is refused instead of being sent
  // empty.
  if (alarmId == nullptr || IsLoginMissing()) return -1;
  return Send<QueryAlarmRecordMsg>(
      kCmdQueryAlarmRecord, kModuleCms,
      [&](QueryAlarmRecordMsg& b) {
        orb::DFieldCopy(b.m_alarmId, alarmId);
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::QueryTagInfo(const char* cameraId, int64_t beginTime, int64_t endTime,
                                    int32_t source, int32_t owner, const char* subject) {
  // Only the login is required. The camera and the subject are not tested for null, unlike the
  // camera in the record queries.
  if (IsLoginMissing()) return -1;
  return Send<QueryTagInfoMsg>(
      kCmdQueryTagInfo, kModuleCms,
      [&](QueryTagInfoMsg& b) {
        b.m_source = source;
        orb::DFieldCopy(b.m_cameraId, cameraId);
        b.m_beginTime = beginTime;
        b.m_endTime = endTime;
        b.m_owner = owner;
        orb::DFieldCopy(b.m_subject, subject);
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::OperatorTagInfo(RecordTagInfo tag, int32_t operType) {
  if (IsLoginMissing()) return -1;
  return Send<OperatorTagInfoMsg>(
      kCmdOperatorTagInfo, kModuleCms,
      [&](OperatorTagInfoMsg& b) {
        b.m_operType = operType;
        // The assignment brings over the whole record, including the fields that are not text. The
        // text copies have to follow it, or it would overwrite the ended texts with the caller's
        // raw ones.
        b.m_tag = tag;
        // The tag's texts are the caller's: each ends inside its field.
        orb::DFieldCopy(b.m_tag.m_cameraId, tag.m_cameraId);
        orb::DFieldCopy(b.m_tag.m_subject, tag.m_subject);
        orb::DFieldCopy(b.m_tag.m_content, tag.m_content);
        orb::DFieldCopy(b.m_tag.m_url, tag.m_url);
        return true;
      },
      kAnyCreateType);
}

int32_t QOVRAPlayback::OperatorTagImage(int32_t operation, const char* remotePath,
                                        const char* localPath) {
  if (IsLoginMissing()) return -1;
  return Send<OperatorTagImageMsg>(
      kCmdOperatorTagImage, kModuleFtp,
      [&](OperatorTagImageMsg& b) {
        // The three values are passed on unchecked; the paths are not tested for null here.
        b.SetTransfer(operation, remotePath, localPath);
        return true;
      },
      kAnyCreateType);
}

}  // namespace Qovra
