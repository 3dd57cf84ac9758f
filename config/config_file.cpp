#include "config/config_file.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "config/config_reader.h"
#include "config/number_field.h"
#include "config/text_field.h"

namespace pellow {
namespace {

// The open file, keeping a copy of the first bytes it hands out in the progress record.
class KeepingByteSource : public ByteSource {
 public:
  KeepingByteSource(std::unique_ptr<ByteSource> file, ConfigReadProgress& progress)
      : file_(std::move(file)), progress_(progress) {}
  size_t ReadBlock(uint8_t* buffer, size_t capacity) override {
    const size_t count = file_->ReadBlock(buffer, capacity);
    const size_t room =
        progress_.keep_bytes - std::min(progress_.keep_bytes, progress_.bytes.size());
    progress_.bytes.append(reinterpret_cast<const char*>(buffer), std::min(count, room));
    return count;
  }

 private:
  std::unique_ptr<ByteSource> file_;
  ConfigReadProgress& progress_;
};

// Notes where the reader stands when the read ends, whether it ends by returning or by a failure.
class StopRecorder {
 public:
  StopRecorder(const ConfigReader& reader, ConfigReadProgress& progress)
      : reader_(reader), progress_(progress) {}
  StopRecorder(const StopRecorder&) = delete;
  StopRecorder& operator=(const StopRecorder&) = delete;
  ~StopRecorder() { progress_.stopped_at_bytes = reader_.offset_bytes(); }

 private:
  const ConfigReader& reader_;
  ConfigReadProgress& progress_;
};

// Begins the scan of the next field in the progress record.
void BeginField(const ConfigReader& reader, ConfigReadProgress& progress) {
  progress.value_offsets_bytes[progress.values_begun++] = reader.offset_bytes();
}

}  // namespace

NotifierConfig LoadNotifierConfig(ConfigFileOpener& opener, StepCheck& step_check,
                                  ConfigReadProgress* progress) {
  ConfigReadProgress unused;
  ConfigReadProgress& read = progress != nullptr ? *progress : unused;
  step_check();
  std::unique_ptr<ByteSource> file = opener.OpenConfigFile();
  read.opened = true;
  ConfigReader reader(std::make_unique<KeepingByteSource>(std::move(file), read));
  const StopRecorder stop(reader, read);
  NotifierConfig& config = read.values;
  step_check();
  BeginField(reader, read);
  config.StartHour = ReadNumberField(reader);
  ++read.values_read;
  step_check();
  BeginField(reader, read);
  config.EndHour = ReadNumberField(reader);
  ++read.values_read;
  step_check();
  BeginField(reader, read);
  config.AlertMode = ReadTextField(reader);
  ++read.values_read;
  step_check();
  reader.Close();
  return config;
}

}  // namespace pellow
