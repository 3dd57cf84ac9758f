/*
 * Writes a configuration file, runs the body in a child that points ALSA and standard error at
 * scratch files, then reads the errors back once the child is done.
 */
#include "testing/alsa_test_config.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "testing/child_process.h"

namespace pellow::testing {

std::string CapturingPcm(const std::string& capture_path) {
  // plug converts to the capture's format; file records; null takes everything at once.
  return "{\n"
         "  type plug\n"
         "  slave {\n"
         "    pcm { type file slave.pcm { type null } file \"" +
         capture_path +
         "\" format raw }\n"
         "    format S16_LE\n"
         "    channels 1\n"
         "    rate 48000\n"
         "  }\n"
         "}\n";
}

ChildOutcome RunWithAlsaDefault(const ScratchFolder& scratch, const std::string& default_pcm,
                                const std::function<int()>& body, int limit_ms) {
  const std::string config_path = scratch.Path("asound.conf");
  const std::string errors_path = scratch.Path("stderr.txt");
  // The "!" makes ALSA replace an earlier default definition instead of merging into it.
  WriteWholeFile(config_path, "pcm.!default " + default_pcm + "\n");
  const int code = RunInChild(
      [&] {
        const int errors_fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // On 120 from here the body has not run; a body that returns 120 itself looks the same.
        if (errors_fd < 0 || dup2(errors_fd, STDERR_FILENO) < 0) return 120;
        close(errors_fd);
        setenv("ALSA_CONFIG_PATH", config_path.c_str(), 1);
        return body();
      },
      limit_ms);
  ChildOutcome outcome;
  // A negative code means no normal exit, and exit_code keeps it.
  outcome.exited = code >= 0;
  outcome.exit_code = code;
  outcome.error_output = ReadWholeFile(errors_path);
  return outcome;
}

}  // namespace pellow::testing
