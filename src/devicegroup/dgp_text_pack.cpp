#include "devicegroup/dgp_text_pack.h"

#include <cstring>
#include <limits>

namespace DGP {
namespace {

uint32_t LoadU32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void StoreU32(char* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace

DGPTextPack::DGPTextPack(const DGPTextPack& other) { *this = other; }

DGPTextPack& DGPTextPack::operator=(const DGPTextPack& other) {
  if (this == &other) return *this;
  const size_t size = other.BlockSize();
  if (size == 0) {
    m_block.reset();
    return *this;
  }
  auto block = std::make_unique<char[]>(size);
  std::memcpy(block.get(), other.m_block.get(), size);
  m_block = std::move(block);
  return *this;
}

void DGPTextPack::Assign(const std::string_view* texts, size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += texts[i].size() + 1;
  const size_t header = sizeof(uint32_t) * (count + 1);
  // Offsets are 32-bit: a pack beyond that (never in a real document) stays empty.
  if (count == 0 || bytes > std::numeric_limits<uint32_t>::max() - header) {
    m_block.reset();
    return;
  }
  const size_t size = header + bytes;
  auto block = std::make_unique<char[]>(size);
  StoreU32(block.get(), static_cast<uint32_t>(count));
  char* data = block.get() + header;
  uint32_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!texts[i].empty()) std::memcpy(data + end, texts[i].data(), texts[i].size());
    end += static_cast<uint32_t>(texts[i].size());
    data[end++] = '\0';
    StoreU32(block.get() + sizeof(uint32_t) * (i + 1), end);
  }
  m_block = std::move(block);
}

size_t DGPTextPack::BlockSize() const {
  const size_t count = GetCount();
  if (count == 0) return 0;
  return sizeof(uint32_t) * (count + 1) + LoadU32(m_block.get() + sizeof(uint32_t) * count);
}

size_t DGPTextPack::GetCount() const { return m_block ? LoadU32(m_block.get()) : 0; }

std::string_view DGPTextPack::Get(size_t index) const {
  const size_t count = GetCount();
  if (index >= count) return std::string_view("", 0);
  const char* header = m_block.get();
  const uint32_t begin = index == 0 ? 0 : LoadU32(header + sizeof(uint32_t) * index);
  const uint32_t end = LoadU32(header + sizeof(uint32_t) * (index + 1));
  const char* data = header + sizeof(uint32_t) * (count + 1);
  return std::string_view(data + begin, end - begin - 1);
}

void DGPTextPack::Wipe() {
  const size_t size = BlockSize();
  volatile char* p = m_block.get();
  for (size_t i = 0; i < size; ++i) p[i] = '\0';
  m_block.reset();
}

}  // namespace DGP
