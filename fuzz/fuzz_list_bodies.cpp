// The readers of the list and document bodies that answers and pushed
// messages carry raw (scheme list and scheme information, count-data,
// TV-wall and task lists, record tags, option documents, a department
// query's item list). The first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "protocol/messages/extended/cfl_extended_messages.h"
#include "protocol/messages/extended/cfl_option.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const int32_t length = static_cast<int32_t>(size - 1);
  // The readers whose only outcome is their result.
  const auto read = [&](auto answer) { answer.DecodeBody(text, length); };
  switch (data[0] % 8) {
    case 0: read(CFLCuGetSchemeListResponse()); break;
    case 1: {
      CFLCUGetSchemeInfoResponse answer;
      if (answer.DecodeBody(text, length) == 0 && answer.Xml().size() > static_cast<size_t>(length)) __builtin_trap();
      break;
    }
    case 2: {
      CFLCUBatchGetStatusResponse answer;
      if (answer.DecodeBody(text, length) == 0 && answer.Data().size() > static_cast<size_t>(length)) __builtin_trap();
      break;
    }
    case 3: read(CFLCuGetTVWallListResponse()); break;
    case 4: read(CFLCUQueryTVWallTaskListResponse()); break;
    case 5: read(CFLCUQueryRecordTagResponse()); break;
    case 6: {
      CFLOption option;
      option.FromXml(text, static_cast<size_t>(length));
      char buffer[CFLOption::kXmlSize];
      int32_t written = 0;
      option.ToXml(buffer, &written);
      break;
    }
    default: {
      const auto items = CFLCUGetOrgByIDRequest::ParseList(std::string_view(text, static_cast<size_t>(length)));
      if (CFLCUGetOrgByIDRequest::ListText(items).size() > CFLCUGetOrgByIDRequest::kMaxListText) __builtin_trap();
      break;
    }
  }
  return 0;
}
