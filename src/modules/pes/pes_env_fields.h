// The "^"-separated "Data" texts of the power-environment server's
// environment answers ("cuEnvQuery", each "EnvInfo" of its "EnvList"), and
// the server's channel references ("<device id>$<index>"). Peer text: every
// field is cut to its record's width, and a number is read as far as it is
// one (nothing read leaves the record's zero).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/pec_msgs.h"

namespace Qovra {

// The longest device id a channel reference may hold.
constexpr size_t kPesReferenceDeviceIdLength = 255;

// An ability entry: name, value, flag (not 0 gives 1), second value.
void ParseAbilityData(std::string_view data, QueryAHostAbilityMsg* ability);
// A defence-area entry: channel reference, state (83 goes to the second
// state and leaves the state as it was), two flags. *reference receives the
// untranslated reference.
void ParseDefenceData(std::string_view data, DefInfoItem* item, std::string* reference);
// A door entry: channel reference, value.
void ParseDoorData(std::string_view data, DoorInfoItem* item, std::string* reference);

// The leading decimal number of a peer's text (blanks and a sign allowed
// first, saturated to int32): false, *value untouched, when there is none.
bool ReadPesDecimal(std::string_view text, int32_t* value);

// "<device id>$<decimal index>" into its parts: false when the text does
// not have that form (an empty or over-long device id, no "$", no number).
bool SplitChannelReference(std::string_view reference, std::string* deviceId, int32_t* index);

// The device tree's channel of a device and index; false when there is
// none.
using PesChannelLookup =
    std::function<bool(const std::string& deviceId, int32_t index, std::string* channelId)>;
// The channel id a reference names, at most 63 characters: the looked-up
// channel (empty when the lookup fails), or the text itself when it is no
// reference.
std::string TranslateChannelId(std::string_view reference, const PesChannelLookup& lookup);

}  // namespace Qovra
