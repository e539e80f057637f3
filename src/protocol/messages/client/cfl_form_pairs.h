// The pair walk of a form body, for the classes that read some keys their
// own way (flag strings, lists) and leave the rest to CFLFieldCodec: the
// text is cut at each "&", each piece split at its first "=", key and value
// trimmed; a piece without "=" is skipped. onPair gets the key, the value
// and the whole piece (to hand to CFLFieldCodec::ReadFormPairs). The walk
// only views the text, so a pair of any length is read in place and cut
// where its field ends.
#pragma once

#include <string_view>

#include "protocol/text_scan.h"

template <class OnPair>
void CFLForEachFormPair(std::string_view form, OnPair&& onPair) {
  while (!form.empty()) {
    const size_t amp = form.find('&');
    const std::string_view pair = form.substr(0, amp);
    form = amp == std::string_view::npos ? std::string_view() : form.substr(amp + 1);
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    onPair(protocol::TrimBlanks(pair.substr(0, eq)), protocol::TrimBlanks(pair.substr(eq + 1)), pair);
  }
}
