// An organisation-change notice from the management server, applied by the
// management-server client to a small device tree: the change's items split
// and cut into their fields, members moved, departments added and removed,
// and the follow-up requests built for the ids the change names. The module
// is never started and has no socket engine, so every request is encoded
// and then refused by the send path: nothing leaves the process, and the
// change runs on the fuzzer's thread.
//
// Input: byte 0 the change type, byte 1 the request form (bit 0) and the
// channel-id strip flag (bit 1), the rest the change's item list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/general_msgs.h"
#include "core/qovra_cmd_catalogue.h"
#include "core/qovra_message.h"
#include "devicegroup/dgroup_parser.h"
#include "fuzz_check.h"
#include "fuzz_module_env.h"
#include "modules/cms/cms_client_mdl.h"
#include "modules/cms/org_change_item.h"

namespace {

using fuzz::Check;

// Departments 001 > 001001 > 001001001 and 001002; an encoder with a camera
// and a checkpoint channel, a door controller, and a channel listed alone.
const char kTree[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Organization>
  <Department coding="001" name="root" modifytime="1700000000">
    <Department coding="001001" name="North" modifytime="12">
      <Device id="1001"/><Device id="1002"/>
      <Department coding="001001001" name="Gate"><Channel id="1004$1$0$0"/></Department>
    </Department>
    <Department coding="001002" name="South"><Device id="1004"/></Department>
  </Department>
  <Devices MaxDevID="1004">
    <Device id="1001" type="65537" name="Lobby">
      <UnitNodes type="1" index="0"><Channel id="1001$1$0$0" channelType="1"/>
        <Channel id="1001$1$0$1" channelType="2"/></UnitNodes>
      <UnitNodes type="3" index="0"><Channel id="1001$3$0$0"/></UnitNodes>
    </Device>
    <Device id="1002"/>
    <Device id="1004" type="7"><UnitNodes type="7" index="0"><Channel id="1004$7$0$0"/></UnitNodes>
      <UnitNodes type="1" index="0"><Channel id="1004$1$0$0"/></UnitNodes></Device>
  </Devices>
</Organization>)";

// The client with its request entry point open to the harness.
class ChangeApplier : public Qovra::CMSClientMdl {
 public:
  explicit ChangeApplier(Qovra::QOVRAModuleEnv* env) : Qovra::CMSClientMdl(env) {}
  int32_t Apply(Qovra::QOVRAMessage* msg) { return DealWithOneRequest(msg); }

 protected:
  ~ChangeApplier() override = default;
};

bool Within(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The list's items are its non-empty runs between commas, in order; each
// item's fields put back together with their separators give the item.
void CheckItems(std::string_view list) {
  const std::vector<std::string_view> items = Qovra::SplitOrgChangeItems(list);
  std::string joined;
  for (std::string_view item : items) {
    Check(!item.empty() && item.find(',') == std::string_view::npos && Within(item, list));
    joined.append(item);

    const Qovra::OrgChangeItem fields = Qovra::ParseOrgChangeItem(item);
    Check(Within(fields.first, item) && Within(fields.middle, item) && Within(fields.last, item));
    Check(fields.last.find('$') == std::string_view::npos);
    Check(fields.middle.find('$') == std::string_view::npos);
    const size_t separators = static_cast<size_t>(std::count(item.begin(), item.end(), '$'));
    Check(fields.hasSeparator == (separators > 0));
    std::string rebuilt(fields.first);
    if (separators > 1) rebuilt.append("$").append(fields.middle);
    if (separators > 0) rebuilt.append("$").append(fields.last);
    Check(rebuilt == item);
  }
  std::string without_commas(list);
  without_commas.erase(std::remove(without_commas.begin(), without_commas.end(), ','),
                       without_commas.end());
  Check(joined == without_commas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // One client for the whole run; its trees are made anew for every input.
  auto& harness = fuzz::ModuleHarness<ChangeApplier>::Get(kTree);
  fuzz::ModuleEnv* env = harness.env;

  const std::string items(reinterpret_cast<const char*>(data) + 2, size - 2);
  CheckItems(items);

  env->Reset(data[1] & 1, (data[1] & 2) != 0, 0);
  orb::DRef<Qovra::QOVRAMessage> msg = Qovra::QOVRAMessage::Create(Qovra::kCmdOrgChange);
  auto* change = msg->GetBodyAs<Qovra::OrgChangeMsg>();
  change->m_changeType = data[0] & 0x0f;
  orb::DFieldCopy(change->m_text, items.c_str());
  // A refused send is the result of some change types: nothing to check.
  harness.module->Apply(msg.Get());

  fuzz::CheckSettles(fuzz::Build(*env->GetMainTree()->GetImp()));
  fuzz::CheckSettles(fuzz::Build(*env->GetOrgTree()->GetImp()));
  return 0;
}
