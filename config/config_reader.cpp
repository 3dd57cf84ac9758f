#include "config/config_reader.h"

namespace pellow {

int ConfigReader::NextByte() {
  if (!data_remains_) return kEndOfData;
  if (next_ == held_bytes_) {
    // A read that fails leaves the reader where it stood.
    const size_t count = file_->ReadBlock(buffer_.data(), buffer_.size());
    block_offset_bytes_ += held_bytes_;
    held_bytes_ = count;
    next_ = 0;
    if (held_bytes_ == 0) {
      data_remains_ = false;
      return kEndOfData;
    }
  }
  const uint8_t byte = buffer_[next_];
  if (byte == kEndOfFileMark) {
    data_remains_ = false;  // the mark stays where it is, undelivered
    return kEndOfData;
  }
  ++next_;
  return byte;
}

void ConfigReader::PushBack() {
  if (next_ > 0) --next_;
}

}  // namespace pellow
