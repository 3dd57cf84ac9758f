/*
 * Ties the published screen to a scope: construction hands the descriptor and both sequences to
 * SignalHandlers, destruction withdraws them.
 */
#include "system/terminal_guard_posix.h"

#include "system/signals_posix.h"

namespace pellow {

TerminalGuard::TerminalGuard(int screen_fd, std::string_view give_back,
                             std::string_view take_over) {
  SignalHandlers::PublishScreen(screen_fd, give_back, take_over);
}

TerminalGuard::~TerminalGuard() {
  SignalHandlers::WithdrawScreen();
}

}  // namespace pellow
