/*
 * Checks how ConfigReader turns blocks from a byte source into single bytes: how often it reads,
 * how the data ends and how a push-back behaves at a block's edge. The last test runs the field
 * readers over it to bound the reads for a very large file.
 */
#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "config/number_field.h"
#include "config/text_field.h"
#include "testing/memory_config_file.h"

namespace pellow {
namespace {

using testing::MemoryByteSource;

struct Reader {
  explicit Reader(std::string bytes, size_t max_block = SIZE_MAX) {
    auto source = std::make_unique<MemoryByteSource>(std::move(bytes), max_block);
    // Taken before the move, since the reader owns the source afterwards; the pointer is valid
    // only while the reader keeps the file open.
    file = source.get();
    reader = std::make_unique<ConfigReader>(std::move(source));
  }
  MemoryByteSource* file;
  std::unique_ptr<ConfigReader> reader;
};

TEST(ConfigReaderTest, OneReadPerBlockOf512) {
  std::string bytes;
  // 512 is no multiple of 26, so the second block starts at S and a block delivered twice would
  // show.
  for (int i = 0; i < 1300; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  Reader r(bytes);
  for (const char expected : bytes) ASSERT_EQ(r.reader->NextByte(), static_cast<uint8_t>(expected));
  EXPECT_EQ(r.file->reads(), 3);  // 512 + 512 + 276
  EXPECT_EQ(r.reader->NextByte(), ConfigReader::kEndOfData);
  EXPECT_EQ(r.reader->NextByte(), ConfigReader::kEndOfData);
  EXPECT_EQ(r.file->reads(), 4) << "the end of data is final: no read after the empty one";
}

TEST(ConfigReaderTest, EndOfDataMarkStopsForGood) {
  // Split because c and d are hex digits and would otherwise join the \x1A escape.
  Reader r(
      "ab\x1A"
      "cd");
  EXPECT_EQ(r.reader->NextByte(), 'a');
  EXPECT_EQ(r.reader->NextByte(), 'b');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.reader->NextByte(), ConfigReader::kEndOfData);
  EXPECT_EQ(r.file->reads(), 1);
}

TEST(ConfigReaderTest, PushBackAcrossBlockBoundaries) {
  Reader r("abc", 2);
  EXPECT_EQ(r.reader->NextByte(), 'a');
  EXPECT_EQ(r.reader->NextByte(), 'b');
  // Only the index steps back, from 2 to 1, so the buffer must not be refilled yet.
  r.reader->PushBack();  // the last byte of a block
  EXPECT_EQ(r.reader->NextByte(), 'b');
  EXPECT_EQ(r.reader->NextByte(), 'c');  // the first byte of the next block
  r.reader->PushBack();
  EXPECT_EQ(r.reader->NextByte(), 'c');
  EXPECT_EQ(r.file->reads(), 2) << "a pushed-back byte is delivered again without a new read";
  EXPECT_EQ(r.reader->NextByte(), ConfigReader::kEndOfData);
}

// Blanks before the values are passed over block by block, never gathered up.
TEST(ConfigReaderTest, MegabytesOfSpacesTakeOneReadPerBlock) {
  const size_t spaces = 8 << 20;
  Reader r(std::string(spaces, ' ') + "8,22,S");
  EXPECT_EQ(ReadNumberField(*r.reader), 8);
  EXPECT_EQ(ReadNumberField(*r.reader), 22);
  EXPECT_EQ(ReadTextField(*r.reader), "S");
  // 16,384 blocks of spaces, one for the values and one spare for an empty read at the end.
  EXPECT_LE(r.file->reads(), static_cast<int>(spaces / 512 + 2));
}

}  // namespace
}  // namespace pellow
