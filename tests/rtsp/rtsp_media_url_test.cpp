/*
 * Runs two parsers over tables of literal text and compares the results with each row. One cuts a
 * media URL into at most four host and port pairs; the other reads the server ports and ssrc out
 * of a Transport header. Both report refusals as negative codes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rtsp/rtsp_media_url.h"

namespace {

TEST(MediaUrl, AlternativesAndAddressForms) {
  // 46 characters is the longest host accepted; one more gives -2 and leaves the slot empty.
  const std::string host46(46, 'h');
  const std::string host47(47, 'h');
  struct Case {
    std::string url;
    // Result of the first alternative alone: a malformed first URL gives -1 while the second still
    // fills slot 1 with b and port 1.
    int32_t first;
    std::vector<std::pair<std::string, uint32_t>> addrs;
  } cases[] = {
      {"rtsp://10.0.0.1:554/a|rtsp://10.0.0.2:554/a", 0, {{"10.0.0.1", 554}, {"10.0.0.2", 554}, {"", 0}, {"", 0}}},
      {"rtsp://fe80::1:8554/a", 1, {{"fe80::1", 8554}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp:10.0.0.1:554/a|rtsp://b:1/x", -1, {{"", 0}, {"b", 1}, {"", 0}, {"", 0}}},
      {"rtsp://" + host47 + ":554/a", -2, {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp://" + host46 + ":554/a", 0, {{host46, 554}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp://10.0.0.1:554", -3, {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp://10.0.0.1:70000/a", -3, {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp://10.0.0.1/a", -2, {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
      // The colon count covers the path too: such a URL reads as IPv6 and fails.
      {"rtsp://h:554/x?t=12:00:00", -3, {{"", 0}, {"", 0}, {"", 0}, {"", 0}}},
      {"rtsp://a:1/|rtsp://b:2/|rtsp://c:3/|rtsp://d:4/|rtsp://e:5/", 0, {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}}},
  };
  for (const Case& c : cases) {
    Qovra::MediaUrlAddrs a;
    Qovra::ParseMediaUrl(c.url.c_str(), &a);
    EXPECT_EQ(a.firstResult, c.first) << c.url;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(a.hosts[i], c.addrs[static_cast<size_t>(i)].first) << c.url << " #" << i;
      EXPECT_EQ(a.ports[i], c.addrs[static_cast<size_t>(i)].second) << c.url << " #" << i;
    }
  }
}

TEST(MediaUrl, ServerPortOfTheSetupAnswer) {
  struct Case {
    const char* transport;
    int32_t result;
    int32_t rtp;
    int32_t rtcp;
    const char* ssrc;
  } cases[] = {
      {"RTP/AVP;unicast;client_port=4588-4589;server_port=9000-9001", 0, 9000, 9001, ""},
      {"RTP/AVP;unicast;server_port= 9000 ;ssrc=1A2B", 0, 9000, 0, "1A2B"},
      {"RTP/AVP;unicast;server_port=9000-9001;ssrc= 77 ", 0, 9000, 9001, "77"},
      {"RTP/AVP;unicast", -1, 0, 0, ""},
      {"RTP/AVP;server_port", -2, 0, 0, ""},
      {"RTP/AVP;server_port=0-1", -3, 0, 0, ""},
      {"RTP/AVP;server_port=9000-99999", -3, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // Starting values that no row expects, so a successful parse must write all three outputs:
    // without a second port rtcp has to become 0, and without ssrc the text has to become empty.
    int32_t rtp = -1;
    int32_t rtcp = -1;
    char ssrc[32] = "x";
    EXPECT_EQ(Qovra::ParseServerPort(c.transport, &rtp, &rtcp, ssrc, sizeof ssrc), c.result) << c.transport;
    // After a refusal the outputs are not compared, so the zeros in those rows claim nothing.
    if (c.result != 0) continue;
    EXPECT_EQ(rtp, c.rtp) << c.transport;
    EXPECT_EQ(rtcp, c.rtcp) << c.transport;
    EXPECT_STREQ(ssrc, c.ssrc) << c.transport;
  }
}

}  // namespace
