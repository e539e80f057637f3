// The texts of one model object held in a single block: a tree of 100,000
// channels keeps its texts in 100,000 allocations rather than a million, and
// its memory close to the document's size.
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
  DGPTextPack(const DGPTextPack& other);
  DGPTextPack& operator=(const DGPTextPack& other);
  DGPTextPack(DGPTextPack&&) noexcept = default;
  DGPTextPack& operator=(DGPTextPack&&) noexcept = default;
  ~DGPTextPack() = default;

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

  // [uint32 count][uint32 end of text i, NUL included][texts]
  std::unique_ptr<char[]> m_block;
};

}  // namespace DGP
