// The simulated management server's tree: one device-group document (an
// "Organization" with the department tree, the devices and the channel
// rights), cut into the answers the server gives. An organisation answer
// carries a department with its members and sub-departments; a device
// answer carries the named devices with their units and channels and the
// rights entries of those channels. Immutable once loaded, so one tree may
// be read by several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace simplatform {

class SimDeviceTree {
 public:
  // Results of Load besides 0.
  static constexpr int kNotWellFormed = -1;
  // No "Organization" holding a "Department".
  static constexpr int kNoDepartments = -2;

  SimDeviceTree() = default;
  SimDeviceTree(const SimDeviceTree&) = delete;
  SimDeviceTree& operator=(const SimDeviceTree&) = delete;

  int Load(std::string_view document);
  // Load of a file's content; kNotWellFormed also when it cannot be read.
  int LoadFile(const char* path);

  // The organisation answer for the department with that coding: an
  // "Organization" holding that "Department" with its "Device" and
  // "Channel" members and its sub-departments down to level levels below
  // it (0 none, -1 all). Empty text for an unknown coding. The library's
  // model merges such an answer under the department it already holds, so
  // a layered load goes down from the root.
  std::string OrgTree(std::string_view coding, int32_t level) const;
  // The device answer: an "Organization" holding "Devices" with each named
  // device that the tree has (in the order asked; unknown ids are left
  // out), and "ChannelRight" with the entries for their channels.
  std::string DevTree(const std::vector<std::string>& ids) const;

  // Every device id of "Devices", in document order.
  std::vector<std::string> DeviceIds() const;
  // The device ids that the department and its sub-departments (level
  // levels deep, -1 all) list as members, in document order.
  std::vector<std::string> MemberDeviceIds(std::string_view coding, int32_t level) const;
  bool HasDepartment(std::string_view coding) const;

 private:
  pugi::xml_node FindDepartment(std::string_view coding) const;

  pugi::xml_document m_doc;
  pugi::xml_node m_root;  // the top "Department"
  pugi::xml_node m_devices;
  pugi::xml_node m_rights;
};

}  // namespace simplatform
