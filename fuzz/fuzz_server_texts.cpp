// The platform servers' texts on outside input: the "DevStatus" reader
// (whose items must write and read back to themselves), the environment
// entries and the channel references, and the "ServersStatus" reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "modules/cms/cms_server_status.h"
#include "modules/pcs/pcs_dev_status_doc.h"
#include "modules/pes/pes_env_fields.h"

namespace {

using fuzz::Check;

// Gives channel translation both outcomes: an even index is answered, so "1001" with 4 becomes
// "1001$7$0$4", while an odd one, -1 included, is refused and leaves the output untouched.
bool Lookup(const std::string& device, int32_t index, std::string* channel) {
  if (index % 2 != 0) return false;
  *channel = device + "$7$0$" + std::to_string(index);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<Qovra::DevStatusItem> items;
  // An empty list skips the round trip even when the read succeeds.
  if (Qovra::ParseDevStatusXml(text.data(), text.size(), &items) == 0 && !items.empty()) {
    std::string written;
    Check(Qovra::BuildDevStatusXml(items, &written) == 0);
    std::vector<Qovra::DevStatusItem> again;
    Check(Qovra::ParseDevStatusXml(written.data(), written.size(), &again) == 0);
    Check(again.size() == items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      // The status must survive the round trip exactly; the id is held only to its length limit,
      // not compared with the first read.
      Check(again[i].status == items[i].status);
      Check(again[i].id.size() <= Qovra::kDevStatusIdLength);
    }
    // Between 1 and 512 bytes, taken from the input's size (1000 gives 489), so a text may fit or
    // not.
    std::vector<char> small(size % 512 + 1);
    uint32_t length = 0;
    const int32_t result =
        Qovra::BuildDevStatusXml(items, small.data(), static_cast<uint32_t>(small.size()), &length);
    // On success the length counts the closing NUL: 300 characters report 301. Otherwise the only
    // result accepted is the too-large code.
    Check(result == 0 ? length == written.size() + 1 : result == Qovra::kDevStatusTooLarge);
  }

  Qovra::PlatformStatus platform;
  Qovra::ParseServersStatus(text.data(), text.size(), &platform);
  // Of a subordinate platform only its name and status are read.
  for (const Qovra::PlatformStatus& sub : platform.platforms) Check(sub.servers.empty() && sub.platforms.empty());

  Qovra::QueryAHostAbilityMsg ability;
  Qovra::ParseAbilityData(text, &ability);
  Check(ability.m_ability[sizeof(ability.m_ability) - 1] == '\0');
  Qovra::DefInfoItem defence;
  Qovra::DoorInfoItem door;
  std::string reference;
  Qovra::ParseDefenceData(text, &defence, &reference);
  // Must run before the door reader below, which is handed the same reference string.
  Check(Qovra::TranslateChannelId(reference, &Lookup).size() <= 63);
  Qovra::ParseDoorData(text, &door, &reference);
  std::string device;
  int32_t index = 0;
  if (Qovra::SplitChannelReference(text, &device, &index)) {
    Check(!device.empty() && device.size() <= Qovra::kPesReferenceDeviceIdLength);
  }
  return 0;
}
