// The device-group model on a peer's tree document: merged whole, as the
// organisation snapshot (top department forced to the root), and one
// department at a time as a change's answers arrive; then every query on the
// ids the document names, a few edits, and the model written back, which
// must settle on a text that reads back to itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "base/d_str.h"
#include "devicegroup/channel_info.h"
#include "devicegroup/device_info.h"
#include "devicegroup/dgp_imp.h"
#include "devicegroup/dgroup_parser.h"
#include "devicegroup/pugi_xml_writers.h"
#include "fuzz_check.h"

namespace {

using fuzz::Build;
using fuzz::Check;
using fuzz::Merge;

// Bounds that keep one input within a few milliseconds.
constexpr size_t kMaxIds = 24;
// Lower than the id limit because an entry is a whole printed subtree that gets merged again, not
// a short string.
constexpr size_t kMaxDepartments = 12;
// Positions 0, 1 and 2 are tried whatever count the model reports, so the getters also meet
// positions past the end.
constexpr int32_t kMaxPositions = 3;

// What the document names: department codings, device and channel ids.
struct Names {
  // The lists keep document order, duplicates and empty strings. One Department element feeds both
  // codings and departments, so departments[i] is the element whose coding is codings[i].
  std::vector<std::string> codings;
  std::vector<std::string> devices;
  std::vector<std::string> channels;
  std::vector<std::string> departments;  // each as a document of its own
};

std::string Print(const pugi::xml_node& node) {
  pugi::xml_string_writer writer;
  node.print(writer, "", pugi::format_raw);
  return writer.take();
}

// Values past the limit are dropped silently. A missing attribute arrives as "", so an empty id is
// collected and queried like the others.
void Collect(std::vector<std::string>& list, const char* value) {
  if (list.size() < kMaxIds) list.emplace_back(value);
}

// Reads the document with pugixml directly, apart from the model, so the names do not depend on
// what the model accepts. Text that pugixml cannot load gives empty lists.
Names NamesOf(const char* data, size_t size) {
  Names names;
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return names;
  struct Walker : pugi::xml_tree_walker {
    explicit Walker(Names& n) : names(n) {}
    bool for_each(pugi::xml_node& node) override {
      const std::string name = node.name();
      if (name == "Department") {
        Collect(names.codings, node.attribute("coding").value());
        if (names.departments.size() < kMaxDepartments) {
          // The walk meets a parent before its children, and Print includes the subtree: a
          // department A holding B yields a document of A with B inside, then one of B alone.
          names.departments.push_back("<Organization>" + Print(node) + "</Organization>");
        }
      } else if (name == "Device") {
        Collect(names.devices, node.attribute("id").value());
      } else if (name == "Channel") {
        Collect(names.channels, node.attribute("id").value());
      }
      // Returning false would end the whole traversal, not just skip this node.
      return true;
    }
    Names& names;
  } walker(names);
  doc.traverse(walker);
  return names;
}

// The record type picks the kind of channel asked for. QueryChannel asks for one id under nine
// types, so an id is also looked up as kinds it does not have.
template <class Record>
void ReadChannel(DGP::DGPImp& model, const char* id) {
  Record record;
  model.GetChannelInfo(id, &record);
}

void QueryChannel(DGP::DGroupParser& tree, const std::string& id) {
  DGP::DGPImp& model = *tree.GetImp();
  const char* text = id.c_str();
  ReadChannel<DGP::EncChannelInfo>(model, text);
  ReadChannel<DGP::DecChannelInfo>(model, text);
  ReadChannel<DGP::AlarmInChannelInfo>(model, text);
  ReadChannel<DGP::AlarmOutChannelInfo>(model, text);
  ReadChannel<DGP::TvWallInChannelInfo>(model, text);
  ReadChannel<DGP::TvWallOutChannelInfo>(model, text);
  ReadChannel<DGP::DoorCtrlChannelInfo>(model, text);
  ReadChannel<DGP::VoiceChannelInfo>(model, text);
  ReadChannel<DGP::RemoteEncChannelInfo>(model, text);
  model.HasChannel(text);
  DGP::BayChannelInfo bay;
  const int32_t size = static_cast<int32_t>(sizeof(bay));
  model.GetBayChannelInfo(text, &bay, &size);
  model.HasBayChannel(text);
  // The query pass also writes: this sets a channel status and QueryDevice sets a device status,
  // so calls after it work on a model that may have changed.
  model.SetBayChannelStatus(text, 1);
  orb::DStr device;
  const orb::DStr channel(text);
  // The strip setting belongs to the tree and outlasts the call; this order leaves it false.
  for (bool strip : {true, false}) {
    tree.SetStrip(strip);
    tree.GetDevIdByChnlId(channel, device);
  }
}

void QueryDevice(DGP::DGPImp& model, const std::string& id) {
  const char* text = id.c_str();
  DGP::DeviceInfo info;
  model.GetDeviceInfo(text, &info);
  int32_t value = 0;
  model.GetDeviceStatus(text, &value);
  model.SetDeviceStatus(text, 2);
  model.GetEncUnitCount(text, &value);
  model.GetBayChannelCount(text);
  for (int32_t index = 0; index < kMaxPositions; ++index) {
    model.GetEncUnitChannelCount(text, index);
    DGP::BayChannelInfo bay;
    const int32_t size = static_cast<int32_t>(sizeof(bay));
    model.GetBayChannelInfoByIndex(text, index, &bay, &size);
    DGP::EncChannelInfo enc;
    // The second argument must match the record passed: 1 goes with EncChannelInfo, 2 with
    // DecChannelInfo, 3 with AlarmInChannelInfo and 8 with VoiceChannelInfo.
    model.GetChannelInfoByIndex(text, 1, 0, index, &enc);
    DGP::DecChannelInfo dec;
    model.GetChannelInfoByIndex(text, 2, 0, index, &dec);
    DGP::AlarmInChannelInfo alarm;
    model.GetChannelInfoByIndex(text, 3, 0, index, &alarm);
    DGP::VoiceChannelInfo voice;
    model.GetChannelInfoByIndex(text, 8, 0, index, &voice);
  }
}

void QueryDepartment(DGP::DGPImp& model, const std::string& coding) {
  const char* text = coding.c_str();
  orb::DStr out;
  model.GetDepModifyTime(text, out);
  model.GetMemberDepCoding(text, out);
  for (int32_t type = 0; type <= 2; ++type) model.GetDepMemberCount(text, type);
  for (int32_t position = 0; position < kMaxPositions; ++position) {
    DGP::DepInfo info;
    model.GetSubDepInfo(text, position, &info);
    model.GetDepDeviceId(text, position, out);
  }
}

// Runs after the merges, after the edits and after Clear with the same names, so it also asks for
// ids that are gone. Lookup results are therefore ignored; just the device-id index is checked.
void QueryAll(DGP::DGroupParser& tree, const Names& names) {
  DGP::DGPImp& model = *tree.GetImp();
  for (const std::string& coding : names.codings) QueryDepartment(model, coding);
  for (const std::string& id : names.devices) QueryDevice(model, id);
  for (const std::string& id : names.channels) QueryChannel(tree, id);
  // The device-id index, sized and copied under the lock as the loader does.
  platform::ScopedLock lock(model.GetLock());
  const int32_t count = model.GetDeviceIdCount();
  Check(count >= 0);
  // An empty index skips the copy, since data() of an empty vector may be null.
  if (count > 0) {
    std::vector<orb::DStr> ids(static_cast<size_t>(count));
    Check(model.GetDeviceIdList(ids.data(), count) == 0);
  }
}

// The edits a change notice makes: members moved between the departments
// the document names, departments added under their parents, devices dropped.
void Edit(DGP::DGPImp& model, const Names& names) {
  const std::string& root = DGP::DGPRootCoding;
  for (size_t i = 0; i < names.codings.size(); ++i) {
    const std::string& coding = names.codings[i];
    // Wraps to the first coding: with three codings, index 2 pairs with index 0. With a single
    // coding both are the same department, so the device is removed and put back.
    const std::string& other = names.codings[(i + 1) % names.codings.size()];
    orb::DStr parent;
    // For coding "001" this asks for the parent of "001001", which the document need not contain.
    // The parent text is used only when the call returns 0.
    if (model.GetMemberDepCoding((coding + "001").c_str(), parent) == 0) {
      model.AddDepMember(parent.c_str(), DGP::kMemberDepartment, (coding + "001").c_str());
    }
    // Devices are paired with codings by position, not by membership, so the removal may name a
    // device that this department does not hold.
    if (i < names.devices.size()) {
      model.RemoveDepMember(coding.c_str(), DGP::kMemberDevice, names.devices[i].c_str());
      model.AddDepMember(other.c_str(), DGP::kMemberDevice, names.devices[i].c_str());
    }
    if (i < names.channels.size()) {
      model.RemoveDepMember(coding.c_str(), DGP::kMemberChannel, names.channels[i].c_str());
      model.AddDepMember(root.c_str(), DGP::kMemberChannel, names.channels[i].c_str());
    }
  }
  // Drops indexes 0, 2, 4 and so on after the moves, leaving the others for the next query pass
  // unless an id is repeated.
  for (size_t i = 0; i < names.devices.size(); i += 2) model.RemoveDevice(names.devices[i].c_str());
  // The empty test must come first, because back() needs an element. The root coding is left in
  // place.
  if (!names.codings.empty() && names.codings.back() != root) {
    orb::DStr parent;
    if (model.GetMemberDepCoding(names.codings.back().c_str(), parent) == 0) {
      model.RemoveDepMember(parent.c_str(), DGP::kMemberDepartment, names.codings.back().c_str());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Stays unchanged for the whole run: Merge parses a copy, so this text can be merged into main
  // twice and into snapshot once.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Names names = NamesOf(text.data(), text.size());

  DGP::DGroupParser main_tree;
  // A reference to the model inside main_tree, so merges and edits through main are what
  // QueryAll(main_tree, ...) sees.
  DGP::DGPImp& main = *main_tree.GetImp();
  const int32_t whole = Merge(main, text, false);
  if (whole != 0) {
    // Refused documents leave the model as it was.
    Check(Build(main) == Build(*DGP::DGroupParser().GetImp()));
    // Past this point the text is known to be accepted, which lets the later merges of the same
    // text demand 0.
    return 0;
  }
  // Works on written text and fresh models, so main itself is not changed by the check.
  fuzz::CheckSettles(Build(main));

  // A separate model keeps the forced root out of main, which goes on to the queries and edits.
  DGP::DGPImp snapshot;
  Check(Merge(snapshot, text, true) == 0);
  fuzz::CheckSettles(Build(snapshot));
  // Merging a document over the tree it already produced must succeed as well.
  Check(Merge(main, text, false) == 0);

  // Departments one at a time, into a model that already holds the tree.
  for (const std::string& department : names.departments) Merge(main, department, false);

  QueryAll(main_tree, names);
  Edit(main, names);
  QueryAll(main_tree, names);
  // The edited tree is held to the same rule as a freshly merged one: its text must settle.
  fuzz::CheckSettles(Build(main));

  // The names outlive the tree, so the last pass looks up the old ids in an emptied model that
  // must still answer.
  main.Clear();
  QueryAll(main_tree, names);
  return 0;
}
