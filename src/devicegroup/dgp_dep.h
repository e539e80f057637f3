// A department of the organisation tree: its attributes, the devices and
// channels it lists, and its sub-departments.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/d_ref_obj.h"
#include "devicegroup/chnl_id_less.h"
#include "devicegroup/dgp_base.h"

namespace orb {
class DStr;
}

namespace DGP {

class DepInfo;
class DGPTreeIndex;

// Member types of the department operations; any value other than 0 and 1
// is a channel.
enum DGPMemberType : int32_t {
  kMemberDepartment = 0,
  kMemberDevice = 1,
  kMemberChannel = 2,
};

// Coding of the root department.
constexpr const char* DGPRootCoding = "001";

// Deepest "Department" nesting a document may carry; deeper documents are
// refused, so that a hostile one cannot exhaust the stack.
constexpr int32_t kMaxDepNesting = 256;

// Runs under the model's lock. Every department of one model shares that
// model's tree index; tree walks are iterative, whatever the depth.
class DGPDep : public DGPBase, public orb::DRefObj {
 public:
  explicit DGPDep(DGPTreeIndex* index);

  std::unique_ptr<DGPBase> Clone() const override { return nullptr; }
  // Coding, name, modifytime, MaxDepID and sn of another department.
  int32_t CopyFrom(const DGPBase& other) override;
  // A document's top department: "001" merges here, another coding into the
  // department found with it, and none found ignores the element.
  int32_t FromXml(pugi::xml_node element) override;
  // Appends this department as a "Department" element to parent.
  int32_t ToXml(pugi::xml_node parent) const override;

  // Merges the element into this department: attributes present overwrite,
  // sub-departments merge by coding, members are added; nothing is removed.
  // -1 when the element nests deeper than kMaxDepNesting (what lies above the
  // limit is merged).
  int32_t MergeXml(pugi::xml_node element);
  // Depth of "Department" nesting below element (0: none), counted up to
  // limit + 1.
  static int32_t DepNesting(pugi::xml_node element, int32_t limit);

  // "001" is this department; another coding is searched depth-first below
  // it, by each department's coding field; null when none has it.
  DGPDep* FindDep(std::string_view code);
  // The deepest department whose coding is a proper prefix of code, walking
  // down from here; null for "001" or a code outside "001".
  DGPDep* FindParentDep(std::string_view code);

  // Type 0 adds a sub-department with coding id (one already under that key
  // is kept); 1 a device member; other types a channel member. Equivalent ids
  // are one member. Always true.
  bool AddMember(int32_t type, std::string_view id);
  // Removes the sub-department under key id (with its subtree), or the device
  // or channel member equivalent to id. Always true.
  bool RemoveMember(std::string_view id, int32_t type);
  // One listing of a member in the tree index: the id for a device, the
  // device part for a channel ("" when it has too few "$").
  bool AddToIndex(int32_t type, std::string_view id);
  bool RemoveFromIndex(int32_t type, std::string_view id);
  // Empties the sub-departments, channel and device members; the tree index
  // is left to the model.
  void Clear();
  void SetCoding(std::string_view coding);
  void SetName(std::string_view name) { m_name = name; }

  // The sub-department at a position (coding = its table key); -1, record
  // unchanged, past the end.
  int32_t GetSubDepInfo(int32_t position, DepInfo* out) const;
  // The device member at a position; -1, text unchanged, past the end.
  int32_t GetDeviceIdAt(int32_t position, orb::DStr& out) const;
  // Copies the tree's device ids in order; 0, or -1 for a null array or a
  // capacity below 1.
  int32_t GetDeviceIdList(orb::DStr* array, int32_t capacity) const;

  int32_t GetSubDepCount() const { return static_cast<int32_t>(m_subDeps.size()); }
  int32_t GetDeviceCount() const { return static_cast<int32_t>(m_devices.size()); }
  int32_t GetChannelCount() const { return static_cast<int32_t>(m_channels.size()); }
  const std::string& GetCoding() const { return m_coding; }
  const std::string& GetName() const { return m_name; }
  const std::string& GetModifyTime() const { return m_modifytime; }
  const std::string& GetSn() const { return m_sn; }
  int32_t GetMaxDepID() const { return m_MaxDepID; }

 protected:
  ~DGPDep() override;

 private:
  using MemberSet = std::set<std::string, ChnlIdLess>;
  using SubDepTable = std::map<std::string, orb::DRef<DGPDep>, std::less<>>;

  int32_t MergeAt(pugi::xml_node element, int32_t depth);
  // Takes a sub-department and its subtree out of the tree index (their
  // listings and codings when account is set) before it is released.
  static void Detach(DGPDep* dep, bool account);
  // Releases every sub-department without recursing through destructors.
  void ReleaseSubDeps();
  bool InsertMember(MemberSet& members, int32_t type, std::string_view id);

  std::string m_coding;
  std::string m_name;
  std::string m_modifytime;
  std::string m_sn;
  int32_t m_MaxDepID = 0;
  MemberSet m_devices;
  MemberSet m_channels;
  SubDepTable m_subDeps;
  DGPTreeIndex* m_index;  // not owned; null once detached from its model
};

}  // namespace DGP
