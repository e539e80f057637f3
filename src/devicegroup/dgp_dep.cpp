/*
 * Merges XML department elements into a tree of departments, searches and edits that tree, and
 * writes it back as XML. Sub-departments sit in a map under the coding they were created with,
 * while searches compare the coding field, which SetCoding can change without moving the map
 * entry. The departments share one tree index, and adding, removing or recoding keeps it in step.
 * A subtree that leaves is detached from the index before its references are released. Merging
 * recurses up to a depth limit; the other walks loop instead.
 */
#include "devicegroup/dgp_dep.h"

#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/d_str.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_tree_index.h"
#include "devicegroup/dgp_xml_value.h"

namespace DGP {
namespace {

bool IsNamed(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

void PutText(orb::DStr& out, const std::string& text) {
  out.Assign(text.c_str(), static_cast<int32_t>(text.size()));
}

// Equal texts count as a prefix too; FindParentDep rules that case out by length before it calls
// this.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The index key of a channel member: its device part, "" when it has too
// few "$".
std::string_view ChannelDevPart(std::string_view id) {
  size_t length = 0;
  return FindDevIdLength(id, &length) ? id.substr(0, length) : std::string_view();
}

}  // namespace

// A new department is listed under "001" at once, so the RemoveCoding in the first SetCoding has
// an entry to take back.
DGPDep::DGPDep(DGPTreeIndex* index) : m_coding(DGPRootCoding), m_index(index) {
  if (m_index != nullptr) m_index->AddCoding(m_coding);
}

// The tree index is kept by explicit operations only: a department that
// dies with its model leaves the index to the model.
DGPDep::~DGPDep() {
  // Sub-departments that someone else still holds outlive this one; with their index pointer
  // cleared they no longer reach an index that may be gone.
  for (const auto& entry : m_subDeps) Detach(entry.second.Get(), false);
  ReleaseSubDeps();
}

// Members, sub-departments and the index pointer stay as they are. The coding goes through
// SetCoding so that the index learns of the change.
int32_t DGPDep::CopyFrom(const DGPBase& other) {
  if (typeid(other) != typeid(*this)) return -1;
  const auto& from = static_cast<const DGPDep&>(other);
  SetCoding(from.m_coding);
  m_name = from.m_name;
  m_modifytime = from.m_modifytime;
  m_MaxDepID = from.m_MaxDepID;
  m_sn = from.m_sn;
  return 0;
}

int32_t DGPDep::FromXml(pugi::xml_node element) {
  const std::string_view code = element.attribute("coding").value();
  DGPDep* target = code == DGPRootCoding ? this : FindDep(code);
  if (target != nullptr) target->MergeXml(element);
  return 0;
}

int32_t DGPDep::MergeXml(pugi::xml_node element) { return MergeAt(element, 1); }

// The top element has depth 1, so 256 nested levels pass and the 257th gives -1. A refused branch
// does not stop the loop: its siblings are still merged and the -1 is carried up.
int32_t DGPDep::MergeAt(pugi::xml_node element, int32_t depth) {
  if (depth > kMaxDepNesting) return -1;
  if (const pugi::xml_attribute a = element.attribute("coding")) SetCoding(a.value());
  if (const pugi::xml_attribute a = element.attribute("name")) m_name = a.value();
  if (const pugi::xml_attribute a = element.attribute("modifytime")) m_modifytime = a.value();
  if (const pugi::xml_attribute a = element.attribute("MaxDepID")) m_MaxDepID = ReadInt32(a.value());
  if (const pugi::xml_attribute a = element.attribute("sn")) m_sn = a.value();

  int32_t result = 0;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (IsNamed(child, "Department")) {
      const std::string_view code = child.attribute("coding").value();
      // The search covers the whole subtree, so an element can update a department that sits
      // deeper than the element does. A child coded "001" resolves to this department itself.
      DGPDep* sub = FindDep(code);
      if (sub == nullptr) {
        const orb::DRef<DGPDep> created = MakeRef<DGPDep>(m_index);
        // The key can be taken although FindDep found nothing: a department stored under "001001"
        // and later recoded to "001002" still occupies "001001". It is replaced, and its listings
        // leave the index first.
        auto it = m_subDeps.find(code);
        if (it != m_subDeps.end()) {
          Detach(it->second.Get(), true);
          it->second = created;
        } else {
          m_subDeps.emplace(std::string(code), created);
        }
        sub = created.Get();
      }
      if (sub->MergeAt(child, depth + 1) != 0) result = -1;
    } else if (IsNamed(child, "Device")) {
      AddMember(kMemberDevice, child.attribute("id").value());
    } else if (IsNamed(child, "Channel")) {
      AddMember(kMemberChannel, child.attribute("id").value());
    }
  }
  return result;
}

// The element itself counts as 1, as in MergeAt, so an element holding one Department that holds
// another gives 3. A result above kMaxDepNesting therefore means that MergeAt would refuse part of
// the element.
int32_t DGPDep::DepNesting(pugi::xml_node element, int32_t limit) {
  int32_t deepest = 0;
  std::vector<std::pair<pugi::xml_node, int32_t>> pending{{element, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > deepest) deepest = depth;
    // Depth grows by one per level and nothing below this node has been queued yet, so the result
    // is never more than limit + 1.
    if (deepest > limit) return deepest;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (IsNamed(child, "Department")) pending.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

int32_t DGPDep::ToXml(pugi::xml_node parent) const {
  std::vector<std::pair<const DGPDep*, pugi::xml_node>> pending{{this, parent}};
  while (!pending.empty()) {
    auto [dep, where] = pending.back();
    pending.pop_back();
    pugi::xml_node element = where.append_child("Department");
    // The coding field is written, not the key in the parent's table; the two differ after a
    // SetCoding.
    AppendText(element, "coding", dep->m_coding);
    AppendText(element, "name", dep->m_name);
    AppendText(element, "modifytime", dep->m_modifytime);
    AppendInt(element, "MaxDepID", dep->m_MaxDepID);
    AppendText(element, "sn", dep->m_sn);
    for (const std::string& id : dep->m_devices) {
      element.append_child("Device").append_attribute("id").set_value(id.c_str());
    }
    for (const std::string& id : dep->m_channels) {
      element.append_child("Channel").append_attribute("id").set_value(id.c_str());
    }
    // Each sub-department appends to this element; siblings keep table order
    // because they are taken from the stack front to back.
    for (auto it = dep->m_subDeps.rbegin(); it != dep->m_subDeps.rend(); ++it) {
      pending.emplace_back(it->second.Get(), element);
    }
  }
  return 0;
}

// Only "001" matches the starting department; its own coding is not compared. Departments are
// visited parent first and in table order, so the first of two with equal codings wins.
DGPDep* DGPDep::FindDep(std::string_view code) {
  if (code == DGPRootCoding) return this;
  // A coding the index rules out needs no walk, which spares a load of new departments one full
  // search each.
  if (m_index != nullptr && !m_index->MayHoldCoding(code)) return nullptr;
  std::vector<DGPDep*> pending;
  for (auto it = m_subDeps.rbegin(); it != m_subDeps.rend(); ++it) pending.push_back(it->second.Get());
  while (!pending.empty()) {
    DGPDep* dep = pending.back();
    pending.pop_back();
    if (dep->m_coding == code) return dep;
    for (auto it = dep->m_subDeps.rbegin(); it != dep->m_subDeps.rend(); ++it) {
      pending.push_back(it->second.Get());
    }
  }
  return nullptr;
}

// For "001002005" the walk passes "001001", enters "001002", and stops there when it meets
// "001002001", which is as long as the code.
DGPDep* DGPDep::FindParentDep(std::string_view code) {
  if (code == DGPRootCoding || !StartsWith(code, DGPRootCoding)) return nullptr;
  DGPDep* current = this;
  for (;;) {
    DGPDep* next = nullptr;
    for (const auto& entry : current->m_subDeps) {
      const std::string& coding = entry.second->m_coding;
      // This relies on siblings having codings of one length: the first that is not shorter than
      // code ends the search, and later siblings are not looked at.
      if (coding.size() >= code.size()) return current;
      if (StartsWith(code, coding)) {
        next = entry.second.Get();
        break;
      }
    }
    if (next == nullptr) return current;
    current = next;
  }
}

// The index is told only when the set really grew. A repeated id would otherwise add a listing
// that the single later removal could not take back.
bool DGPDep::InsertMember(MemberSet& members, int32_t type, std::string_view id) {
  const auto [at, found] = SeekOrdered(members, id);
  if (found) return false;
  members.emplace_hint(at, id);
  AddToIndex(type, id);
  return true;
}

bool DGPDep::AddMember(int32_t type, std::string_view id) {
  if (type == kMemberDepartment) {
    // A department already under that key keeps its members and subtree: a
    // repeated add notice must not wipe what a full load brought.
    const auto it = m_subDeps.lower_bound(id);
    if (it != m_subDeps.end() && it->first == id) return true;
    const orb::DRef<DGPDep> created = MakeRef<DGPDep>(m_index);
    // Replaces the "001" that the constructor put in the index with the real coding.
    created->SetCoding(id);
    m_subDeps.emplace_hint(it, std::string(id), created);
    return true;
  }
  InsertMember(type == kMemberDevice ? m_devices : m_channels, type, id);
  return true;
}

bool DGPDep::RemoveMember(std::string_view id, int32_t type) {
  if (type == kMemberDepartment) {
    const auto it = m_subDeps.find(id);
    if (it != m_subDeps.end()) {
      // The reference is taken out before the erase, so the department lives until Detach has
      // withdrawn its subtree from the index.
      const orb::DRef<DGPDep> removed = std::move(it->second);
      m_subDeps.erase(it);
      Detach(removed.Get(), true);
    }
    return true;
  }
  MemberSet& members = type == kMemberDevice ? m_devices : m_channels;
  const auto it = members.find(id);
  if (it != members.end()) {
    // This must come before the erase, since the view points into the stored string. The stored
    // spelling is passed because it is the one that was listed; id may be merely equivalent to it.
    RemoveFromIndex(type, *it);
    members.erase(it);
  }
  return true;
}

bool DGPDep::AddToIndex(int32_t type, std::string_view id) {
  if (m_index == nullptr) return false;
  m_index->AddDevId(type == kMemberDevice ? id : ChannelDevPart(id));
  return true;
}

bool DGPDep::RemoveFromIndex(int32_t type, std::string_view id) {
  if (m_index == nullptr || type == kMemberDepartment) return false;
  m_index->RemoveDevId(type == kMemberDevice ? id : ChannelDevPart(id));
  return true;
}

// With account set, listings and codings are withdrawn one by one; without it, only the pointers
// are cleared and the index keeps its contents.
void DGPDep::Detach(DGPDep* dep, bool account) {
  std::vector<DGPDep*> pending{dep};
  while (!pending.empty()) {
    DGPDep* d = pending.back();
    pending.pop_back();
    // A detached department hands its null index to sub-departments it creates, so its subtree
    // needs no visit.
    if (d->m_index == nullptr) continue;
    if (account) {
      for (const std::string& id : d->m_devices) d->RemoveFromIndex(kMemberDevice, id);
      for (const std::string& id : d->m_channels) d->RemoveFromIndex(kMemberChannel, id);
      d->m_index->RemoveCoding(d->m_coding);
    }
    d->m_index = nullptr;
    for (const auto& entry : d->m_subDeps) pending.push_back(entry.second.Get());
  }
}

// Lets a deep chain die one department at a time: for A over B over C, B moves to the stack before
// A is destroyed, then C before B.
void DGPDep::ReleaseSubDeps() {
  std::vector<orb::DRef<DGPDep>> pending;
  pending.reserve(m_subDeps.size());
  for (auto& entry : m_subDeps) pending.push_back(std::move(entry.second));
  m_subDeps.clear();
  while (!pending.empty()) {
    // The local reference ends with each pass, after the children have been moved out. A
    // department held elsewhere keeps its subtree.
    orb::DRef<DGPDep> dep = std::move(pending.back());
    pending.pop_back();
    // Only a department nobody else holds gives up its subtree here; its
    // destructor then has nothing left to release.
    if (dep->GetRefCount() == 1) {
      for (auto& entry : dep->m_subDeps) pending.push_back(std::move(entry.second));
      dep->m_subDeps.clear();
    }
  }
}

// The attributes and this department's own index pointer stay, so members added afterwards are
// listed again.
void DGPDep::Clear() {
  for (const auto& entry : m_subDeps) Detach(entry.second.Get(), false);
  ReleaseSubDeps();
  m_channels.clear();
  m_devices.clear();
}

// The parent's table key does not follow: FindDep then answers to the new coding, while
// RemoveMember and GetSubDepInfo still use the old key.
void DGPDep::SetCoding(std::string_view coding) {
  if (m_index != nullptr) {
    m_index->RemoveCoding(m_coding);
    m_index->AddCoding(coding);
  }
  m_coding = coding;
}

int32_t DGPDep::GetSubDepInfo(int32_t position, DepInfo* out) const {
  if (out == nullptr || position < 0 || position >= GetSubDepCount()) return -1;
  auto it = m_subDeps.begin();
  // Map iterators step one by one, so reading all positions in turn takes quadratic time.
  std::advance(it, position);
  PutText(out->m_coding, it->first);
  PutText(out->m_name, it->second->m_name);
  PutText(out->m_modifytime, it->second->m_modifytime);
  PutText(out->m_sn, it->second->m_sn);
  return 0;
}

int32_t DGPDep::GetDeviceIdAt(int32_t position, orb::DStr& out) const {
  if (position < 0 || position >= GetDeviceCount()) return -1;
  auto it = m_devices.begin();
  std::advance(it, position);
  PutText(out, *it);
  return 0;
}

// The ids come from the shared index and so cover the whole tree, not just this department. Once
// detached, there is no index to ask and the result is -1.
int32_t DGPDep::GetDeviceIdList(orb::DStr* array, int32_t capacity) const {
  if (array == nullptr || capacity < 1 || m_index == nullptr) return -1;
  m_index->CopyDevIds(array, capacity);
  return 0;
}

}  // namespace DGP
