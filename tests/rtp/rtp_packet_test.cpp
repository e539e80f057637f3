/*
 * Checks the RTP and RTCP building blocks against bytes written out in hex: header parsing, pooled
 * packets, report writers, the walk over a compound datagram, the byte FIFO and the cutting of a
 * TCP stream into packets. The parsers take plain memory and a length, so they run on hand-made
 * arrays. The RTP and RTCP pools are shared by the whole process, so reuse is told by comparing
 * packet addresses. Unpooled packets are counted by hand, with AddRef after creation and Release
 * at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <vector>

#include "rtp/fifo_buffer.h"
#include "rtp/packet_pool.h"
#include "rtp/rtcp_packet.h"
#include "rtp/rtp_packet.h"
#include "rtp/rtp_tcp_framing.h"
#include "rtp/hex_bytes.h"

namespace {

// One datagram and what parsing it must give; the two lengths are compared only for kOk, so the
// failing rows leave them 0.
struct HeaderCase {
  const char* name;
  const char* hex;
  RtpParse result;
  int32_t header;
  int32_t payload;
};

TEST(RtpHeader, ParsesCsrcExtensionAndPaddingFromGoldenBytes) {
  // The header length is 12, plus 4 for each CSRC, plus 4 and the extension words: two CSRC and
  // one word give 12 + 8 + 4 + 4 = 28. The last byte of a padded packet counts the padding, itself
  // included, so five bytes ending in 3 leave a payload of 2. Too few bytes are reported before a
  // wrong version, and a wrong version is refused even when the padding is sound.
  const HeaderCase cases[] = {
      {"plain", "80 60 12 34 00 00 00 64 de ad be ef  aa bb cc", RtpParse::kOk, 12, 3},
      {"two csrc", "82 e0 00 01 00 00 00 01 00 00 00 02  00 00 00 0a 00 00 00 0b  ff", RtpParse::kOk, 20, 1},
      {"csrc and extension of one word",
       "92 60 00 01 00 00 00 01 00 00 00 02  00 00 00 0a 00 00 00 0b  be de 00 01 11 22 33 44  55 66",
       RtpParse::kOk, 28, 2},
      {"padding of three", "a0 60 00 01 00 00 00 01 00 00 00 02  41 42 00 00 03", RtpParse::kOk, 12, 2},
      {"padding count 0", "a0 60 00 01 00 00 00 01 00 00 00 02  41 42 00", RtpParse::kBadPadding, 0, 0},
      {"padding past payload", "a0 60 00 01 00 00 00 01 00 00 00 02  41 09", RtpParse::kBadPadding, 0, 0},
      {"padding without payload", "a0 60 00 01 00 00 00 01 00 00 00 02", RtpParse::kBadPadding, 0, 0},
      {"shorter than fixed header", "80 60 00 01 00 00 00 01 00 00 00", RtpParse::kTooShort, 0, 0},
      {"csrc list cut", "83 60 00 01 00 00 00 01 00 00 00 02  00 00 00 0a", RtpParse::kTooShort, 0, 0},
      {"extension word missing", "90 60 00 01 00 00 00 01 00 00 00 02  be de", RtpParse::kTooShort, 0, 0},
      {"extension longer than bytes", "90 60 00 01 00 00 00 01 00 00 00 02  be de 00 02 11 22 33 44",
       RtpParse::kTooShort, 0, 0},
      {"header only", "80 00 00 00 00 00 00 00 00 00 00 00", RtpParse::kOk, 12, 0},
      {"version 0", "00 60 12 34 00 00 00 64 de ad be ef  aa bb cc", RtpParse::kBadVersion, 0, 0},
      {"version 1", "40 60 12 34 00 00 00 64 de ad be ef  aa bb cc", RtpParse::kBadVersion, 0, 0},
      {"version 3", "c0 60 12 34 00 00 00 64 de ad be ef  aa bb cc", RtpParse::kBadVersion, 0, 0},
      {"version 3 with sound padding", "e0 60 00 01 00 00 00 01 00 00 00 02  41 42 00 00 03", RtpParse::kBadVersion, 0,
       0},
      {"version 1 too short", "40 60 00 01", RtpParse::kTooShort, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    const std::vector<uint8_t> bytes = HexBytes(c.hex);
    RtpHeaderView view;
    EXPECT_EQ(ParseRtpHeader(bytes.data(), static_cast<int32_t>(bytes.size()), &view), c.result) << c.name;
    if (c.result != RtpParse::kOk) continue;
    EXPECT_EQ(view.headerLength, c.header) << c.name;
    EXPECT_EQ(view.payloadLength, c.payload) << c.name;
  }
}

TEST(RtpHeader, ReadsTheFixedFields) {
  const std::vector<uint8_t> bytes = HexBytes("80 e1 12 34 00 00 00 64 de ad be ef");
  RtpHeaderView view;
  ASSERT_EQ(ParseRtpHeader(bytes.data(), 12, &view), RtpParse::kOk);
  // Marker and type share the byte 0xe1: the top bit is the marker, the low seven bits are 0x61.
  EXPECT_TRUE(view.marker);
  EXPECT_EQ(view.payloadType, 0x61);
  EXPECT_EQ(view.sequence, 0x1234);
  EXPECT_EQ(view.timestamp, 100u);
  EXPECT_EQ(view.ssrc, 0xdeadbeefu);
}

// Starts each test with both pools empty, so that free counts and the packet handed out next
// depend on that test alone.
class PooledPackets : public ::testing::Test {
 protected:
  void SetUp() override {
    CPacketPool::RtpPool().Purge();
    CPacketPool::RtcpPool().Purge();
  }
  // A registered user for the length of the test; when the last one goes, the free packets are
  // purged.
  CPacketPoolUser m_user;
};

TEST_F(PooledPackets, HeaderLengthCountsCsrcAndExtension) {
  orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  const std::vector<uint8_t> head = HexBytes("92 60 00 01 00 00 00 01 00 00 00 02 00 00 00 0a 00 00 00 0b be de 00 01");
  std::memcpy(p->Bytes(), head.data(), head.size());
  // 12 + 8 + 4 + 4: the length comes from the header fields, as only 24 bytes were written and the
  // extension word itself was not.
  EXPECT_EQ(p->HeaderLength(), 28);
}

TEST_F(PooledPackets, SetPayloadRefusesWhatDoesNotFitTheArea) {
  orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  std::vector<uint8_t> data(5109, 0x5a);
  // With the 12-byte header, 5108 bytes fill 5120, so 5109 is one too many; the refusal leaves the
  // payload length at 0.
  EXPECT_EQ(p->SetPayload(data.data(), 5109), -1);
  EXPECT_EQ(p->GetPayloadLength(), 0);
  EXPECT_EQ(p->SetPayload(data.data(), 5108), 0);
  int32_t len = 0;
  const uint8_t* payload = p->GetPayload(&len);
  EXPECT_EQ(len, 5108);
  EXPECT_EQ(payload, p->Bytes() + 12);
}

TEST_F(PooledPackets, InterleavePrefixFramesHeaderAndPayload) {
  orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  p->SetMarkerAndType(false, 97);
  p->SetSequence(0x0102);
  p->SetTimestamp(7);
  const uint8_t payload[] = {'a', 'b', 'c'};
  ASSERT_EQ(p->SetPayload(payload, 3), 0);
  // Comes after SetPayload, because the prefix carries the length of header and payload: 12 + 3 =
  // 15, sent as 00 0f, which makes 19 with the 4 prefix bytes.
  p->MakeInterleavePrefix();
  EXPECT_EQ(p->FramedLength(), 19);
  const std::vector<uint8_t> framed(p->Prefix(), p->Prefix() + p->FramedLength());
  EXPECT_EQ(framed, HexBytes("24 00 00 0f  80 61 01 02 00 00 00 07 00 00 00 00  61 62 63"));
}

TEST_F(PooledPackets, ReleasedRtpPacketComesBackClearedAndFullPoolDeletes) {
  orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
  p->Bytes()[0] = 0x9f;
  p->Bytes()[100] = 0x77;
  const uint8_t payload[] = {1, 2};
  p->SetPayload(payload, 2);
  // Kept only to compare addresses; it holds no reference, so the next line gives the packet back.
  const CRTPPacket* released = p.Get();
  p = nullptr;
  orb::DRef<CRTPPacket> again = CPacketPool::GetRTPPacket();
  EXPECT_EQ(again.Get(), released);
  EXPECT_EQ(again->Bytes()[0], 0x80);
  EXPECT_EQ(again->Bytes()[100], 0);
  EXPECT_EQ(again->GetPayloadLength(), 0);
  again = nullptr;

  std::vector<orb::DRef<CRTPPacket>> taken;
  // One more than the pool keeps, so on release the last one finds it full and is deleted.
  for (int i = 0; i < CPacketPool::kMaxFree + 1; ++i) taken.push_back(CPacketPool::GetRTPPacket());
  taken.clear();
  EXPECT_EQ(CPacketPool::RtpPool().FreeCount(), CPacketPool::kMaxFree);
}

// The clear on release covers what was written, however it was written: a
// received packet, a payload set after it, raw bytes through the area.
TEST_F(PooledPackets, ReleasedRtpPacketIsZeroedWhateverWroteIntoIt) {
  const std::vector<uint8_t> big(3000, 0x5a);
  const struct {
    const char* name;
    int32_t received;  // bytes taken as received, -1 for none
    bool payloadAfter;
    bool rawFill;
  } cases[] = {
      {"small received packet", 40, false, false},
      {"received, then a larger payload", 40, true, false},
      {"raw bytes over the whole area", -1, false, true},
      {"received bytes that are no packet", 5, false, false},
  };
  for (const auto& c : cases) {
    orb::DRef<CRTPPacket> p = CPacketPool::GetRTPPacket();
    if (c.rawFill) std::fill(p->Bytes(), p->Bytes() + CRTPPacket::kCapacity, uint8_t{0xff});
    if (c.received >= 0) {
      std::fill(p->Bytes(), p->Bytes() + c.received, uint8_t{0x33});
      p->Bytes()[0] = 0x80;
      p->TakeReceived(c.received);
    }
    if (c.payloadAfter) {
      // With the header the packet now holds 3012 bytes after a receive of 40; a clear that went
      // by the received size would leave the rest behind.
      EXPECT_EQ(p->SetPayload(big.data(), static_cast<int32_t>(big.size())), 0) << c.name;
    }
    // Dirties the four bytes before the header, so the last check shows that they are cleared too.
    p->MakeInterleavePrefix();
    const CRTPPacket* released = p.Get();
    p = nullptr;
    orb::DRef<CRTPPacket> again = CPacketPool::GetRTPPacket();
    ASSERT_EQ(again.Get(), released) << c.name;
    EXPECT_EQ(again->Bytes()[0], 0x80) << c.name;
    EXPECT_TRUE(std::all_of(again->Bytes() + 1, again->Bytes() + CRTPPacket::kCapacity, [](uint8_t b) { return b == 0; }))
        << c.name;
    EXPECT_TRUE(std::all_of(again->Prefix(), again->Bytes(), [](uint8_t b) { return b == 0; })) << c.name;
  }
}

// Unlike an RTP packet, an RTCP packet is not cleared on release, so whoever takes one must Fill
// or Reset it before relying on its contents.
TEST_F(PooledPackets, ReleasedRtcpPacketKeepsItsBytesUntilRefilled) {
  orb::DRef<CRTCPPacket> p = CPacketPool::GetRTCPPacket();
  const std::vector<uint8_t> rr = HexBytes("81 c9 00 07 00 00 00 01");
  p->Fill(rr.data(), static_cast<int32_t>(rr.size()));
  const CRTCPPacket* released = p.Get();
  p = nullptr;
  orb::DRef<CRTCPPacket> again = CPacketPool::GetRTCPPacket();
  ASSERT_EQ(again.Get(), released);
  EXPECT_EQ(again->Length(), 8);
  EXPECT_EQ(again->GetType(), kRtcpRR);
  again->Reset(kRtcpSDES);
  EXPECT_EQ(again->Bytes()[0], 0x80);
  EXPECT_EQ(again->Bytes()[4], 0);
}

TEST(PacketPool, LastUserLeavingPurgesFreePacketsAndALateReleaseIsSafe) {
  orb::DRef<CRTPPacket> late;
  {
    CPacketPoolUser user;
    CPacketPool::GetRTPPacket();  // taken and given back at once
    EXPECT_GE(CPacketPool::RtpPool().FreeCount(), 1);
    late = CPacketPool::GetRTPPacket();
  }
  EXPECT_EQ(CPacketPool::RtpPool().FreeCount(), 0);
  late = nullptr;  // the pool outlives its users: the packet is kept, not lost
  EXPECT_EQ(CPacketPool::RtpPool().FreeCount(), 1);
  CPacketPool::RtpPool().Purge();
}

// The receiver report and source description the RTP session sends.
const char* const kReportHex =
    "81 c9 00 07  00 00 00 00"           // RR, one block, length 7, sender SSRC 0
    "00 00 00 00  00 00 00 00"           // source SSRC 0, fraction and cumulative lost 0
    "00 00 12 34  00 00 00 00"           // highest sequence 0x1234, jitter 0
    "00 00 00 00  00 00 00 00"           // last SR, delay since last SR
    "81 ca 00 04  00 00 00 2a"           // SDES, one chunk, length 4, SSRC 42
    "03 0a 71 6f  6d 74 75 72  00 00 00 00";  // CNAME, length 10, "qomtur" and four NULs

TEST(RtcpPacket, ReportAndDescriptionMatchGoldenBytes) {
  CRTCPPacket* rr = CRTCPPacket::CreateUnpooled(kRtcpRR);
  rr->AddRef();
  RtcpReportBlock block{0, 0, 0x1234, 0, 0, 0};
  ASSERT_EQ(rr->AddReportBlock(block, 1), 0);
  // The field counts 32-bit words less one: 4 header bytes, 4 of SSRC and a 24-byte block make 32
  // bytes, which is 8 words, so 7.
  EXPECT_EQ(rr->GetLengthField(), 7);
  // Block numbers start at 1, and using number 1 again is refused.
  EXPECT_EQ(rr->AddReportBlock(block, 1), -3);
  CRTCPPacket* sdes = CRTCPPacket::CreateUnpooled(kRtcpSDES);
  sdes->AddRef();
  RtcpSdesChunk chunk{};
  chunk.ssrc = 42;
  chunk.itemType = 3;
  // Six letters and their NUL. It is written as 10, since SSRC, type and length take 6 bytes and 6
  // + 10 ends on a word.
  chunk.itemLength = 7;
  std::memcpy(chunk.text, "qomtur", 7);
  ASSERT_EQ(sdes->AddSdesChunk(chunk, 1), 0);
  std::vector<uint8_t> both(rr->Bytes(), rr->Bytes() + rr->DeclaredLength());
  both.insert(both.end(), sdes->Bytes(), sdes->Bytes() + sdes->DeclaredLength());
  EXPECT_EQ(both, HexBytes(kReportHex));
  rr->Release();
  sdes->Release();
}

TEST(RtcpPacket, WritersCheckTypeCountAndRoom) {
  CRTCPPacket* sr = CRTCPPacket::CreateUnpooled(kRtcpSR);
  sr->AddRef();
  sr->SetSSRC(0x01020304);
  // Header and SSRC are 8 bytes, 2 words less one; the 20 bytes of sender info raise it to 6 and
  // the 24-byte block to 12.
  EXPECT_EQ(sr->GetLengthField(), 1);
  EXPECT_EQ(sr->SetSenderInfo(1, 2, 3, 4, 5), 0);
  EXPECT_EQ(sr->GetLengthField(), 6);
  // The low byte goes out first as the fraction and the upper 24 bits after it as the cumulative
  // count, so 0x340 becomes 40 00 00 03.
  RtcpReportBlock block{9, (3u << 8) | 0x40, 5, 0, 0, 0};
  ASSERT_EQ(sr->AddReportBlock(block, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(sr->Bytes() + 28, sr->Bytes() + 36), HexBytes("00 00 00 09 40 00 00 03"));
  EXPECT_EQ(sr->GetLengthField(), 12);
  EXPECT_EQ(sr->AddReportBlock(block, 32), -2);
  for (int n = 2; n <= 7; ++n) ASSERT_EQ(sr->AddReportBlock(block, n), 0) << n;
  EXPECT_EQ(sr->AddReportBlock(block, 8), -2);  // would end past 200 bytes
  sr->Release();

  CRTCPPacket* sdes = CRTCPPacket::CreateUnpooled(kRtcpSDES);
  sdes->AddRef();
  EXPECT_EQ(sdes->AddReportBlock(block, 1), -1);
  EXPECT_EQ(sdes->SetSenderInfo(1, 2, 3, 4, 5), -1);
  sdes->Release();
}

TEST(RtcpPacket, SdesItemLengthIsPaddedToAWord) {
  const struct {
    uint8_t given;
    // The item text is padded by one to four bytes until 6 plus its length divides by 4: 7 goes to
    // 10, while 2, already on a word at 8, still gets four and goes to 6. 255 comes out as 66, so
    // an oversized length is cut down first.
    uint8_t written;
  } cases[] = {{7, 10}, {2, 6}, {6, 10}, {0, 2}, {255, 66}};
  for (const auto& c : cases) {
    CRTCPPacket* sdes = CRTCPPacket::CreateUnpooled(kRtcpSDES);
    sdes->AddRef();
    RtcpSdesChunk chunk{};
    chunk.itemType = 1;
    chunk.itemLength = c.given;
    std::memset(chunk.text, 'x', sizeof chunk.text);
    ASSERT_EQ(sdes->AddSdesChunk(chunk, 1), 0) << int(c.given);
    EXPECT_EQ(sdes->Bytes()[9], c.written) << int(c.given);
    EXPECT_EQ((6 + c.written) % 4, 0);
    sdes->Release();
  }
}

TEST(RtcpCompound, WalkVisitsEachPacketToTheDatagramEnd) {
  const std::vector<uint8_t> bytes = HexBytes(kReportHex);
  std::vector<std::pair<int32_t, int32_t>> seen;
  WalkRtcpCompound(bytes.data(), static_cast<int32_t>(bytes.size()),
                   [&](int32_t offset, const uint8_t*, int32_t count) { seen.emplace_back(offset, count); });
  // The count handed over runs from the offset to the datagram end, not to the end of that packet:
  // 52 at the report, then 20 after its 32 bytes.
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 52}, {32, 20}}));

  // A length that points past the end stops the walk after that packet.
  std::vector<uint8_t> longer = bytes;
  longer[2] = 0x00;
  longer[3] = 0x40;
  seen.clear();
  WalkRtcpCompound(longer.data(), 52, [&](int32_t o, const uint8_t*, int32_t n) { seen.emplace_back(o, n); });
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 52}}));

  // A tail of fewer than four bytes is visited, then the walk ends.
  const std::vector<uint8_t> tail = HexBytes("80 c9 00 00 81");
  seen.clear();
  WalkRtcpCompound(tail.data(), 5, [&](int32_t o, const uint8_t*, int32_t n) { seen.emplace_back(o, n); });
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {4, 1}}));

  // More than 200 bytes: the first visit holds only 200.
  std::vector<uint8_t> big(300, 0);
  big[0] = 0x80;
  big[1] = 0xc9;
  big[3] = 74;  // 300 bytes
  seen.clear();
  WalkRtcpCompound(big.data(), 300, [&](int32_t o, const uint8_t*, int32_t n) { seen.emplace_back(o, n); });
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, int32_t>>{{0, 200}}));
}

TEST(FifoBuffer, CompactsToTakeMoreAndEmptiesWhenEvenThatFails) {
  std::vector<uint8_t> bytes(262143, 0x11);
  for (int attempt = 0; attempt < 2; ++attempt) {
    CFIFOBuffer fifo;
    ASSERT_EQ(fifo.AddData(bytes.data(), 262000), 0);
    fifo.Consume(62000);
    ASSERT_EQ(fifo.Unread(), 200000);
    if (attempt == 0) {
      // The unread bytes end at 262000, so 60000 more fit only after they are moved to the front,
      // which the read position 0 shows.
      EXPECT_EQ(fifo.AddData(bytes.data(), 60000), 0);
      EXPECT_EQ(fifo.GetReadPos(), 0);
      EXPECT_EQ(fifo.Unread(), 260000);
    } else {
      // 200000 + 70000 exceeds what the buffer holds even when compacted; the failed add then
      // drops the unread bytes too.
      EXPECT_EQ(fifo.AddData(bytes.data(), 70000), -1);
      EXPECT_EQ(fifo.Unread(), 0);
    }
  }
  CFIFOBuffer full;
  EXPECT_EQ(full.AddData(bytes.data(), 262143), 0);
  EXPECT_EQ(full.AddData(bytes.data(), 1), -1);
}

// A framed packet: X set, extension profile 1 of one word whose first half
// is the total length, little-endian.
std::vector<uint8_t> Framed(int csrc, int length, int payload) {
  // The length is written as given and not checked against the real size, so a test can declare
  // more or less than it builds.
  std::vector<uint8_t> p(static_cast<size_t>(12 + 4 * csrc), 0);
  p[0] = static_cast<uint8_t>(0x90 | csrc);
  p[1] = 0x60;
  const std::vector<uint8_t> ext = {0x00, 0x01, 0x00, 0x01, static_cast<uint8_t>(length & 0xff),
                                    static_cast<uint8_t>(length >> 8), 0x00, 0x00};
  p.insert(p.end(), ext.begin(), ext.end());
  p.insert(p.end(), static_cast<size_t>(payload), 0x33);
  return p;
}

TEST(RtpTcpFraming, CutsByTheLittleEndianLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    RtpTcpCut cut;
    int32_t length;
  };
  std::vector<uint8_t> noX = Framed(0, 24, 4);
  noX[0] = 0x80;
  std::vector<uint8_t> badProfile = Framed(0, 24, 4);
  // Offsets 13 and 15 are the low bytes of the extension profile and word count when there is no
  // CSRC.
  badProfile[13] = 2;
  std::vector<uint8_t> badWords = Framed(0, 24, 4);
  badWords[15] = 2;
  std::vector<uint8_t> cut = Framed(0, 24, 4);
  cut.resize(19);
  // Without CSRC the header takes 12 + 8 = 20 bytes, so 4 of payload make 24. With one CSRC it
  // takes 24, which puts a length of 23 inside the header: an error, as more bytes cannot mend it,
  // while a length of 600 with too few bytes just waits.
  const std::vector<Case> cases = {
      {"whole packet", Framed(0, 24, 4), RtpTcpCut::kPacket, 24},
      {"header only", Framed(0, 20, 0), RtpTcpCut::kPacket, 20},
      {"two csrc", Framed(2, 30, 2), RtpTcpCut::kPacket, 30},
      {"under 20 bytes", cut, RtpTcpCut::kNeedMore, 0},
      {"length beyond the bytes", Framed(0, 600, 4), RtpTcpCut::kNeedMore, 0},
      {"no extension bit", noX, RtpTcpCut::kProtocolError, 0},
      {"wrong profile", badProfile, RtpTcpCut::kProtocolError, 0},
      {"wrong word count", badWords, RtpTcpCut::kProtocolError, 0},
      {"length 0", Framed(0, 0, 4), RtpTcpCut::kProtocolError, 0},
      {"length below the header", Framed(1, 23, 4), RtpTcpCut::kProtocolError, 0},
      {"oversize", Framed(0, 5200, 5180), RtpTcpCut::kOversize, 5200},
  };
  for (const Case& c : cases) {
    RtpTcpFrame frame;
    EXPECT_EQ(CutRtpTcpFrame(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &frame), c.cut) << c.name;
    // An oversize packet reports its length too, so the caller can skip it.
    if (c.cut == RtpTcpCut::kPacket || c.cut == RtpTcpCut::kOversize) {
      EXPECT_EQ(frame.length, c.length) << c.name;
    }
  }
}

TEST(RtpTcpFraming, FifteenCsrcWithTwentyBytesWaitsWithoutReadingPastThem) {
  // Exactly 20 bytes on the heap, so any read beyond them is caught.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[20]());
  // The extension bit and 15 CSRC put the extension at offset 72, far past the 20 bytes given.
  bytes[0] = 0x9f;
  RtpTcpFrame frame;
  EXPECT_EQ(CutRtpTcpFrame(bytes.get(), 20, &frame), RtpTcpCut::kNeedMore);
}

}  // namespace
