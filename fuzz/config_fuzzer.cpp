// libFuzzer target: arbitrary bytes as pellow.cfg, through the reader, the field scanner, both
// conversions and the audio window. Besides the sanitizers' own findings it stops on anything a
// configuration file must never cause:
//  - a failure other than the ones a file can cause (62, 6, 13, 14), or a file left open;
//  - a value, or a trap found, that depends on how the operating system splits the file into
//    reads;
//  - a value that depends on bytes after the 1Ah that ends the data;
//  - an alert mode longer than the longest field (kLongestFieldBytes);
//  - a read whose record of where it stopped lies before where its last value began.
// The traps of every read are looked for too, so that the sanitizers see that search as well.
// The memory a run may take is held down by libFuzzer's -malloc_limit_mb (see scripts/run-tests).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/config_traps.h"
#include "config/field_scanner.h"
#include "config/number_field.h"
#include "config/text_field.h"
#include "notifier/audio_window.h"
#include "testing/memory_config_file.h"
#include "testing/scripted_wall_clock.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

/// A record, or the error number the load failed with, and the traps found in the read.
struct Outcome {
  NotifierConfig config;
  int error = 0;
  std::vector<ConfigTrapKind> traps;

  bool operator==(const Outcome&) const = default;
};

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "config_fuzzer: %s\n", what);
  std::abort();
}

bool IsFileError(ErrorNumber number) {
  return number == ErrorNumber::kInputPastEndOfFile || number == ErrorNumber::kOverflow ||
         number == ErrorNumber::kTypeMismatch || number == ErrorNumber::kOutOfStringSpace;
}

/// The traps and the failure hint of a read, which must be found in whatever bytes it had.
void FindTraps(const ConfigReadProgress& progress, Outcome& outcome) {
  if (progress.values_begun > 0 &&
      progress.stopped_at_bytes < progress.value_offsets_bytes[progress.values_begun - 1]) {
    Fault("the read stopped before its last value began");
  }
  for (const ConfigTrap& trap : FindConfigTraps(progress)) {
    if (trap.line.empty()) Fault("a trap without its line");
    outcome.traps.push_back(trap.kind);
  }
  if (outcome.error != 0) ReadFailureHint(static_cast<ErrorNumber>(outcome.error), progress);
}

/// Loads `bytes` as pellow.cfg, handed out by reads of at most `max_block` bytes.
Outcome Load(const std::string& bytes, size_t max_block) {
  testing::MemoryConfigFileOpener opener(bytes, max_block);
  testing::VirtualWaiter waiter;
  RunFlags flags;
  BreakCheck break_check(flags, waiter);
  Outcome outcome;
  ConfigReadProgress progress;
  try {
    outcome.config = LoadNotifierConfig(opener, break_check, &progress);
  } catch (const NotifierError& error) {
    if (!IsFileError(error.number())) Fault("a failure no configuration file can cause");
    outcome.error = static_cast<int>(error.number());
  }
  FindTraps(progress, outcome);
  if (opener.open_files() != 0) Fault("pellow.cfg left open");
  if (outcome.config.AlertMode.size() > kLongestFieldBytes)
    Fault("alert mode past the longest field");
  return outcome;
}

/// The audio window on the record, at a time of day taken from the input's size.
void Choose(const NotifierConfig& config, size_t size) {
  const ClockReading reading{static_cast<int>(size % 24), static_cast<int>(size % 60),
                             static_cast<int>(size / 60 % 60), static_cast<int>(size % 100)};
  testing::ScriptedWallClock clock({reading});
  testing::VirtualWaiter waiter;
  RunFlags flags;
  BreakCheck break_check(flags, waiter);
  try {
    ChooseAlert(config, clock, break_check);
  } catch (const NotifierError& error) {
    if (error.number() != ErrorNumber::kOverflow) Fault("the audio window failed but overflow");
  }
}

/// Both conversions straight on the bytes, as one field that no scanner has shaped.
void ConvertRaw(std::string_view bytes) {
  try {
    ConvertNumberField(bytes);
  } catch (const NotifierError& error) {
    if (error.number() != ErrorNumber::kOverflow && error.number() != ErrorNumber::kTypeMismatch) {
      Fault("a number conversion failed but overflow or type mismatch");
    }
  }
  if (ConvertTextField(bytes).size() > bytes.size()) Fault("a text value longer than its field");
}

}  // namespace
}  // namespace pellow

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pellow;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const Outcome whole = Load(bytes, SIZE_MAX);
  // A read may return fewer bytes than asked for; the size is only a way to vary it.
  if (!(Load(bytes, 1 + size % 13) == whole)) Fault("the value depends on how the file is read");
  const size_t mark = bytes.find('\x1A');
  if (mark != std::string::npos && mark + 1 < bytes.size() &&
      !(Load(bytes.substr(0, mark + 1), SIZE_MAX) == whole)) {
    Fault("bytes after the 1Ah mark changed the value");
  }
  if (whole.error == 0) Choose(whole.config, size);
  ConvertRaw(bytes);
  return 0;
}
