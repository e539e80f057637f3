/*
 * Checks how device and link records become XML text and are read back. Parsing appends to the
 * caller's vector, while the two build calls replace the caller's string. Describe flattens a list
 * of records into one line, so a whole result is compared at once, including after records are
 * written and parsed again.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/xml_link_resource.h"

namespace {

using QovraToolKit::XMLLinkResource;

// Records as one comparable text: "type:id[type:id,...]" per device.
std::string Describe(const std::vector<ResourceDeviceInfo>& devices) {
  std::string text;
  for (const ResourceDeviceInfo& device : devices) {
    text += std::to_string(device.type) + ":" + device.id.c_str() + "[";
    for (const ResourceLinkInfo& link : device.links) {
      // The comma after each link keeps one without an id visible, as in "-3:,".
      text += std::to_string(link.type) + ":" + link.id.c_str() + ",";
    }
    text += "]";
  }
  return text;
}

TEST(LinkResource, ReadsDevicesAndLinks) {
  const char text[] =
      "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
      "<ResourceBandInfo>\n"
      "\t<Device id=\"d1\" type=\"2\" />\n"
      "\t<Other id=\"skipped\" />\n"
      "\t<Device id=\"d2\" type=\" 7x\">\n"
      "\t\t<link id=\"r1\" type=\"1\" />\n"
      "\t\t<skip id=\"no\" type=\"9\" />\n"
      "\t\t<link type=\"-3\" />\n"
      "\t\t<link id=\"r3\" />\n"
      "\t</Device>\n"
      "\t<Device />\n"
      "</ResourceBandInfo>\n";
  XMLLinkResource doc;
  std::vector<ResourceDeviceInfo> devices;
  ASSERT_EQ(doc.ParseLinkResource(text, &devices), 0);
  // A missing id reads as empty and a missing type as 0, so even a bare Device element gives a
  // record, "0:[]". The type " 7x" reads as 7. The elements Other and skip leave no trace.
  EXPECT_EQ(Describe(devices), "2:d1[]7:d2[1:r1,-3:,0:r3,]0:[]");
  ASSERT_EQ(doc.ParseLinkResource(text, &devices), 0);  // appends
  EXPECT_EQ(devices.size(), 6u);
}

TEST(LinkResource, ForeignTextAppendsNothing) {
  XMLLinkResource doc;
  // One record is there from the start, so both a cleared vector and an added record would change
  // the size.
  std::vector<ResourceDeviceInfo> devices(1);
  for (const char* text : {"<ResourceBandInfo><Device id=\"d\"", "", "<Other><Device id=\"d\"/></Other>",
                           "<ResourceBandInfo/>"}) {
    // Malformed, empty and foreign texts all return 0, just like a document without devices. Only
    // the null arguments below give -1.
    EXPECT_EQ(doc.ParseLinkResource(text, &devices), 0) << text;
    EXPECT_EQ(devices.size(), 1u) << text;
  }
  EXPECT_EQ(doc.ParseLinkResource(nullptr, &devices), -1);
  EXPECT_EQ(doc.ParseLinkResource("<ResourceBandInfo/>", nullptr), -1);
}

TEST(LinkResource, WritesDocuments) {
  XMLLinkResource doc;
  EXPECT_EQ(doc.GetType(), QovraToolKit::kXMLLinkResource);
  // The old content must vanish, since a build replaces the string and does not append to it.
  orb::DStr text = "replaced";
  ASSERT_EQ(doc.BuildDeviceQuery("d1", 3, &text), 0);
  EXPECT_STREQ(text.c_str(),
               "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
               "<ResourceBandInfo>\n"
               "\t<Device id=\"d1\" type=\"3\" />\n"
               "</ResourceBandInfo>\n");
  const std::vector<ResourceDeviceInfo> none;
  // An empty list is valid and yields a root element without children, whereas a null list is
  // refused further down.
  ASSERT_EQ(doc.BuildLinkResource(&none, &text), 0);
  EXPECT_STREQ(text.c_str(),
               "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
               "<ResourceBandInfo />\n");

  std::vector<ResourceDeviceInfo> devices(2);
  devices[0].type = 4;
  // The ampersand must be written as an entity and come back as a plain character in the parse
  // below.
  devices[0].id = "a&b";
  devices[1].type = -1;
  devices[1].id = "c";
  devices[1].links = {{1, "l1"}, {2, "l2"}};
  ASSERT_EQ(doc.BuildLinkResource(&devices, &text), 0);
  EXPECT_STREQ(text.c_str(),
               "<?xml Version=\"1.0\" Encoding=\"UTF-8\"?>\n"
               "<ResourceBandInfo>\n"
               "\t<Device id=\"a&amp;b\" type=\"4\" />\n"
               "\t<Device id=\"c\" type=\"-1\">\n"
               "\t\t<link id=\"l1\" type=\"1\" />\n"
               "\t\t<link id=\"l2\" type=\"2\" />\n"
               "\t</Device>\n"
               "</ResourceBandInfo>\n");
  // A new vector is needed because parsing appends; reusing devices would double the records.
  std::vector<ResourceDeviceInfo> read;
  ASSERT_EQ(doc.ParseLinkResource(text.c_str(), &read), 0);
  EXPECT_EQ(Describe(read), Describe(devices));

  EXPECT_EQ(doc.BuildLinkResource(nullptr, &text), -1);
  EXPECT_EQ(doc.BuildDeviceQuery(nullptr, 1, &text), -1);
  EXPECT_EQ(doc.BuildDeviceQuery("d", 1, nullptr), -1);
  // Both file calls return 0 although neither path exists.
  EXPECT_EQ(doc.LoadFile("/no/such"), 0);
  EXPECT_EQ(doc.SaveFile("/no/such/dir/x"), 0);
}

}  // namespace
