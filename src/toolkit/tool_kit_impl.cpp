/*
 * Turns a document type code into an XML document that is built on first request and then shared
 * by later callers. A request tries the slot's atomic pointer first, and only when that is null
 * takes the creation lock and fills the owning slot. Init and Uninit only log, so documents last
 * until the destructor.
 */
#include "toolkit/tool_kit_impl.h"

#include "base/d_logger.h"
#include "toolkit/xml_alarm_config.h"
#include "toolkit/xml_area.h"
#include "toolkit/xml_cruise.h"
#include "toolkit/xml_link_resource.h"
#include "toolkit/xml_pre_point.h"

namespace QovraToolKit {
namespace {

constexpr const char* kLogTag = "QOVRATOOLKIT";

std::unique_ptr<IXMLBase> CreateDocument(int32_t type) {
  switch (type) {
    case kXMLPrePoint: return std::make_unique<XMLPrePoint>();
    case kXMLAlarmConfig: return std::make_unique<XMLAlarmConfigParser>();
    case kXMLCruise: return std::make_unique<XMLCruise>();
    case kXMLArea: return std::make_unique<XMLArea>();
    case kXMLLinkResource: return std::make_unique<XMLLinkResource>();
    default: return nullptr;
  }
}

}  // namespace

ToolKitImpl::~ToolKitImpl() {
  ORB_LOG_DEBUG(kLogTag, "uninit");
  for (int32_t i = 0; i < kTypeCount; ++i) {
    m_documents[static_cast<size_t>(i)].store(nullptr, std::memory_order_relaxed);
    m_owned[static_cast<size_t>(i)].reset();
  }
}

int32_t ToolKitImpl::Init() {
  ORB_LOG_DEBUG(kLogTag, "init");
  return 0;
}

int32_t ToolKitImpl::Uninit() {
  ORB_LOG_DEBUG(kLogTag, "uninit");
  return 0;
}

IXMLBase* ToolKitImpl::GetXMLObject(int32_t type) {
  // Unsigned arithmetic lets one comparison cover both ends: 0 wraps to 4294967295, which is above
  // 4, while 1..5 give 0..4.
  if (static_cast<uint32_t>(type) - 1 > static_cast<uint32_t>(kTypeCount - 1)) return nullptr;
  const size_t slot = static_cast<size_t>(type - 1);
  if (IXMLBase* document = m_documents[slot].load(std::memory_order_acquire)) return document;
  platform::ScopedLock lock(m_createLock);
  // Another thread may have filled the slot while this one waited for the lock.
  if (!m_owned[slot]) {
    m_owned[slot] = CreateDocument(type);
    m_documents[slot].store(m_owned[slot].get(), std::memory_order_release);
  }
  return m_owned[slot].get();
}

}  // namespace QovraToolKit
