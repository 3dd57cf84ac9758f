#include "testing/alsa_test_config.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pellow::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pellow-sound-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("no scratch folder");
  path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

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
  std::ofstream(config_path) << "pcm.!default " << default_pcm << "\n";

  std::fflush(stdout);  // or the child would write the parent's buffered output a second time
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int errors_fd = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors_fd < 0 || dup2(errors_fd, STDERR_FILENO) < 0) _exit(120);
    close(errors_fd);
    setenv("ALSA_CONFIG_PATH", config_path.c_str(), 1);
    int code = 121;
    try {
      code = body();
    } catch (...) {  // the child must never go on into the parent's tests
    }
    std::fflush(stdout);
    _exit(code);
  }

  ChildOutcome outcome;
  int status = 0;
  const struct timespec poll_interval = {0, 10'000'000};
  pid_t waited = 0;
  for (int waited_ms = 0; (waited = waitpid(child, &status, WNOHANG)) == 0; waited_ms += 10) {
    if (waited_ms >= limit_ms) {
      kill(child, SIGKILL);
      waited = waitpid(child, &status, 0);
      break;
    }
    nanosleep(&poll_interval, nullptr);
  }
  outcome.exited = waited == child && WIFEXITED(status);
  outcome.exit_code = outcome.exited ? WEXITSTATUS(status) : -1;
  outcome.error_output = ReadWholeFile(errors_path);
  return outcome;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace pellow::testing
