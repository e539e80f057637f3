/*
 * Converts between device records and their XML text by way of a temporary pugixml document.
 * Parsing walks the devices and their links and appends finished records to the caller's vector.
 * The two builders start from the same declaration and root, so a query for one device has the
 * same layout as a full list.
 */
#include "toolkit/xml_link_resource.h"

#include <cstring>
#include <string>

#include <pugixml.hpp>

#include "devicegroup/dgp_xml_value.h"
#include "toolkit/xml_text_io.h"

namespace QovraToolKit {
namespace {

// Serves devices and links alike, as both records have an id and a type. An absent attribute reads
// as an empty string in pugixml, not as null.
template <class Record>
void ReadIdAndType(const pugi::xml_node& element, Record& record) {
  record.id = element.attribute("id").value();
  record.type = DGP::ReadInt32(element.attribute("type").value());
}

// The node is a light handle passed by value, so the attributes still land in the caller's
// document.
void AppendIdAndType(pugi::xml_node element, const char* id, int32_t type) {
  element.append_attribute("id").set_value(id);
  element.append_attribute("type").set_value(type);
}

// The root the writers print under, after the declaration.
pugi::xml_node NewDocument(pugi::xml_document& doc) {
  AppendCapitalDeclaration(doc);
  return doc.append_child("ResourceBandInfo");
}

}  // namespace

int32_t XMLLinkResource::ParseLinkResource(const char* text,
                                           std::vector<ResourceDeviceInfo>* devices) {
  if (text == nullptr || devices == nullptr) return -1;
  pugi::xml_document doc;
  // load_buffer works on its own copy, which leaves the const text untouched. A parse failure
  // returns 0 before the vector is reached.
  if (!doc.load_buffer(text, std::strlen(text), pugi::parse_default, pugi::encoding_utf8)) return 0;
  const pugi::xml_node root = doc.child("ResourceBandInfo");
  // With another root name, root is a null node whose child is null too, so the loop does not run.
  for (pugi::xml_node device = root.child("Device"); device; device = device.next_sibling("Device")) {
    ResourceDeviceInfo record;
    ReadIdAndType(device, record);
    for (pugi::xml_node link = device.child("link"); link; link = link.next_sibling("link")) {
      ResourceLinkInfo resource;
      ReadIdAndType(link, resource);
      record.links.push_back(std::move(resource));
    }
    // The record is appended only after its links are gathered, and then moved to spare copying
    // them.
    devices->push_back(std::move(record));
  }
  return 0;
}

int32_t XMLLinkResource::BuildLinkResource(const std::vector<ResourceDeviceInfo>* devices,
                                           orb::DStr* text) {
  if (devices == nullptr || text == nullptr) return -1;
  pugi::xml_document doc;
  pugi::xml_node root = NewDocument(doc);
  for (const ResourceDeviceInfo& record : *devices) {
    pugi::xml_node device = root.append_child("Device");
    AppendIdAndType(device, record.id.c_str(), record.type);
    for (const ResourceLinkInfo& resource : record.links) {
      AppendIdAndType(device.append_child("link"), resource.id.c_str(), resource.type);
    }
  }
  *text = PrintToString(doc).c_str();
  return 0;
}

int32_t XMLLinkResource::BuildDeviceQuery(const char* device_id, int32_t type, orb::DStr* text) {
  if (device_id == nullptr || text == nullptr) return -1;
  pugi::xml_document doc;
  AppendIdAndType(NewDocument(doc).append_child("Device"), device_id, type);
  *text = PrintToString(doc).c_str();
  return 0;
}

}  // namespace QovraToolKit
