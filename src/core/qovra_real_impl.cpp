/*
 * Turns each real-video call into one message for the transit module. Calls that name a camera
 * test their pointers and the login first; close, pause and resume instead record the session's
 * new delivery state with MarkMediaSession and then send its id. A lambda given to Send writes the
 * message body from the call's arguments, and Send's result goes back unchanged. No list of open
 * streams is kept here, so the caller must hold on to the number an open returned.
 */
#include "core/qovra_real_impl.h"

#include "core/qovra_cmd_catalogue.h"
#include "core/real_video_msgs.h"

namespace Qovra {

namespace {

// The stream fields both open requests carry.
void FillOpen(OpenVideoMsg& b, const char* cameraId, int32_t streamType, int32_t mediaType,
              int32_t transport) {
  // b is OpenVideoMsg, the type both open bodies convert to, so a stream field added here reaches
  // OpenVideo and OpenVideoEx alike.
  orb::DFieldCopy(b.m_cameraId, cameraId);
  b.m_streamType = streamType;
  b.m_mediaType = mediaType;
  b.m_transport = transport;
}

}  // namespace

int32_t QOVRAReal::OpenVideo(const char* cameraId, int32_t streamType, int32_t mediaType,
                             int32_t transport, QOVRAMediaDataCallback fn, void* user) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  // The lambda holds the arguments by reference, so it must not be kept or run after this call
  // returns.
  return Send<OpenVideoExMsg>(kCmdOpenVideo, kModuleTransit, [&](OpenVideoExMsg& b) {
    FillOpen(b, cameraId, streamType, mediaType, transport);
    b.m_dataCallback = fn;
    b.m_user = user;
    return true;
  });
}

int32_t QOVRAReal::OpenVideoEx(const char* cameraId, int32_t streamType, int32_t mediaType,
                               int32_t transport, const char* dstAddr, uint16_t dstPort,
                               const char* secondText) {
  if (cameraId == nullptr || dstAddr == nullptr || IsLoginMissing()) return -1;
  return Send<OpenVideoExMsgEx>(kCmdOpenVideoEx, kModuleTransit, [&](OpenVideoExMsgEx& b) {
    FillOpen(b, cameraId, streamType, mediaType, transport);
    b.m_forward = true;
    b.m_dstAddr = dstAddr;
    b.m_dstPort = dstPort;
    // The second text is optional and null becomes empty text, whereas a null dstAddr has already
    // been refused above.
    b.m_secondText = secondText != nullptr ? secondText : "";
    return true;
  });
}

int32_t QOVRAReal::CloseVideo(int32_t sessionId) {
  // Marked before the command is sent, so the new state is in place by the time the transit module
  // can see the command.
  MarkMediaSession(kMediaSessionReal, sessionId, kDeliveryClosing);
  return Send<CloseVideoExMsg>(kCmdCloseVideo, kModuleTransit, [&](CloseVideoExMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRAReal::PauseVideo(int32_t sessionId) {
  MarkMediaSession(kMediaSessionReal, sessionId, kDeliveryPaused);
  return Send<PauseVideoMsg>(kCmdPauseVideo, kModuleTransit, [&](PauseVideoMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRAReal::ResumeVideo(int32_t sessionId) {
  MarkMediaSession(kMediaSessionReal, sessionId, kDeliveryPlaying);
  return Send<ResumeVideoMsg>(kCmdResumeVideo, kModuleTransit, [&](ResumeVideoMsg& b) {
    b.m_sessionId = sessionId;
    return true;
  });
}

int32_t QOVRAReal::GetStreamUrl(const char* cameraId, int32_t streamType, int32_t mediaType,
                                int32_t transport) {
  if (cameraId == nullptr || IsLoginMissing()) return -1;
  return Send<GetStreamUrlMsg>(kCmdGetStreamUrl, kModuleTransit, [&](GetStreamUrlMsg& b) {
    orb::DFieldCopy(b.m_cameraId, cameraId);
    b.m_streamType = streamType;
    b.m_mediaType = mediaType;
    b.m_transport = transport;
    return true;
  });
}

int32_t QOVRAReal::CloseStreamUrl(int32_t sessionNumber) {
  if (IsLoginMissing()) return -1;
  return Send<CloseStreamUrlMsg>(kCmdCloseStreamUrl, kModuleTransit, [&](CloseStreamUrlMsg& b) {
    // The number travels as m_cmsSession, not as the m_sessionId of the video commands, and no
    // media session is marked.
    b.m_cmsSession = sessionNumber;
    return true;
  });
}

}  // namespace Qovra
