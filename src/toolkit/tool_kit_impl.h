// The tool kit: holder of the library's XML configuration documents, each
// created on its first request and kept until the tool kit is destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/critical_section.h"
#include "toolkit/i_xml_base.h"

namespace QovraToolKit {

class IToolKitEntity {
 public:
  virtual int32_t Init() = 0;
  virtual int32_t Uninit() = 0;
  // The document of a type (1..5), or null; callers borrow the pointer and
  // cast it to the document's interface.
  virtual IXMLBase* GetXMLObject(int32_t type) = 0;
  virtual ~IToolKitEntity() = default;
};

class ToolKitImpl : public IToolKitEntity {
 public:
  ToolKitImpl() = default;
  // Destroys the documents that exist in type order.
  ~ToolKitImpl() override;
  ToolKitImpl(const ToolKitImpl&) = delete;
  ToolKitImpl& operator=(const ToolKitImpl&) = delete;

  // A debug line; creates nothing. 0.
  int32_t Init() override;
  // A debug line; releases nothing. 0.
  int32_t Uninit() override;
  // Any thread. An existing document is returned without the lock; creation
  // runs under the creation lock (a leaf). Null for a type outside 1..5.
  IXMLBase* GetXMLObject(int32_t type) override;

  static constexpr int32_t kTypeCount = 5;

 private:
  // Published pointers: read without the lock, written once under it.
  std::array<std::atomic<IXMLBase*>, kTypeCount> m_documents{};
  platform::CriticalSection m_createLock;
  std::array<std::unique_ptr<IXMLBase>, kTypeCount> m_owned QOVRA_GUARDED_BY(m_createLock);
};

}  // namespace QovraToolKit
