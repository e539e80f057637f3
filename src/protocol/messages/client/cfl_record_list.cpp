/*
 * Copies the values of one record to or from the stream's current node, following the item table.
 * The list templates in the header move the stream to an entry element and call these once per
 * record, so neither routine enters or leaves a node.
 */
#include "protocol/messages/client/cfl_record_list.h"

#include <cstring>
#include <string>

#include "protocol/text_scan.h"

void CFLRecordItems::Write(XmlStream& stream, void* record, CFLItemList items) {
  for (const CFLItem& item : items) {
    void* at = item.at(record);
    switch (item.kind) {
      case CFLFieldKind::kI32: {
        int32_t value;
        std::memcpy(&value, at, sizeof(value));
        stream.SetItemInt(item.name, value);
        break;
      }
      case CFLFieldKind::kU32: {
        uint32_t value;
        // The item gives an untyped address, so numbers pass through memcpy and a typed local.
        std::memcpy(&value, at, sizeof(value));
        stream.SetItemUInt(item.name, value);
        break;
      }
      default: {
        const char* text = static_cast<const char*>(at);
        // A full array may have no NUL, so the scan stops at item.size; the copy supplies the
        // terminator.
        const std::string value(text, strnlen(text, item.size));
        stream.set_string(item.name, value.c_str());
        break;
      }
    }
  }
}

void CFLRecordItems::Read(const XmlStream& stream, void* record, CFLItemList items) {
  for (const CFLItem& item : items) {
    void* at = item.at(record);
    switch (item.kind) {
      case CFLFieldKind::kI32: {
        // A throw here leaves the record partly filled, and ReadList then does not append it.
        const int32_t value = stream.GetItemInt(item.name);
        std::memcpy(at, &value, sizeof(value));
        break;
      }
      case CFLFieldKind::kU32: {
        const uint32_t value = stream.GetItemUInt(item.name);
        std::memcpy(at, &value, sizeof(value));
        break;
      }
      default:
        protocol::CopyCut(static_cast<char*>(at), item.size, stream.GetItemString(item.name));
        break;
    }
  }
}
