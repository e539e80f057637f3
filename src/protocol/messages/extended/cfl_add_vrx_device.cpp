/*
 * Writes and reads a form whose middle part is a set of parallel per-channel lists. One table
 * describes those lists for both directions, so Encode and Decode agree on keys and entry widths,
 * while the single values before and after them go through the field codec. Encode depends on the
 * table's order; Decode accepts the keys in any order and counts the entries of each list
 * separately.
 */
#include "protocol/messages/extended/cfl_add_vrx_device.h"

#include <cstring>

#include "protocol/cfl_number.h"
#include "protocol/cfl_result.h"
#include "protocol/http_text_writer.h"
#include "protocol/text_scan.h"

namespace {

using Request = CFLAddVRXDeviceRequset;

// One per-channel list: its key, the width of a text entry (0 for a
// number), and its first entry.
struct ChannelList {
  const char* key;
  // Must equal the row size of the member's array, because both directions step by it: entry 2 of
  // "direct" starts at byte 64.
  size_t width;
  // Gives the list as plain bytes, so one loop can serve arrays of different types.
  char* (*first)(Request&);
};

// In the order the form carries them.
constexpr ChannelList kLists[] = {
    {"chnlname", 256, [](Request& m) { return &m.m_chnlname[0][0]; }},
    {"channelno", 64, [](Request& m) { return &m.m_channelno[0][0]; }},
    {"bPause", 0, [](Request& m) { return reinterpret_cast<char*>(m.m_bPause); }},
    {"direct", 32, [](Request& m) { return &m.m_direct[0][0]; }},
    {"laneNo", 32, [](Request& m) { return &m.m_laneNo[0][0]; }},
    {"flag1", 32, [](Request& m) { return &m.m_flag1[0][0]; }},
    {"flag2", 32, [](Request& m) { return &m.m_flag2[0][0]; }},
    {"bigmax", 64, [](Request& m) { return &m.m_bigmax[0][0]; }},
    {"bigmin", 64, [](Request& m) { return &m.m_bigmin[0][0]; }},
    {"smallmax", 64, [](Request& m) { return &m.m_smallmax[0][0]; }},
    {"smallmin", 64, [](Request& m) { return &m.m_smallmin[0][0]; }},
};

const CFLField* FindField(CFLFieldList fields, std::string_view key) {
  for (const CFLField& field : fields) {
    if (field.key == key) return &field;
  }
  return nullptr;
}

}  // namespace

int CFLAddVRXDeviceRequset::Encode() {
  // Checked before the wipe, so a refused account leaves the previously encoded message as it was.
  if (!CFLCredentialFits(m_username) || !CFLCredentialFits(m_userpsw)) return kCFLBadArgument;
  CFLWipeText(Http());
  WriteUri();
  HTTPCommon& http = Http();
  protocol::HTTPTextWriter body(reinterpret_cast<char*>(http.m_body), HTTPCommon::kBodySize);
  int result = CFLFieldCodec::AppendPairs(*this, kHeadFields, body);
  for (const ChannelList& list : kLists) {
    // The break on a bad entry leaves only the inner loop; this test ends the outer one.
    if (result != kCFLOk) break;
    char* entries = list.first(*this);
    for (int i = 0; i < kChannels; ++i) {
      // The head pairs are already in the body, so every entry, the first included, opens with
      // "&".
      body.Append('&').Append(list.key).Append('=');
      if (list.width == 0) {
        uint32_t value;
        std::memcpy(&value, entries + i * sizeof(uint32_t), sizeof(value));
        body.AppendUnsigned(value);
        continue;
      }
      const char* entry = entries + i * list.width;
      const std::string_view text(entry, strnlen(entry, list.width));
      // Text goes out unescaped, so a separator inside it would split the pair or end the line.
      // Unlike in the account, "=" is accepted here.
      if (text.find_first_of("&\r\n") != std::string_view::npos) {
        result = kCFLBadArgument;
        break;
      }
      body.Append(text);
    }
  }
  if (result == kCFLOk) result = CFLFieldCodec::AppendPairs(*this, kTailFields, body);
  if (result != kCFLOk) {
    http.m_bodyLength = 0;
    http.m_body[0] = 0;
    return result;
  }
  return CFLFieldCodec::FinishForm(*this, body);
}

int CFLAddVRXDeviceRequset::Decode(const char* text, int32_t length) {
  const int used = DecodeRaw(text, length);
  if (used < 0) return kCFLFailed;
  // One counter per list, as the key carries no index: "direct=a&laneNo=1&direct=b" puts "a" in
  // m_direct[0], "1" in m_laneNo[0] and "b" in m_direct[1].
  int next[sizeof(kLists) / sizeof(kLists[0])] = {};
  protocol::ForEachFormPair(Http().BodyView(), [&](std::string_view key, std::string_view value) {
    for (size_t l = 0; l < sizeof(kLists) / sizeof(kLists[0]); ++l) {
      const ChannelList& list = kLists[l];
      if (key != list.key) continue;
      if (next[l] >= kChannels) return;  // a 65th entry has no place
      char* entries = list.first(*this);
      const int i = next[l]++;
      if (list.width == 0) {
        const uint32_t number = protocol::ParseUnsigned32(value);
        std::memcpy(entries + i * sizeof(uint32_t), &number, sizeof(number));
      } else {
        protocol::CopyCut(entries + i * list.width, list.width, value);
      }
      // Leaves the lambda only, so the scan goes on with the next pair.
      return;
    }
    // Reached only by keys that name no list; a key found in neither table is ignored.
    const CFLField* field = FindField(kHeadFields, key);
    if (field == nullptr) field = FindField(kTailFields, key);
    if (field != nullptr) CFLFieldCodec::StoreValue(*this, *field, value);
  });
  return used;
}
