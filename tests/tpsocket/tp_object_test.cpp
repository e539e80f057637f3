/*
 * Covers what TPUDPClient and TPUDPServer do without any traffic: argument checks, row numbering,
 * and calls on an object that was never opened. The address helpers and the peer key are tested on
 * numeric addresses, with expected values worked out by hand. No socket is opened by the tests
 * themselves, so results do not depend on timing or on a peer.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "tp_test_util.h"
#include "tpsocket/tp_address.h"
#include "tpsocket/tp_udp_client.h"
#include "tpsocket/tp_udp_server.h"

namespace {

using tp_test::Numeric;

// Reaches the row sequence, which only wraps after two billion rows.
class SequenceProbe : public TPUDPClient {
 public:
  SequenceProbe() : TPUDPClient(nullptr, 1) {}
  // Sets the last number given out, so the next PushData returns value + 1 unless it wraps.
  void SetSequence(int value) { m_rowSeq = value; }
};

TEST(ITPObject, SettersCheckTheirArguments) {
  TPUDPClient object(nullptr, 1);
  EXPECT_EQ(-1, object.SetBufferSize(3, 10));
  EXPECT_EQ(-2, object.SetBufferSize(3, -1));  // the size is checked first
  EXPECT_EQ(-2, object.SetBufferSize(1, -1));
  EXPECT_EQ(0, object.SetBufferSize(1, 0));
  EXPECT_EQ(0, object.SetBufferSize(2, 4096));
  EXPECT_EQ(-1, object.SetRecvBufferLen(0));
  // The upper bound is exclusive: 1048576, which is 2 to the power 20, is refused and one less is
  // accepted.
  EXPECT_EQ(-1, object.SetRecvBufferLen(1048576));
  EXPECT_EQ(0, object.SetRecvBufferLen(1048575));
  EXPECT_EQ(0, object.SetRecvBufferLen(1));
  EXPECT_EQ(-1, object.SetPollTimeout(0, -1));
  EXPECT_EQ(-1, object.SetPollTimeout(-1, 0));
  EXPECT_EQ(0, object.SetPollTimeout(0, 0));
}

// Calls that belong to another kind of object return a code of their own, so a caller can tell
// them from a failed attempt.
TEST(ITPObject, BaseOperationsTheClassDoesNotOffer) {
  TPUDPClient client(nullptr, 1);
  TPUDPServer server(nullptr, 2);
  EXPECT_EQ(kTPNotOffered, client.Listen("127.0.0.1", 0));
  EXPECT_EQ(kTPNotOffered, client.RemoveClient(1));
  EXPECT_EQ(kTPNotOffered, server.Connect("127.0.0.1", 1));
  EXPECT_EQ(kTPNotOffered, server.SetAddress(nullptr, 0, "127.0.0.1", 1));
}

TEST(ITPObject, SequenceRunsFromOneAndWrapsBeforeReserve) {
  SequenceProbe object;
  const char byte = 'x';
  EXPECT_EQ(1, object.PushData(0, &byte, 1));
  EXPECT_EQ(2, object.PushData(0, &byte, 1));
  // The next push gets 2147418111, or 0x7FFEFFFF, the highest number used. The one after starts
  // again at 1, not 0, and the 65536 int values above the top are never given out.
  object.SetSequence(2147418110);
  EXPECT_EQ(2147418111, object.PushData(0, &byte, 1));
  EXPECT_EQ(1, object.PushData(0, &byte, 1));
  // Rows queue up although the object has no socket. The count of four matches the four pushes
  // that returned a number.
  EXPECT_EQ(4u, object.GetSendQueue(0)->size());
  EXPECT_EQ(-1, object.PushData(0, &byte, -1));
  EXPECT_EQ(-1, object.PushData(0, nullptr, 5));
  // Closing releases every queued row; a closed object closes to 0.
  EXPECT_EQ(0, object.CloseSocket());
  EXPECT_TRUE(object.GetSendQueue(0)->empty());
}

TEST(ITPObject, FillFdSetOnClosedObjectChangesNothing) {
  TPUDPClient object(nullptr, 1);
  platform::SocketSet read;
  platform::SocketSet write;
  // An arbitrary starting value, so that any write to it would show.
  int highest = 7;
  EXPECT_EQ(0, object.FillFdSet(&highest, &read, &write));
  EXPECT_EQ(7, highest);
  EXPECT_EQ(0, read.Count());
  EXPECT_EQ(0, write.Count());
  EXPECT_EQ(-1, object.Poll());
}

TEST(TPAddress, StrToAddrResolvesNumericTextOfBothFamilies) {
  platform::SocketAddress addr;
  ASSERT_EQ(0, TPStrToAddr("0.0.0.0", 5000, &addr));
  EXPECT_EQ(platform::kFamilyInet, platform::AddressFamily(addr));
  EXPECT_EQ(5000, platform::AddressPort(addr));
  ASSERT_EQ(0, TPStrToAddr("::1", 6000, &addr));
  EXPECT_EQ(platform::kFamilyInet6, platform::AddressFamily(addr));
  EXPECT_EQ(6000, platform::AddressPort(addr));
  char host[platform::kHostTextSize];
  int port = 0;
  ASSERT_EQ(0, TPAddrToStr(addr, host, sizeof host, &port));
  EXPECT_STREQ("::1", host);
  EXPECT_EQ(6000, port);
  // A failure leaves the address as it was.
  EXPECT_EQ(-1, TPStrToAddr("", 1, &addr));
  EXPECT_EQ(-1, TPStrToAddr(nullptr, 1, &addr));
  EXPECT_EQ(6000, platform::AddressPort(addr));
}

TEST(TPAddress, CompareLooksAtFamilyPortAndAddressOnly) {
  const auto v4 = Numeric("192.168.1.10", 5000);
  EXPECT_EQ(0, TPAddrCompare(v4, v4));
  EXPECT_EQ(-1, TPAddrCompare(v4, Numeric("192.168.1.10", 5001)));
  EXPECT_EQ(-1, TPAddrCompare(v4, Numeric("192.168.1.11", 5000)));
  // An IPv4 address and its IPv6-mapped form name the same host but differ in family, so they do
  // not compare equal.
  EXPECT_EQ(-1, TPAddrCompare(v4, Numeric("::ffff:192.168.1.10", 5000)));

  const auto v6 = Numeric("fe80::1", 5000);
  auto scoped = v6;
  // The address is held as raw bytes, so it is copied out to a sockaddr_in6, changed and copied
  // back. Scope and flow label now differ from v6, and the comparison must ignore both.
  sockaddr_in6 raw;
  std::memcpy(&raw, scoped.bytes, sizeof raw);
  raw.sin6_scope_id = 3;
  raw.sin6_flowinfo = htonl(0x12345);
  std::memcpy(scoped.bytes, &raw, sizeof raw);
  EXPECT_EQ(0, TPAddrCompare(v6, scoped));
  EXPECT_EQ(-1, TPAddrCompare(v6, Numeric("fe80::2", 5000)));
  platform::SocketAddress unset;
  platform::ClearAddress(&unset);
  // A cleared address has no family to compare, so it does not even match itself.
  EXPECT_EQ(-1, TPAddrCompare(unset, unset));
}

TEST(TPUDPServer, PeerKeySumsPortAndAddressWordsLittleEndian) {
  // Port 5000 is stored as bytes 13 88 and reads as 0x8813, or 34835. The address bytes C0 A8 01
  // 0A read as 0x0A01A8C0, or 167880896, and the two add up to 167915731.
  EXPECT_EQ(167915731, TPUDPServer::PeerKey(Numeric("192.168.1.10", 5000)));
  // ::1 port 5000: 0x8813 + 0x01000000 (the last word's bytes 00 00 00 01).
  EXPECT_EQ(0x8813 + 0x01000000, TPUDPServer::PeerKey(Numeric("::1", 5000)));
  // Sums wrap modulo 2^32.
  EXPECT_EQ(static_cast<int>(0xFFFFFFFFu + 0x0100u),
            TPUDPServer::PeerKey(Numeric("255.255.255.255", 1)));
  platform::SocketAddress unset;
  platform::ClearAddress(&unset);
  // An address without a family adds nothing to the sum, so its key is 0.
  EXPECT_EQ(0, TPUDPServer::PeerKey(unset));
}

}  // namespace
