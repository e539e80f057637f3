#include "protocol/text_scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(TextScan, FindByteFindsTheFirstWithinTheSizeOnly) {
  // Every size up to a few words, the byte at every place, with neighbours
  // that differ from it in one bit (which a word-wise search could take for
  // it) and a second copy after it.
  for (size_t size = 0; size <= 40; ++size) {
    for (size_t at = 0; at <= size; ++at) {
      std::string text(size, '\x0c');  // '\r' ^ 1
      for (size_t i = 0; i < size; i += 3) text[i] = static_cast<char>(0x8d);  // '\r' | 0x80
      if (at < size) text[at] = '\r';
      if (at + 2 < size) text[at + 2] = '\r';
      // A block of exactly the size, so ASan sees any read past it.
      std::unique_ptr<char[]> exact(new char[size]);
      std::memcpy(exact.get(), text.data(), size);
      EXPECT_EQ(protocol::FindByte(exact.get(), size, '\r'), at) << size << " " << at;
    }
  }
  const std::string line = "Content-Length: 12\r\n";
  EXPECT_EQ(protocol::FindByte(line.data(), line.size(), '\n'), line.size() - 1);
  EXPECT_EQ(protocol::FindByte(line.data(), line.size() - 2, '\r'), line.size() - 2);
}

}  // namespace
