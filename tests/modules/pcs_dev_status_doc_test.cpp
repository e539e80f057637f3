// The picture server's "DevStatus" document against hand-written bytes.
#include "modules/pcs/pcs_dev_status_doc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Qovra::DevStatusItem;

// Being an array, it has a sizeof that includes the closing NUL, which is the length the buffer
// writer reports.
const char kOneDeviceTwoChannels[] =
    "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
    "<DevStatus>\n"
    "\t<DevStatus devId=\"dev1\" status=\"2\" />\n"
    "\t<DevStatus devId=\"dev1$1$0$1\" status=\"2\" />\n"
    "\t<DevStatus devId=\"dev1$1$0$2\" status=\"2\" />\n"
    "</DevStatus>\n";

const std::vector<DevStatusItem> kItems = {{"dev1", 2}, {"dev1$1$0$1", 2}, {"dev1$1$0$2", 2}};

TEST(DevStatusDoc, WritesTheGoldenDocumentWithItsNulCounted) {
  // The filling with x makes the writer's own NUL the only one, so the text read back ends where
  // the document really ended.
  std::vector<char> buffer(4096, 'x');
  uint32_t length = 0;
  ASSERT_EQ(0, Qovra::BuildDevStatusXml(kItems, buffer.data(), 4096, &length));
  EXPECT_EQ(std::string(kOneDeviceTwoChannels), std::string(buffer.data()));
  EXPECT_EQ(sizeof(kOneDeviceTwoChannels), length);
  std::string grown;
  // This form sizes the string itself, and its result does not include the NUL.
  ASSERT_EQ(0, Qovra::BuildDevStatusXml(kItems, &grown));
  EXPECT_EQ(kOneDeviceTwoChannels, grown);
  EXPECT_EQ(Qovra::kDevStatusEmpty, Qovra::BuildDevStatusXml({}, buffer.data(), 4096, &length));
}

TEST(DevStatusDoc, ADocumentThatDoesNotFitIsRefusedWithTheRoomItNeeds) {
  // One byte larger than the 16 the writer is told of. With that room it leaves 15 characters of
  // the document.
  char small[17];
  std::memset(small, 'x', sizeof(small));
  uint32_t length = 0;
  EXPECT_EQ(Qovra::kDevStatusTooLarge, Qovra::BuildDevStatusXml(kItems, small, 16, &length));
  // A refusal still reports the full length needed, which the next buffer is sized by.
  EXPECT_EQ(sizeof(kOneDeviceTwoChannels), length);
  // The bounded writer never touches the last byte of its room.
  EXPECT_EQ(std::string(kOneDeviceTwoChannels).substr(0, 15), std::string(small, 15));
  EXPECT_EQ('x', small[15]);
  std::vector<char> exact(length);
  EXPECT_EQ(0, Qovra::BuildDevStatusXml(kItems, exact.data(), length, &length));
  // The limit is exact: a room of the reported length succeeds and one byte less is refused.
  EXPECT_EQ(Qovra::kDevStatusTooLarge,
            Qovra::BuildDevStatusXml(kItems, exact.data(), length - 1, &length));
}

TEST(DevStatusDoc, ReadsItemsAsTheServerWritesThem) {
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
    std::vector<std::pair<std::string, int32_t>> items;
  };
  // A missing status reads as 2, an empty one as 0, and "1abc" as its leading number 1. Children
  // count whatever their element name, and one without devId gets an empty id. Of 300 id
  // characters 255 are kept.
  const Case cases[] = {
      {"golden", kOneDeviceTwoChannels, 0, {{"dev1", 2}, {"dev1$1$0$1", 2}, {"dev1$1$0$2", 2}}},
      {"status forms",
       "<DevStatus><DevStatus devId=\"a\"/><DevStatus devId=\"b\" status=\"\"/>"
       "<DevStatus devId=\"c\" status=\"1abc\"/><Other devId=\"d\" status=\"1\"/>"
       "<DevStatus status=\"3\"/></DevStatus>",
       0,
       {{"a", 2}, {"b", 0}, {"c", 1}, {"d", 1}, {"", 3}}},
      {"trailing NUL of the data part",
       std::string("<DevStatus><x devId=\"a\" status=\"1\"/></DevStatus>") + '\0' + "junk",
       0,
       {{"a", 1}}},
      {"other root", "<Status><DevStatus devId=\"a\"/></Status>", Qovra::kDevStatusNoRoot, {}},
      {"malformed", "<DevStatus><DevStatus devId=\"a\"", Qovra::kDevStatusMalformed, {}},
      {"long id cut",
       "<DevStatus><d devId=\"" + std::string(300, 'i') + "\"/></DevStatus>",
       0,
       {{std::string(255, 'i'), 2}}},
  };
  for (const Case& c : cases) {
    std::vector<DevStatusItem> items;
    // The size is passed explicitly, so the input with the embedded NUL includes the junk behind
    // it, and the parser has to stop at the NUL by itself.
    EXPECT_EQ(c.result, Qovra::ParseDevStatusXml(c.text.data(), c.text.size(), &items)) << c.what;
    // Ends the test on a mismatch, as the loop indexes both lists by the same position. For the
    // failing inputs it also demands that no items were stored.
    ASSERT_EQ(c.items.size(), items.size()) << c.what;
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(c.items[i].first, items[i].id) << c.what;
      EXPECT_EQ(c.items[i].second, items[i].status) << c.what;
    }
  }
}

}  // namespace
