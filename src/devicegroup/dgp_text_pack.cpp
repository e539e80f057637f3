/*
 * Packs a set of texts into one contiguous block of count, end offsets and NUL-terminated bytes,
 * and reads them back by position. Assign lays out a new block in memory that Target picks, then
 * Adopt switches the pack over to it and drops the old heap block. Copying takes the source's
 * block as a whole, since it holds offsets and no pointers. A null block pointer stands for an
 * empty pack.
 */
#include "devicegroup/dgp_text_pack.h"

#include <cstring>
#include <limits>
#include <utility>

namespace DGP {
namespace {

// Goes through memcpy because a char block, above all one in a caller's room, need not be aligned
// for a uint32_t.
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
    m_block = nullptr;
    m_heap.reset();
    return *this;
  }
  // The source is another pack's block, so the room may take it even while
  // it holds this pack's current block.
  std::unique_ptr<char[]> heap;
  char* target = size <= m_roomSize ? m_room : nullptr;
  if (target == nullptr) {
    heap = std::make_unique<char[]>(size);
    target = heap.get();
  }
  std::memcpy(target, other.m_block, size);
  Adopt(target, std::move(heap));
  return *this;
}

void DGPTextPack::SetRoom(char* room, size_t size) {
  if (m_block != nullptr || room == nullptr) return;
  m_room = room;
  // A size past 32 bits is recorded as 0, which no block fits, so such a pack keeps to the heap.
  m_roomSize = size > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(size);
}

char* DGPTextPack::Target(size_t size, std::unique_ptr<char[]>& heap) const {
  if (m_room != nullptr && size <= m_roomSize && m_block != m_room) return m_room;
  heap = std::make_unique<char[]>(size);
  return heap.get();
}

void DGPTextPack::Adopt(char* target, std::unique_ptr<char[]> heap) {
  m_block = target;
  m_heap = std::move(heap);  // frees a former heap block once the texts are copied
}

void DGPTextPack::Assign(const std::string_view* texts, size_t count) {
  size_t bytes = 0;
  for (size_t i = 0; i < count; ++i) bytes += texts[i].size();
  const size_t header = sizeof(uint32_t) * (count + 1);
  // Offsets are 32-bit: a pack beyond that (never in a real document) stays empty.
  if (count == 0 || bytes + count > std::numeric_limits<uint32_t>::max() - header) {
    m_block = nullptr;
    m_heap.reset();
    return;
  }
  // For "ab" and "" the header takes 12 bytes, the texts 2 and their NULs 2, so 16 in all; the
  // ends stored below are 3 and 4.
  const size_t size = BlockSizeFor(count, bytes);
  std::unique_ptr<char[]> heap;
  char* const block = Target(size, heap);
  StoreU32(block, static_cast<uint32_t>(count));
  char* data = block + header;
  uint32_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!texts[i].empty()) std::memcpy(data + end, texts[i].data(), texts[i].size());
    end += static_cast<uint32_t>(texts[i].size());
    data[end++] = '\0';
    StoreU32(block + sizeof(uint32_t) * (i + 1), end);
  }
  Adopt(block, std::move(heap));
}

size_t DGPTextPack::BlockSize() const {
  const size_t count = GetCount();
  if (count == 0) return 0;
  return sizeof(uint32_t) * (count + 1) + LoadU32(m_block + sizeof(uint32_t) * count);
}

size_t DGPTextPack::GetCount() const { return m_block != nullptr ? LoadU32(m_block) : 0; }

std::string_view DGPTextPack::Get(size_t index) const {
  const size_t count = GetCount();
  if (index >= count) return std::string_view("", 0);
  const char* header = m_block;
  const uint32_t begin = index == 0 ? 0 : LoadU32(header + sizeof(uint32_t) * index);
  const uint32_t end = LoadU32(header + sizeof(uint32_t) * (index + 1));
  const char* data = header + sizeof(uint32_t) * (count + 1);
  // begin is the end of the text before, and the last 1 drops the NUL: with ends 3 and 4, text 1
  // is 4 - 3 - 1 = 0 long.
  return std::string_view(data + begin, end - begin - 1);
}

void DGPTextPack::Wipe() {
  const size_t size = BlockSize();
  // Volatile writes, which the compiler may not drop even though the pack reads none of these
  // bytes again.
  volatile char* p = m_block;
  for (size_t i = 0; i < size; ++i) p[i] = '\0';
  m_block = nullptr;
  m_heap.reset();
}

}  // namespace DGP
