// The "DevStatus" document of the picture server's status refresh
// ("batchGetStatus", both ways): one child per checkpoint device or channel
// with its id and on-line status. The declaration's attribute names are
// capitalised, as the server writes and expects them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Qovra {

struct DevStatusItem {
  std::string id;  // at most kDevStatusIdLength characters
  int32_t status = 2;
};

constexpr size_t kDevStatusIdLength = 255;
// Results of the document's reader and writer.
constexpr int32_t kDevStatusEmpty = -1;
constexpr int32_t kDevStatusTooLarge = -2;
constexpr int32_t kDevStatusMalformed = -201;
constexpr int32_t kDevStatusNoRoot = -202;

// Prints the document of items into buffer (capacity bytes) with its NUL:
// 0 with *length = the text's length and NUL; kDevStatusEmpty for no
// items; kDevStatusTooLarge when it does not fit, with *length = the
// capacity it needs (the buffer is not a document then and must not be
// sent).
int32_t BuildDevStatusXml(const std::vector<DevStatusItem>& items, char* buffer, uint32_t capacity,
                          uint32_t* length);
// The same into a string that grows to the document's size.
int32_t BuildDevStatusXml(const std::vector<DevStatusItem>& items, std::string* text);
// Appends the children of the first "DevStatus" root of text (length
// bytes; a NUL ends it early) to items: 0, kDevStatusMalformed or
// kDevStatusNoRoot. A child without "devId" has an empty id, without
// "status" status 2; an empty "status" is 0, a number's trailing text is
// ignored.
int32_t ParseDevStatusXml(const char* text, size_t length, std::vector<DevStatusItem>* items);

}  // namespace Qovra
