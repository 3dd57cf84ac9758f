// A pseudo-terminal of the test's own, for the code that meets a real terminal (its modes, its
// size, becoming a controlling terminal): never the terminal the tests run in. Both ends are
// closed when it goes.
#pragma once

#include <string>

namespace pellow::testing {

/// A pseudo-terminal of `columns` by `rows`; path() is empty when none could be opened.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int columns = 80, int rows = 25);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  /// The terminal's side, as the code under test has it.
  int slave_fd() const { return slave_fd_; }
  /// Its path, for a process that opens the terminal itself.
  const std::string& path() const { return path_; }
  /// Gives the terminal a new size from the master's side, as a resized window does; the signal
  /// the kernel sends a controlling terminal's foreground is the test's to raise. True on success.
  bool Resize(int columns, int rows);

 private:
  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string path_;
};

}  // namespace pellow::testing
