// The sequential reader over the open configuration file: one 512-byte buffer filled by one read
// of the byte source per block, the 1Ah mark that ends the data early, and a push-back of the
// byte just delivered. Used on the notifier's thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/system_services.h"
#include "config/config_bytes.h"

namespace pellow {

class ConfigReader {
 public:
  /// What NextByte reports once the data has ended, and for ever after.
  static constexpr int kEndOfData = -1;

  /// Reads `file` from its start; the file is closed by Close or when the reader is destroyed.
  explicit ConfigReader(std::unique_ptr<ByteSource> file) : file_(std::move(file)) {}

  /// The next byte (0 to 255), or kEndOfData at the physical end of the file or at the first 1Ah,
  /// which stays undelivered. A failed read raises its NotifierError.
  int NextByte();
  /// Steps back over the byte just delivered, so that the next NextByte delivers it again. Only
  /// valid directly after NextByte returned a byte.
  void PushBack();
  /// Closes the file; after this NextByte must not be called.
  void Close() { file_.reset(); }
  /// How many bytes of the file lie before the next byte NextByte would deliver: where the
  /// reader stands (at a 1Ah that ended the data, that mark's offset).
  size_t offset_bytes() const { return block_offset_bytes_ + next_; }

 private:
  // One read of the file per block of this size: pellow.cfg as a sysop writes it (three short
  // values) is read whole in one call, and the reader holds no more than one block whatever the
  // file's size. Where the reads split the file never changes a value (the fuzzer checks it).
  static constexpr size_t kBlockBytes = 512;
  // The 1Ah byte (Ctrl-Z) ends the data: some editors still end a text file with it, and the
  // values stand before it. It is read as an unsigned byte, as the buffer holds it.
  static constexpr uint8_t kEndOfFileMark = static_cast<uint8_t>(config_bytes::kEndOfFileMark);

  std::unique_ptr<ByteSource> file_;
  std::array<uint8_t, kBlockBytes> buffer_{};
  size_t held_bytes_ = 0;          // bytes of buffer_ filled by the last read
  size_t next_ = 0;                // index of the next byte of buffer_ to deliver
  size_t block_offset_bytes_ = 0;  // the file offset of buffer_[0]
  bool data_remains_ = true;
};

}  // namespace pellow
