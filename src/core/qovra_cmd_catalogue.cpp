/*
 * Expands the command catalogue into one constant table and answers questions about a command id
 * from it. FindCmdEntry does the search, and the name, factory, category and delivery functions
 * build on it, each with its own fallback for an unknown id. The table is never written, so
 * lookups share no changing state.
 */
#include "core/qovra_cmd_catalogue.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <typeinfo>

#include "core/alarm_msgs.h"
#include "core/bay_msgs.h"
#include "core/extra_msgs.h"
#include "core/gbt_msgs.h"
#include "core/general_msgs.h"
#include "core/intelligent_msgs.h"
#include "core/internal_msgs.h"
#include "core/pec_msgs.h"
#include "core/playback_msgs.h"
#include "core/ptz_msgs.h"
#include "core/real_video_msgs.h"
#include "core/server_conn_msgs.h"
#include "core/server_info_msgs.h"
#include "core/stream_event_msgs.h"
#include "core/talk_msgs.h"
#include "core/tv_wall_msgs.h"

namespace Qovra {
namespace {

// The kind column's short names.
constexpr int32_t kKindReq = kMsgKindRequest;
constexpr int32_t kKindResp = kMsgKindResponse;
constexpr int32_t kKindNotify = kMsgKindNotify;

template <class T>
std::unique_ptr<QOVRACBMessage> MakeBody() {
  return std::make_unique<T>();
}

// The exact class: a body of a class derived from T is not T's.
template <class T>
bool IsOfClass(const QOVRACBMessage& body) {
  // The base has a virtual destructor, so typeid of the reference yields the class of the actual
  // object, not QOVRACBMessage.
  return typeid(body) == typeid(T);
}

constexpr QOVRACmdEntry kCatalogue[] = {
#define QOVRA_CMD_ROW(id, name, cls, kind, category, delivery) \
  {id, #cls, kKind##kind, kCategory##category, kDelivery##delivery, &MakeBody<cls>, &IsOfClass<cls>},
    QOVRA_CMD_CATALOGUE(QOVRA_CMD_ROW)
#undef QOVRA_CMD_ROW
};

constexpr int32_t kCatalogueSize = static_cast<int32_t>(std::size(kCatalogue));

// Lookups search the table by id, so it must stay in strictly rising order.
constexpr bool IdsRise() {
  // Equal neighbours fail too, so this also rules out two rows with the same id.
  for (int32_t i = 1; i < kCatalogueSize; ++i)
    if (kCatalogue[i - 1].id >= kCatalogue[i].id) return false;
  return true;
}
static_assert(IdsRise(), "catalogue rows are in strictly rising id order");

}  // namespace

const QOVRACmdEntry* FindCmdEntry(int32_t id) {
  const QOVRACmdEntry* end = kCatalogue + kCatalogueSize;
  // lower_bound gives the first row not below id, which need not match: 13 lands on row 82, and an
  // id above 5113 on end. Both must become null.
  const QOVRACmdEntry* it = std::lower_bound(
      kCatalogue, end, id, [](const QOVRACmdEntry& entry, int32_t key) { return entry.id < key; });
  return it != end && it->id == id ? it : nullptr;
}

const QOVRACmdEntry* GetCmdEntries(int32_t* count) {
  if (count != nullptr) *count = kCatalogueSize;
  return kCatalogue;
}

const char* QOVRACmdName(int32_t id) {
  const QOVRACmdEntry* entry = FindCmdEntry(id);
  return entry != nullptr ? entry->className : "";
}

std::unique_ptr<QOVRACBMessage> CreateCmdBody(int32_t id) {
  const QOVRACmdEntry* entry = FindCmdEntry(id);
  if (entry == nullptr) return nullptr;
  std::unique_ptr<QOVRACBMessage> body;
  try {
    body = entry->create();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The stamp comes from the id asked for, since the class alone cannot tell: 609 and 610 both
  // build TvWallSignalAdjustMsg.
  body->m_cmdId = id;
  body->m_kind = entry->kind;
  return body;
}

int32_t CallbackCategoryOf(const QOVRACBMessage& body) {
  const QOVRACmdEntry* entry = FindCmdEntry(body.m_cmdId);
  if (entry == nullptr) return kCategoryNone;
  if (entry->category != kCategoryByMediaType) return entry->category;
  // The media type lives in the body, so the row alone cannot settle the category; a body that is
  // no SessionNotfiyMsg gets kCategoryNone.
  const auto* event = dynamic_cast<const SessionNotfiyMsg*>(&body);
  return event != nullptr ? CallbackCategoryOfMediaType(event->m_mediaType) : kCategoryNone;
}

int32_t HostDeliveryOf(int32_t id) {
  const QOVRACmdEntry* entry = FindCmdEntry(id);
  return entry != nullptr ? entry->delivery : kDeliveryNone;
}

}  // namespace Qovra
