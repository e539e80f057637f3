/*
 * Reads the server's texts without keeping any state. A parser splits its entry at each "^" and
 * takes the fields by position; a missing or unreadable number leaves the record as it was.
 * References come out of the parsers raw, and TranslateChannelId splits them and asks the caller's
 * lookup for the channel.
 */
#include "modules/pes/pes_env_fields.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "base/d_str.h"

namespace Qovra {

namespace {

constexpr char kFieldSeparator = '^';
constexpr char kReferenceSeparator = '$';
constexpr int32_t kSecondStateValue = 83;
constexpr size_t kChannelIdLength = 63;

// The result holds views into data, so data must outlive it. It has at least one field: an empty
// text gives one empty field, and "a^^b" gives "a", "" and "b".
std::vector<std::string_view> Fields(std::string_view data) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t end = data.find(kFieldSeparator, start);
    fields.push_back(data.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

template <size_t N>
void CopyField(std::string_view field, char (&out)[N]) {
  // A view has no terminating null, so the cut piece goes through a string first; N - 1 leaves
  // room for the terminator.
  const std::string text(field.substr(0, N - 1));
  orb::DStrCopy(out, text.c_str(), static_cast<int32_t>(N));
}

std::string_view FieldAt(const std::vector<std::string_view>& fields, size_t i) {
  return i < fields.size() ? fields[i] : std::string_view();
}

}  // namespace

bool ReadPesDecimal(std::string_view text, int32_t* value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  int64_t number = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Saturates: a longer run is no int32 anyway.
    if (number < INT64_C(1) << 40) number = number * 10 + (text[i] - '0');
  }
  // The loop stops adding digits at 2 to the 40th, far beyond int32 yet far from overflowing
  // int64. Negating before the clamp lets -2147483648 through exactly, while 9999999999 becomes
  // 2147483647.
  if (negative) number = -number;
  if (number > INT32_MAX) number = INT32_MAX;
  if (number < INT32_MIN) number = INT32_MIN;
  *value = static_cast<int32_t>(number);
  return true;
}

void ParseAbilityData(std::string_view data, QueryAHostAbilityMsg* ability) {
  const std::vector<std::string_view> fields = Fields(data);
  CopyField(FieldAt(fields, 0), ability->m_ability);
  ReadPesDecimal(FieldAt(fields, 1), &ability->m_value1);
  int32_t flag = 0;
  if (ReadPesDecimal(FieldAt(fields, 2), &flag)) ability->m_flag = flag != 0 ? 1 : 0;
  ReadPesDecimal(FieldAt(fields, 3), &ability->m_value2);
}

void ParseDefenceData(std::string_view data, DefInfoItem* item, std::string* reference) {
  const std::vector<std::string_view> fields = Fields(data);
  *reference = std::string(FieldAt(fields, 0));
  int32_t state = 0;
  if (ReadPesDecimal(FieldAt(fields, 1), &state)) {
    // "dev$2^83^1^0" sets m_specialValue to 83 and leaves m_value alone; with 5 in place of 83 it
    // is the other way round.
    if (state == kSecondStateValue) {
      item->m_specialValue = state;
    } else {
      item->m_value = state;
    }
  }
  int32_t flag = 0;
  if (ReadPesDecimal(FieldAt(fields, 2), &flag)) item->m_flag1 = static_cast<uint8_t>(flag);
  if (ReadPesDecimal(FieldAt(fields, 3), &flag)) item->m_flag2 = static_cast<uint8_t>(flag);
}

void ParseDoorData(std::string_view data, DoorInfoItem* item, std::string* reference) {
  const std::vector<std::string_view> fields = Fields(data);
  *reference = std::string(FieldAt(fields, 0));
  ReadPesDecimal(FieldAt(fields, 1), &item->m_value);
}

bool SplitChannelReference(std::string_view reference, std::string* deviceId, int32_t* index) {
  const size_t dollar = reference.find(kReferenceSeparator);
  // "dev$3" gives "dev" and 3. Both outputs are written after the last check has passed, so a
  // false result leaves them untouched.
  if (dollar == 0 || dollar == std::string_view::npos) return false;
  if (dollar > kPesReferenceDeviceIdLength) return false;
  int32_t number = 0;
  if (!ReadPesDecimal(reference.substr(dollar + 1), &number)) return false;
  *deviceId = std::string(reference.substr(0, dollar));
  *index = number;
  return true;
}

std::string TranslateChannelId(std::string_view reference, const PesChannelLookup& lookup) {
  std::string deviceId;
  int32_t index = 0;
  if (!SplitChannelReference(reference, &deviceId, &index)) {
    return std::string(reference.substr(0, kChannelIdLength));
  }
  std::string channelId;
  // An empty lookup function counts as a channel not found.
  if (!lookup || !lookup(deviceId, index, &channelId)) return std::string();
  return channelId.substr(0, kChannelIdLength);
}

}  // namespace Qovra
