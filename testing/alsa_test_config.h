// Test support for the sound through ALSA: an ALSA configuration of the test's own, written in a
// scratch folder, and a child process to run ALSA in.
//
// ALSA reads the configuration named by ALSA_CONFIG_PATH at its first call in a process and keeps
// it. The system's own configuration loads the system's and the user's extra files after
// everything else, so a default PCM set there (a sound server's, typically) would win over the
// test's; the configuration written here therefore stands alone and includes nothing. The code
// under test runs in a forked child, so that ALSA's global state, the changed environment and
// the threads stay out of the test process; the test asserts in the parent on what the child
// left behind.
#pragma once

#include <functional>
#include <string>

#include "testing/scratch_folder.h"

namespace pellow::testing {

/// A default PCM (ALSA syntax) that takes samples as fast as they come and records them in
/// `capture_path`, raw signed 16-bit little-endian mono at 48000 Hz, whatever format the player
/// chose.
std::string CapturingPcm(const std::string& capture_path);

/// What a child process left behind.
struct ChildOutcome {
  bool exited = false;  // false when killed (a crash, or the time limit)
  int exit_code = -1;
  std::string error_output;  // everything it wrote on standard error
};

/// Runs `body` in a child process whose only ALSA configuration is `default_pcm` as the default
/// PCM, with its standard error kept in `scratch`; the child exits with what `body` returns. A
/// child still running after `limit_ms` is killed.
ChildOutcome RunWithAlsaDefault(const ScratchFolder& scratch, const std::string& default_pcm,
                                const std::function<int()>& body, int limit_ms = 30'000);

}  // namespace pellow::testing
