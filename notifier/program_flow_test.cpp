/*
 * Drives RunNotifier from end to end on fakes and checks what a run leaves behind: screen rows,
 * cursor, tone runs, key prompts and failure log lines. NotifierRun owns the fakes and binds them
 * into RunServices; a test first sets flags, timed events or callbacks on them, then calls Go and
 * reads the results. Time is virtual, so an event set with waiter.At falls at a known point within
 * a chime. PushedRun wraps such a run with a real PushSender and PushAnnouncer over a scripted
 * HTTP transport, and gives back the bodies sent.
 */
#include "notifier/program_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notifier/banner_screen.h"
#include "notifier/logoff_notice.h"
#include "notifier/push_announcer.h"
#include "notifier/tone_service.h"
#include "testing/fake_terminal_services.h"
#include "testing/memory_config_file.h"
#include "testing/recording_desktop.h"
#include "testing/recording_failure_log.h"
#include "testing/recording_tone_sink.h"
#include "testing/screen_model.h"
#include "testing/scripted_push_transports.h"
#include "testing/scripted_wall_clock.h"
#include "testing/virtual_waiter.h"

namespace pellow {
namespace {

using testing::MemoryConfigFileOpener;

// One run of the notifier on a cell screen, a virtual clock and an in-memory pellow.cfg.
// `echo`, where given, switches printer echo for the break check.
struct NotifierRun {
  explicit NotifierRun(MemoryConfigFileOpener opener, EchoSwitch* echo = nullptr)
      : break_check(flags, waiter, echo), files(std::move(opener)) {}

  std::string Row(int row) const { return testing::RowText(screen, row); }
  // Counts rows from 1 to rows(), taking a row as blank when its text comes back empty. Tests use
  // the count to show that nothing was drawn beyond the rows they name.
  int NonBlankRows() const {
    int count = 0;
    for (int row = 1; row <= screen.rows(); ++row) count += Row(row).empty() ? 0 : 1;
    return count;
  }
  void Go() { RunNotifier(services); }

  // The order of the members matters: break_check is built from flags and waiter, tones from
  // waiter and sink, and services binds references to the members above it, so each must follow
  // what it uses.
  RunFlags flags;
  testing::VirtualWaiter waiter;
  BreakCheck break_check;
  CellScreen screen;
  MemoryConfigFileOpener files;
  // Noon lies inside the hours 0 to 24 and outside 13 to 14, so a test picks a sounding ending or
  // the audio-disabled one by the hours in its pellow.cfg alone.
  testing::ScriptedWallClock clock{{{12, 0, 0, 0}}};
  testing::RecordingToneSink sink;
  ToneService tones{waiter, sink};
  testing::FakeTerminalServices terminal;
  testing::RecordingFailureLog log;
  // The log-off and push announcers stay null here, so a run tells nobody until a test sets them.
  RunServices services{screen, break_check, files, clock, tones, terminal, log};
};

TEST(ProgramFlowTest, BannerAndCreditLineHaveTheirPlacesAndLengths) {
  EXPECT_EQ(kBanner.size(), 43u);
  EXPECT_EQ(kCreditLine.size(), 39u);
  // The rows as drawn, written out rather than rebuilt from the constants, so that a changed
  // text or column is caught: the banner from column 20, the credit line from column 22.
  NotifierRun run(MemoryConfigFileOpener::Failing(ErrorNumber::kFileNotFound));
  run.Go();
  EXPECT_EQ(run.Row(2), "                   PellowmarchCallChimer   (v 1.1)    08-21-93");
  EXPECT_EQ(run.Row(4), "                     pellow for Linux, by the pellow project");
}

// A pellow.cfg whose open in /home/bbs fails with `error`, having met `cause` at `name`.
MemoryConfigFileOpener OpenFailsInBbs(ErrorNumber error, ConfigOpenCause cause,
                                      std::string name = "", std::string link_target = "") {
  return MemoryConfigFileOpener::Failing(
      error, {cause, "/home/bbs", std::move(name), std::move(link_target)});
}

TEST(ProgramFlowTest, AFailingConfigurationLeavesOnlyTheBannerAndCreditLine) {
  using E = ErrorNumber;
  using Cause = ConfigOpenCause;
  // Each case gives a file or a failing open and the one log line expected: activity, error with
  // its number, then a hint where there is one. The offset 7 in the 1Ah case is the 3 bytes of "8"
  // and CR LF plus the 4 of "22" and CR LF. In the last case 2147483630 + 24 gives 2147483654,
  // which is 7 past the 32-bit limit.
  const struct {
    const char* name;
    MemoryConfigFileOpener opener;
    const char* logged;
  } cases[] = {
      {"missing", MemoryConfigFileOpener::Failing(E::kFileNotFound),
       "pellow.cfg: File not found (53)"},
      // What the open met, where it tells the sysop what to mend.
      {"missing from a folder", OpenFailsInBbs(E::kFileNotFound, Cause::kNoSuchName),
       "pellow.cfg: File not found (53); no pellow.cfg in /home/bbs, in any letter case"},
      {"a link to nothing",
       OpenFailsInBbs(E::kFileNotFound, Cause::kDanglingLink, "pellow.cfg", "/gone/pellow.cfg"),
       "pellow.cfg: File not found (53); pellow.cfg is a symbolic link to /gone/pellow.cfg, "
       "which does not exist"},
      {"unreadable", OpenFailsInBbs(E::kPathFileAccessError, Cause::kNotReadable, "PELLOW.CFG"),
       "pellow.cfg: Path/File access error (75); the user of the run may not read PELLOW.CFG "
       "(chmod a+r PELLOW.CFG)"},
      {"a directory", OpenFailsInBbs(E::kPathFileAccessError, Cause::kDirectory, "pellow.cfg"),
       "pellow.cfg: Path/File access error (75); pellow.cfg is a directory, not a file"},
      {"a FIFO", OpenFailsInBbs(E::kPathFileAccessError, Cause::kFifo, "pellow.cfg"),
       "pellow.cfg: Path/File access error (75); pellow.cfg is a FIFO (a named pipe), not a file"},
      {"two values", MemoryConfigFileOpener("8\r\n22\r\n"),
       "pellow.cfg: Input past end of file (62)"},
      // The hint that the bytes give, where one explains the failure.
      {"LF line ends", MemoryConfigFileOpener("8\n22\nS\n"),
       "pellow.cfg: Input past end of file (62); lines end with LF alone: save pellow.cfg with "
       "CR LF line ends (unix2dos pellow.cfg)"},
      {"1Ah before the third value", MemoryConfigFileOpener("8\r\n22\r\n\x1AS\r\n"),
       "pellow.cfg: Input past end of file (62); a 1Ah byte (Ctrl-Z, an old end-of-file mark) at "
       "offset 7 ends the data before the third value: only 2 values come before it"},
      {"overflow", MemoryConfigFileOpener("99999999999,1,S"), "pellow.cfg: Overflow (6)"},
      // The end hour raised by 24 past the largest 32-bit value.
      {"window overflow", MemoryConfigFileOpener("2147483647,2147483630,S"),
       "audio window: Overflow (6)"},
  };
  for (const auto& c : cases) {
    NotifierRun run(c.opener);
    run.Go();
    EXPECT_EQ(run.Row(2), std::string(19, ' ') + std::string(kBanner)) << c.name;
    EXPECT_EQ(run.Row(4), std::string(21, ' ') + std::string(kCreditLine)) << c.name;
    // Column 20 holds the first letter of the banner, so this checks its colour, bright white on
    // black.
    EXPECT_EQ(run.screen.cell(2, 20).attribute, 0x0F) << c.name;
    EXPECT_EQ(run.NonBlankRows(), 2) << c.name;
    // The credit line on row 4 moved the cursor to row 5, and no later step wrote anything.
    EXPECT_EQ(run.screen.row(), 5) << c.name;
    EXPECT_EQ(run.screen.column(), 1) << c.name;
    EXPECT_EQ(run.files.open_files(), 0) << c.name << ": the file was left open";
    EXPECT_TRUE(run.sink.runs.empty()) << c.name;
    // The prompt needs a break that was taken; a failure alone ends the run without waiting for a
    // key.
    EXPECT_EQ(run.terminal.answers_awaited, 0) << c.name;
    // Comparing the whole list also proves that the failure was recorded once.
    EXPECT_EQ(run.log.lines, std::vector<std::string>{c.logged}) << c.name;
  }
}

TEST(ProgramFlowTest, FullAlertEndsWithTheToneCutAndTheCursorOnRow15) {
  NotifierRun run(MemoryConfigFileOpener("0\r\n24\r\nF\r\n"));
  run.Go();
  EXPECT_EQ(run.Row(12), std::string(25, ' ') + "    Pellow is 100% Complete.");
  // The scale of the last stage is written on row 14, and the end of that line leaves the cursor
  // here.
  EXPECT_EQ(run.screen.row(), 15);
  EXPECT_EQ(run.screen.column(), 1);
  // This must stop the test on failure, since the lines below index the first run.
  ASSERT_EQ(run.sink.runs.size(), 1u);
  // Six stages have five gaps of two chimes each; the ten chimes make 30 tones, three to a chime.
  EXPECT_EQ(run.sink.runs[0].tones.size(), 30u);
  // The orderly end follows the last stage at once: silenced before tone 29 has ended.
  const int64_t tone29_ends_ns =
      TickTimeNs(run.sink.runs[0].origin_ns, run.sink.runs[0].tones[28].start_tick + 330);
  // The lower bound is needed as well: a negative time would pass the comparison with the end of
  // tone 29 on its own.
  EXPECT_GE(run.sink.runs[0].silenced_at_ns, 0);
  EXPECT_LT(run.sink.runs[0].silenced_at_ns, tone29_ends_ns);
  EXPECT_EQ(run.terminal.answers_awaited, 0);
  EXPECT_TRUE(run.log.lines.empty()) << "a normal end is no failure";
}

TEST(ProgramFlowTest, UserBreakDuringAChimeWritesBreakAndPrompts) {
  NotifierRun run(MemoryConfigFileOpener("0,24,F"));
  // The break arrives three virtual seconds into the run, when the first stage stands on the
  // screen and its chimes are sounding. That is why "*Break*" lands on row 15, just below the
  // scale.
  run.waiter.At(run.waiter.NowNs() + 3'000'000'000, [&] { run.flags.break_requested = true; });
  run.Go();
  EXPECT_EQ(run.Row(15), "*Break*");
  EXPECT_EQ(run.Row(16), "Hit any key to return to system");
  // The line end written after the key is answered moves the cursor from the prompt's row 16 to
  // row 17.
  EXPECT_EQ(run.screen.row(), 17);
  EXPECT_EQ(run.screen.column(), 1);
  EXPECT_EQ(run.terminal.discards, 1);
  EXPECT_EQ(run.terminal.answers_awaited, 1);
  // The chime is cut by OrderlyEnd, which silences the tones whichever way the main sequence was
  // left.
  EXPECT_EQ(run.sink.silences, 1);
  // "*Break*" keeps the colours its cells had: row 15 was blank light grey on black.
  EXPECT_EQ(run.screen.cell(15, 1).attribute, 0x07);
  EXPECT_TRUE(run.log.lines.empty()) << "a user break is no failure";
}

TEST(ProgramFlowTest, UserBreakWithoutTerminalWritesBreakOnly) {
  NotifierRun run(MemoryConfigFileOpener("0,24,S"));
  run.terminal.is_terminal = false;
  // Set before Go, the flag is met by the first break check, which comes ahead of ShowBanner; the
  // screen is still empty, so the word lands on row 1. The break counts as taken, but the prompt
  // also needs a terminal and is left out.
  run.flags.break_requested = true;
  run.Go();
  EXPECT_EQ(run.Row(1), "*Break*");
  EXPECT_EQ(run.NonBlankRows(), 1) << "nothing is drawn after a break at the first check";
  EXPECT_EQ(run.terminal.answers_awaited, 0);
}

TEST(ProgramFlowTest, TerminatingSignalEndsQuietly) {
  NotifierRun run(MemoryConfigFileOpener("0,24,F"));
  // The same moment as in the user break test, but EndRequested is caught without writing or
  // marking a break, so row 15 stays blank and no key is awaited.
  run.waiter.At(run.waiter.NowNs() + 3'000'000'000, [&] { run.flags.end_requested = true; });
  run.Go();
  EXPECT_EQ(run.Row(15), "");
  EXPECT_EQ(run.terminal.answers_awaited, 0);
  EXPECT_EQ(run.sink.silences, 1);
  EXPECT_LT(run.sink.runs[0].silenced_at_ns, run.waiter.NowNs() + 1);
  EXPECT_TRUE(run.log.lines.empty());
}

TEST(ProgramFlowTest, AHangUpCutsTheChimesAndLeavesOneLine) {
  NotifierRun run(MemoryConfigFileOpener("0,24,F"));
  run.waiter.At(run.waiter.NowNs() + 3'000'000'000,
                [&] { run.flags.hung_up = run.flags.end_requested = true; });
  run.Go();
  EXPECT_EQ(run.terminal.answers_awaited, 0);
  EXPECT_EQ(run.sink.silences, 1);
  EXPECT_LT(run.sink.runs[0].silenced_at_ns, run.waiter.NowNs() + 1);
  const std::string line =
      "ending: Device I/O error (57); the terminal hung up (its window was closed or its line "
      "dropped)";
  // Exactly one line is expected, because hang_up_taken keeps RunNotifier from logging the same
  // hang-up a second time.
  EXPECT_EQ(run.log.lines, std::vector<std::string>{line});
  // At the prompt after a break, where no step is left to fail, the line is written all the same.
  NotifierRun prompt(MemoryConfigFileOpener("0,24,F"));
  prompt.waiter.At(prompt.waiter.NowNs() + 3'000'000'000,
                   [&] { prompt.flags.break_requested = true; });
  // The terminal drops while OrderlyEnd waits for the key, after the main sequence has been left.
  // Only the check of hung_up at the end of RunNotifier can still record it.
  prompt.terminal.on_await = [&] { prompt.flags.hung_up = prompt.flags.end_requested = true; };
  prompt.Go();
  EXPECT_EQ(prompt.terminal.answers_awaited, 1);
  EXPECT_EQ(prompt.log.lines, std::vector<std::string>{line});
}

// A run's pushes to one address, sent through a scripted transport: returns each body sent.
struct PushedRun {
  // The stamp given to the announcer is fixed at 21:30 and appears in the bodies, while the run's
  // own clock stays at noon and decides whether the chimes are on. The null beside the HTTP
  // transport leaves out the other kind, and `outside` is passed on as the setting for pushes
  // outside the audio hours.
  explicit PushedRun(MemoryConfigFileOpener opener, const char* outside = nullptr)
      : run(std::move(opener)),
        announcer(sender, {&http, nullptr}, ReadPushSettings("http://h/board", "", outside),
                  {[] { return std::string("2026-12-22T21:30:00+00:00"); }, "bbs"}, run.log) {
    // Set here and not in the initialiser list, as the announcer must exist first and itself needs
    // the log of `run`.
    run.services.pushes = &announcer;
  }
  std::vector<std::string> Bodies() {
    run.Go();
    // Pushes are sent from threads that the sender starts, so the requests are read only after
    // Finish; reading them earlier could miss a body.
    EXPECT_EQ(sender.Finish().lines, std::vector<std::string>{});
    std::vector<std::string> bodies;
    for (const HttpRequest& request : http.requests()) bodies.push_back(request.body);
    return bodies;
  }

  // The announcer comes last because it is built from the sender, the transport and the run's log;
  // being destroyed first, it never outlives them.
  NotifierRun run;
  testing::ScriptedHttpTransport http;
  PushSender sender{[](std::function<void()> body) { return std::thread(std::move(body)); }};
  PushAnnouncer announcer;
};

// Each expected list holds the whole output, so a second push would fail as surely as a missing
// one. The failure case carries the same text as the failure log, hint included, since ErrorTrap
// hands the recorded line to AnnounceFailure.
TEST(ProgramFlowTest, ARunPushesItsEndingOrItsFailureOnceAndABreakAtTheBannerNothing) {
  using Bodies = std::vector<std::string>;
  EXPECT_EQ(PushedRun(MemoryConfigFileOpener("0,24,S\r\n")).Bodies(),
            Bodies{"The last caller has logged off. (21:30)"});
  EXPECT_EQ(PushedRun(MemoryConfigFileOpener("13,14,S\r\n")).Bodies(),
            Bodies{"The last caller has logged off. The chimes are off at this hour. (21:30)"});
  // The same closed hours as in the case before, but with "no" for pushes outside them nothing is
  // sent.
  EXPECT_EQ(PushedRun(MemoryConfigFileOpener("13,14,S\r\n"), "no").Bodies(), Bodies{});
  EXPECT_EQ(PushedRun(MemoryConfigFileOpener("8\n22\nS\n")).Bodies(),
            Bodies{"The last caller has logged off, but nothing sounded: pellow.cfg: Input past "
                   "end of file (62); lines end with LF alone: save pellow.cfg with CR LF line "
                   "ends (unix2dos pellow.cfg) (21:30)"});
  PushedRun broken(MemoryConfigFileOpener("0,24,S\r\n"));
  // The first break check throws before pellow.cfg is read, so neither Announce nor
  // AnnounceFailure is reached.
  broken.run.flags.break_requested = true;
  EXPECT_EQ(broken.Bodies(), Bodies{});
}

TEST(ProgramFlowTest, TheLogOffNoticeGoesOutOnceTheEndingIsChosenBeforeAnyTone) {
  const struct {
    const char* config;
    size_t notices;
    const char* body;
  } cases[] = {
      {"0,24,F", 1, "The last caller has logged off. (12:00)"},
      {"0,24,S", 1, "The last caller has logged off. (12:00)"},
      {"13,14,F", 1, "The last caller has logged off. (12:00)\nThe chimes are off at this hour."},
      {"8,22", 0, ""},  // the run fails before an ending is chosen
  };
  for (const auto& c : cases) {
    NotifierRun run{MemoryConfigFileOpener(c.config)};
    testing::RecordingDesktop desktop;
    // Starts at a count no run produces, so that a callback that never fires cannot pass for a
    // notice sent before the tones.
    size_t tone_runs_at_send = 99;
    // Notes how many tone runs had begun when the notice went out; zero shows that Announce came
    // before ShowEnding sounded anything.
    desktop.on_send = [&] { tone_runs_at_send = run.sink.runs.size(); };
    LogoffAnnouncer announcer(desktop, run.clock, run.log);
    run.services.logoff = &announcer;
    run.Go();
    ASSERT_EQ(desktop.sent.size(), c.notices) << c.config;
    // Without a notice there is no first element to look at below.
    if (c.notices == 0) continue;
    EXPECT_EQ(desktop.sent[0].body, c.body) << c.config;
    EXPECT_EQ(tone_runs_at_send, 0u) << c.config;
  }
}

// An open that fails just as a break arrives: the break is pending when the trap is entered.
TEST(ProgramFlowTest, ErrorTrapStillTakesAPendingBreak) {
  NotifierRun run(MemoryConfigFileOpener::Failing(ErrorNumber::kFileNotFound));
  // The open then fails, so the trap logs the error before its own break check throws UserBreak.
  // Leaving the inner handler, the exception reaches the outer catch, which writes "*Break*" on
  // row 5, below the credit line.
  run.files.on_open = [&] { run.flags.break_requested = true; };
  run.Go();
  EXPECT_EQ(run.Row(5), "*Break*");
  EXPECT_EQ(run.terminal.answers_awaited, 1);
  EXPECT_EQ(run.log.lines, std::vector<std::string>{"pellow.cfg: File not found (53)"});
}

// A printer that cannot be reached, asked for just as the open fails: the trap's own check fails
// in switching printer echo, and that failure is recorded too, with the printer's own words.
class FailingEchoSwitch : public EchoSwitch {
 public:
  // Fails whichever way echo is switched, by throwing a NotifierError that carries the words of
  // the print command.
  void SetPrinterEcho(bool) override {
    RaiseError(ErrorNumber::kDeviceIoError, FailureFact::kCommandSaid, 0,
               "lp: Error - No default destination.");
  }
};

TEST(ProgramFlowTest, ErrorTrapRecordsAFailureOfItsOwnCheck) {
  // Declared before the run, which keeps a pointer to it.
  FailingEchoSwitch echo;
  NotifierRun run(MemoryConfigFileOpener::Failing(ErrorNumber::kFileNotFound), &echo);
  // The request comes up during the open, so the next check to act on it is the one inside
  // ErrorTrap. Its error is caught there and logged under "printer echo", after the line for the
  // open.
  run.files.on_open = [&] { run.flags.echo_requested = true; };
  run.Go();
  EXPECT_EQ(run.log.lines,
            (std::vector<std::string>{
                "pellow.cfg: File not found (53)",
                "printer echo: Device I/O error (57); lp: Error - No default destination."}));
  // A failed echo switch is no break: only the banner and credit line show, and no key is awaited.
  EXPECT_EQ(run.NonBlankRows(), 2);
  EXPECT_EQ(run.terminal.answers_awaited, 0);
}

}  // namespace
}  // namespace pellow
