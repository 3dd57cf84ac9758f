// pellow.cfg from memory: a byte source handed out in blocks of a chosen size, and an opener that
// opens it (or fails the open with a chosen error) and tells how often it opened, how much it
// handed out and whether a file it opened is still open. Hooks let a test raise a request at the
// open or after a block, as a key typed at that moment would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/system_services.h"

namespace pellow::testing {

/// Bytes from memory, handed out in blocks of at most `max_block` (to show block boundaries).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes, size_t max_block = SIZE_MAX)
      : bytes_(std::move(bytes)), max_block_(max_block) {}
  size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
    ++reads_;
    size_t n = std::min({capacity, max_block_, bytes_.size() - offset_});
    std::memcpy(buffer, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  int reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t max_block_;
  size_t offset_ = 0;
  int reads_ = 0;
};

/// Opens a byte string as pellow.cfg (handed out in blocks of at most `max_block`), or fails the
/// open with a chosen error.
class MemoryConfigFileOpener : public ConfigFileOpener {
 public:
  explicit MemoryConfigFileOpener(std::string bytes, size_t max_block = SIZE_MAX)
      : bytes_(std::move(bytes)), max_block_(max_block) {}
  static MemoryConfigFileOpener Failing(ErrorNumber error, ConfigOpenFacts facts = {}) {
    MemoryConfigFileOpener opener("");
    opener.open_error_ = error;
    opener.facts_ = std::move(facts);
    return opener;
  }

  std::unique_ptr<ByteSource> OpenConfigFile() override {
    ++opens_;
    if (on_open) on_open();
    if (open_error_) RaiseError(*open_error_);
    return std::make_unique<File>(*this);
  }

  ConfigOpenFacts OpenFacts() const override { return facts_; }

  int opens() const { return opens_; }
  int open_files() const { return open_files_; }
  /// Bytes handed out by the files opened so far.
  size_t bytes_read() const { return bytes_read_; }

  /// Called at every open, before the open fails or succeeds.
  std::function<void()> on_open;
  /// Called after every block handed out, with bytes_read() then.
  std::function<void(size_t bytes_read)> after_block;

 private:
  class File : public ByteSource {
   public:
    explicit File(MemoryConfigFileOpener& opener)
        : opener_(opener), bytes_(opener.bytes_, opener.max_block_) {
      ++opener_.open_files_;
    }
    ~File() override { --opener_.open_files_; }
    size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
      const size_t count = bytes_.ReadBlock(buffer, capacity);
      opener_.bytes_read_ += count;
      if (opener_.after_block) opener_.after_block(opener_.bytes_read_);
      return count;
    }

   private:
    MemoryConfigFileOpener& opener_;
    MemoryByteSource bytes_;
  };

  std::string bytes_;
  size_t max_block_;
  std::optional<ErrorNumber> open_error_;
  ConfigOpenFacts facts_;
  int opens_ = 0;
  int open_files_ = 0;
  size_t bytes_read_ = 0;
};

}  // namespace pellow::testing
