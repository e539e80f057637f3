/*
 * Fills the fixed-size text fields of an outgoing request. BuildRtspRequest resets the message,
 * picks the method, writes URI, CSeq and Session, then leaves the rest to SetTransport for a setup
 * or SetPlayHeaders for other operations. Text goes through PrintField, whose refusal becomes
 * kRtspBuildTooLong. A build can stop midway with some fields already written, so out is a
 * complete request only on kRtspBuildOk.
 */
#include "rtsp/rtsp_request_form.h"

#include <cinttypes>
#include <cstring>

#include "base/d_str.h"
#include "platform/clock.h"
#include "protocol/http_common.h"
#include "rtsp/rtsp_session_header.h"

namespace {

constexpr int32_t kMaxUrlAlternatives = 4;

// Prints into a field of its own size, refusing instead of cutting.
template <size_t N, typename... Args>
bool PrintField(char (&field)[N], const char* format, Args... args) {
  // The spare bytes let an overlong text show itself: with N = 8 seven characters fit, and an
  // eighth still goes into wide and is refused by the length check. The field is written only
  // after that check, so a refusal leaves it untouched.
  char wide[N + 2];
  const int32_t n = orb::DSnprintf(wide, static_cast<int32_t>(sizeof wide), format, args...);
  if (n < 0 || n >= static_cast<int32_t>(N)) return false;
  std::memcpy(field, wide, static_cast<size_t>(n) + 1);
  return true;
}

// The alternative of index in a '|'-separated URL; empty past the last.
void UrlAlternative(const char* url, uint32_t index, const char** begin, size_t* len) {
  const char* p = url != nullptr ? url : "";
  // Empty alternatives count: in "a||b" index 1 is empty and index 2 is "b". An index of 4 or more
  // ends in the empty result.
  for (uint32_t i = 0; i < static_cast<uint32_t>(kMaxUrlAlternatives); ++i) {
    const char* bar = std::strchr(p, '|');
    const size_t n = bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p);
    if (i == index) {
      *begin = p;
      *len = n;
      return;
    }
    if (bar == nullptr) break;
    p = bar + 1;
  }
  *begin = "";
  *len = 0;
}

int32_t SetTransport(const RtspRequestForm& form, HTTPRequest* out) {
  bool ok;
  // The order decides: destination wins over clientRtpPort, and transport is looked at only when
  // both are unset. The second port is the first plus one, so 6000 gives "6000-6001".
  if (form.destination) {
    ok = PrintField(out->m_transport, "RTP/AVP/UDP;unicast;destination=%s;client_port=%d-%d",
                    form.destinationHost != nullptr ? form.destinationHost : "",
                    static_cast<int>(form.destinationPort), static_cast<int>(form.destinationPort) + 1);
  } else if (form.clientRtpPort != 0) {
    ok = PrintField(out->m_transport, "RTP/AVP/UDP;unicast;client_port=%d-%d", form.clientRtpPort,
                    form.clientRtpPort + 1);
  } else if (form.transport == kRtpInterleaved) {
    ok = PrintField(out->m_transport, "%s", "RTP/AVP/TCP; interleaved=0-1");
  } else {
    ok = PrintField(out->m_transport, "%s", "RTP/AVP/KXTP;unicast");
  }
  return ok ? kRtspBuildOk : kRtspBuildTooLong;
}

bool SetClockRange(int64_t start, int64_t end, HTTPRequest* out) {
  char from[32];
  char to[32];
  // A negative time formats as empty text, which leaves that side of the dash blank.
  FormatRtspClock(start, from, sizeof from);
  FormatRtspClock(end, to, sizeof to);
  return PrintField(out->m_range, "clock=%s-%s", from, to);
}

int32_t SetPlayHeaders(const RtspRequestForm& form, HTTPRequest* out) {
  bool ok = true;
  switch (form.operation) {
    case kRtspFormPlay:
      // Leaving here keeps ok true, so a PLAY that is not playback succeeds without Speed or
      // Range.
      if (form.mediaType != 2) break;
      ok = form.speedMode == 1 ? PrintField(out->m_speed, "%.3f", static_cast<double>(form.speed))
                               : PrintField(out->m_speed, "%s", "full");
      if (ok && form.rangeMode == 0) {
        // Two set times give a clock range and two zeros give "0"; with just one of them set no
        // Range is written.
        if (form.start != 0 && form.end != 0) {
          ok = SetClockRange(form.start, form.end, out);
        } else if (form.start == 0 && form.end == 0) {
          ok = PrintField(out->m_range, "%d", 0);
        }
      }
      break;
    case kRtspFormPlayFromOffset:
      // start is a byte offset here: 4096 gives "byte=4096-", and end is not used.
      ok = PrintField(out->m_range, "byte=%" PRIu64 "-", static_cast<uint64_t>(form.start));
      break;
    case kRtspFormPlayRange:
      // Unlike kRtspFormPlay, this writes the range whatever mediaType and rangeMode say, and sets
      // no Speed.
      ok = SetClockRange(form.start, form.end, out);
      break;
    // Pause and teardown come through here and need no further header.
    default:
      break;
  }
  return ok ? kRtspBuildOk : kRtspBuildTooLong;
}

int32_t MethodOf(int32_t operation) {
  switch (operation) {
    case kRtspFormSetup: return kHTTPMethodSetup;
    case kRtspFormPlay:
    case kRtspFormPlayFromOffset:
    case kRtspFormPlayRange: return kHTTPMethodPlay;
    case kRtspFormPause: return kHTTPMethodPause;
    case kRtspFormTeardown: return kHTTPMethodTeardown;
    default: return kHTTPMethodNone;
  }
}

}  // namespace

int32_t FormatRtspClock(int64_t t, char* out, int32_t size) {
  if (out == nullptr || size < 1) return 0;
  // Emptied before the range check, so a refused time still leaves a terminated string.
  out[0] = '\0';
  if (t < 0) return 0;
  platform::SystemTime local;
  platform::UnixMsToLocalTime(t * 1000, &local);
  return orb::DSnprintf(out, size, "%04d%02d%02dT%02d%02d%02dZ", local.year, local.month, local.day,
                        local.hour, local.minute, local.second);
}

int32_t BuildRtspRequest(const RtspRequestForm& form, HTTPRequest* out) {
  out->Reset();
  out->m_protocol = kHTTPProtocolRtsp;
  out->m_method = MethodOf(form.operation);
  if (out->m_method == kHTTPMethodNone) return kRtspBuildUnknownOperation;
  const char* alt = "";
  size_t altLen = 0;
  UrlAlternative(form.url, form.candidate, &alt, &altLen);
  // The alternative is not terminated at its '|', so its length bounds the print: "a/1|b/2" with
  // candidate 1 and token 7 gives "b/2?token=7".
  if (!PrintField(out->m_uri, "%.*s?token=%lu", static_cast<int>(altLen), alt,
                  static_cast<unsigned long>(form.token)) ||
      !PrintField(out->m_cseq, "%lu", static_cast<unsigned long>(form.cseq))) {
    return kRtspBuildTooLong;
  }
  // Only the id goes back: parameters such as ";timeout=" belong to the
  // server's answer, not to requests.
  RtspSessionHeader session;
  switch (ReadRtspSession(form.session != nullptr ? form.session : "", &session)) {
    case RtspSessionRead::kTooLong:
      return kRtspBuildTooLong;
    case RtspSessionRead::kOk:
      // The id is a view into form.session and may be followed by parameters, hence the explicit
      // length: "12;timeout=60" sends "12". An id within kRtspSessionIdMax must still fit
      // m_session.
      if (!PrintField(out->m_session, "%.*s", static_cast<int>(session.id.size()), session.id.data())) {
        return kRtspBuildTooLong;
      }
      break;
    case RtspSessionRead::kEmpty:
      break;
  }
  if (form.operation == kRtspFormSetup) return SetTransport(form, out);
  return SetPlayHeaders(form, out);
}

int32_t BuildRtspOptions(uint32_t cseq, HTTPRequest* out) {
  out->Reset();
  out->m_protocol = kHTTPProtocolRtsp;
  out->m_method = kHTTPMethodOptions;
  out->m_uri[0] = '*';
  out->m_uri[1] = '\0';
  return PrintField(out->m_cseq, "%lu", static_cast<unsigned long>(cseq)) ? kRtspBuildOk : kRtspBuildTooLong;
}
