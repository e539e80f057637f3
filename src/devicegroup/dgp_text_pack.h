// The texts of one model object held in a single block: a tree of 100,000
// channels keeps its texts in 100,000 blocks rather than a million, and its
// memory close to the document's size. The block may live in room the
// object's holder set aside beside the object, so that a channel read from a
// document is a single allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace DGP {

// A fixed number of texts (any bytes, NUL included) set all at once. Each
// text handed out is followed by a NUL, so its data() is a C text as long as
// the text itself holds no zero byte.
class DGPTextPack {
 public:
  DGPTextPack() = default;
  // A copy has no room of its own: its block is on the heap.
  DGPTextPack(const DGPTextPack& other);
  DGPTextPack& operator=(const DGPTextPack& other);
  ~DGPTextPack() = default;

  // Bytes of block that count texts of total length bytes need.
  static size_t BlockSizeFor(size_t count, size_t bytes) { return sizeof(uint32_t) * (count + 1) + bytes + count; }

  // Room of size bytes that outlives the pack (kept by its holder), used for
  // blocks that fit it. Set once, before the first Assign.
  void SetRoom(char* room, size_t size);
  // Replaces every text with texts[0..count); the views may point into this
  // pack. Texts past count read as empty.
  void Assign(const std::string_view* texts, size_t count);
  // The text at index, "" when there is none.
  std::string_view Get(size_t index) const;
  size_t GetCount() const;
  // Zeroes the block and empties the pack: for packs that hold a password.
  void Wipe();

 private:
  size_t BlockSize() const;
  // Where a block of size bytes goes: the room when it fits and does not
  // hold the current block (whose texts may be the source), else the heap.
  char* Target(size_t size, std::unique_ptr<char[]>& heap) const;
  // Makes target (from Target) the current block.
  void Adopt(char* target, std::unique_ptr<char[]> heap);

  // [uint32 count][uint32 end of text i, NUL included][texts]; null when
  // empty. Points into m_heap or m_room.
  char* m_block = nullptr;
  std::unique_ptr<char[]> m_heap;
  char* m_room = nullptr;
  uint32_t m_roomSize = 0;
};

}  // namespace DGP
