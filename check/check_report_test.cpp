/*
 * Pins the wording of the check's report by feeding hand-built facts to the functions that turn
 * them into text. The configuration tests start from CheckOf, which puts in-memory bytes or a
 * prepared open failure through a loader and packs the outcome with a fixed clock and zone;
 * ConfigCheckLines then words it. Sound probes and server answers are filled in directly, without
 * any device. Later tests bring both kinds of facts together to check the verdict, the exit status
 * and the order of the parts that ComposeCheckReport joins.
 */
#include "check/check_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/server_reach_words.h"
#include "testing/config_load.h"
#include "testing/memory_config_file.h"

namespace pellow {
namespace {

// A check of `bytes` read as pellow.cfg by the run's loader, at 14:03:12.45 UTC, with the choice
// a run would make then.
ConfigCheck CheckOf(testing::MemoryConfigFileOpener opener, std::optional<AlertChoice> choice) {
  // The load and the later OpenFacts call must use the same opener, which this function holds by
  // value. A choice passed in is kept only when the load succeeds; after an error the check
  // carries the error number and no choice, as for the bytes 8,22, whose third value is missing.
  ConfigCheck check;
  check.directory = "/bbs/pellow";
  check.user_name = "sysop";
  check.file_name = "pellow.cfg";
  check.zone = {"UTC", "UTC"};
  check.now = ClockReading{14, 3, 12, 45};
  if (const int error = testing::LoadWithProgress(opener, check.read); error != 0) {
    check.read_error = static_cast<ErrorNumber>(error);
  } else {
    check.choice = choice;
  }
  // The size hangs on the open, not on a successful parse: the LF file further down fails to load
  // and is still reported with its 7 bytes. When the open itself fails, size_bytes keeps its
  // default.
  if (check.read.opened) check.size_bytes = check.read.bytes.size();
  check.open = opener.OpenFacts();
  return check;
}

// Shorthand for a file that opens. The choice can be left out for bytes that fail to load, or
// where a test sets choice_error itself.
ConfigCheck CheckOf(const std::string& bytes, std::optional<AlertChoice> choice = std::nullopt) {
  return CheckOf(testing::MemoryConfigFileOpener(bytes), choice);
}

// Ends every line with a newline, the last one included, so the expected texts below close with
// one too and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The three values with their CR LF ends take 3 + 4 + 3 = 10 bytes, the size on the File line. The
// clock in CheckOf, 14:03:12.45, lies between 8 and 22, in keeping with the short alert; that
// choice is handed over here, not computed.
TEST(CheckReportTest, AGoodFile) {
  EXPECT_EQ(Joined(ConfigCheckLines(CheckOf("8\r\n22\r\nS\r\n", AlertChoice::ShortAlert))),
            "pellow --check in /bbs/pellow, as sysop\n"
            "File      pellow.cfg, 10 bytes\n"
            "Values    start hour 8, end hour 22, mode \"S\"\n"
            "Hours     from 08:00:00.00 up to and including 22:00:00.00, local time (UTC)\n"
            "Now       14:03:12.45 UTC: a run now shows the short alert (about 2.3 s of chimes)\n"
            "Traps     none found\n");
}

TEST(CheckReportTest, OtherSpellingsBesideTheFileReadAreNamed) {
  // The file read and the spellings found are both set by hand, so the rows test the explanation
  // and not the picking of a file. In byte order capitals come before small letters, which puts
  // PELLOW.CFG ahead of Pellow.Cfg (E is 0x45, e is 0x65). In the last row the exact name wins
  // although it sorts last, and two leftover names turn the sentence plural.
  const struct {
    std::string read;
    std::vector<std::string> spellings;
    std::string trap;  // "" for none
  } cases[] = {
      {"pellow.cfg", {"pellow.cfg"}, ""},
      {"PELLOW.CFG",
       {"PELLOW.CFG", "Pellow.Cfg"},
       "Trap      Pellow.Cfg is pellow.cfg too, in other letters, and is never read: a run reads "
       "PELLOW.CFG (the first in byte order of the names that differ only in letter case); "
       "remove or rename the one not meant"},
      {"pellow.cfg",
       {"PELLOW.CFG", "Pellow.Cfg", "pellow.cfg"},
       "Trap      PELLOW.CFG and Pellow.Cfg are pellow.cfg too, in other letters, and are never "
       "read: a run reads pellow.cfg (the exact name comes first); remove or rename the one not "
       "meant"},
  };
  for (const auto& c : cases) {
    ConfigCheck check = CheckOf("8,22,S\r\n", AlertChoice::ShortAlert);
    check.file_name = c.read;
    check.spellings = c.spellings;
    const std::vector<std::string> lines = ConfigCheckLines(check);
    // With a good load and a choice made, the trap line or its "none found" form closes the list,
    // with no Error or Log line after it, so back() finds it.
    const std::string last = lines.back();
    EXPECT_EQ(last, c.trap.empty() ? "Traps     none found" : c.trap) << c.read;
  }
}

TEST(CheckReportTest, AFailedReadNamesTheErrorAsLoggedAndWhereTheReaderStopped) {
  // LF does not end a value, so 8, 22 and S run together: the digits give 822, and the input ends
  // at offset 7 (2 + 3 + 2 bytes) with the other two values still owed. The Log line is expected
  // to carry the same cause in a shorter form.
  EXPECT_EQ(
      Joined(ConfigCheckLines(CheckOf("8\n22\nS\n"))),
      "pellow --check in /bbs/pellow, as sysop\n"
      "File      pellow.cfg, 7 bytes\n"
      "Values    start hour 822; the end hour and the mode were not read\n"
      "Trap      lines end with LF alone, which does not end a value: \"8\", \"22\" and \"S\" ran "
      "into one value, read as 822, and fewer than three values were found; save pellow.cfg with "
      "CR LF line ends (unix2dos pellow.cfg), or write the values on one line: 8,22,S\n"
      "Error     Input past end of file (62); the reader stopped at byte offset 7\n"
      "Log line  pellow.cfg: Input past end of file (62); lines end with LF alone: save "
      "pellow.cfg with CR LF line ends (unix2dos pellow.cfg)\n");

  ConfigCheck missing = CheckOf(
      testing::MemoryConfigFileOpener::Failing(
          ErrorNumber::kFileNotFound, {ConfigOpenCause::kNoSuchName, "/bbs/pellow", "", ""}),
      std::nullopt);
  // CheckOf names pellow.cfg in whatever check it builds, so the name is cleared to describe a
  // folder where no spelling of it was found. Nothing was opened, so no size, values or hours are
  // expected.
  missing.file_name.clear();
  EXPECT_EQ(Joined(ConfigCheckLines(missing)),
            "pellow --check in /bbs/pellow, as sysop\n"
            "File      none: no pellow.cfg in /bbs/pellow, in any letter case\n"
            "Error     File not found (53)\n"
            "Log line  pellow.cfg: File not found (53); no pellow.cfg in /bbs/pellow, in any "
            "letter case\n"
            "Hint      a run from this folder finds no pellow.cfg; the board's wrapper must change "
            "to the folder that holds it\n");
}

TEST(CheckReportTest, AFailedOpenSaysWhatTheOpenMet) {
  // The error number alone cannot tell these cases apart: 53 covers both a dangling link and a
  // loop, 75 covers missing permission, a device and a FIFO. The facts make the difference. Their
  // last field is the target of a symbolic link, empty for a name that is no link, which is why
  // the device row speaks of a link to /dev/zero and the FIFO row of no link.
  const struct {
    ErrorNumber error;
    ConfigOpenFacts facts;
    std::string lines;  // from the File line to the Hint line
  } cases[] = {
      {ErrorNumber::kPathFileAccessError,
       {ConfigOpenCause::kNotReadable, "/bbs/pellow", "pellow.cfg", ""},
       "File      pellow.cfg, which sysop may not read\n"
       "Error     Path/File access error (75)\n"
       "Log line  pellow.cfg: Path/File access error (75); the user of the run may not read "
       "pellow.cfg (chmod a+r pellow.cfg)\n"
       "Hint      sysop may not read pellow.cfg: allow it to (chmod a+r pellow.cfg), or run pellow "
       "as a user who may\n"},
      {ErrorNumber::kFileNotFound,
       {ConfigOpenCause::kDanglingLink, "/bbs/pellow", "pellow.cfg", "/old/pellow.cfg"},
       "File      pellow.cfg, a symbolic link to /old/pellow.cfg, which does not exist\n"
       "Error     File not found (53)\n"
       "Log line  pellow.cfg: File not found (53); pellow.cfg is a symbolic link to "
       "/old/pellow.cfg, which does not exist\n"
       "Hint      the link leads nowhere: point it at the file (ln -sf /path/to/pellow.cfg "
       "pellow.cfg), or put the file in its place\n"},
      {ErrorNumber::kFileNotFound,
       {ConfigOpenCause::kLinkLoop, "/bbs/pellow", "pellow.cfg", "pellow.old"},
       "File      pellow.cfg, a symbolic link to pellow.old, which leads round in a loop of links\n"
       "Error     File not found (53)\n"
       "Log line  pellow.cfg: File not found (53); pellow.cfg is a symbolic link to pellow.old, "
       "which leads round in a loop of links\n"
       "Hint      the links lead round in a loop: point it at the file (ln -sf "
       "/path/to/pellow.cfg pellow.cfg), or put the file in its place\n"},
      {ErrorNumber::kPathFileAccessError,
       {ConfigOpenCause::kOtherType, "/bbs/pellow", "pellow.cfg", "/dev/zero"},
       "File      pellow.cfg, a symbolic link to /dev/zero, a device\n"
       "Error     Path/File access error (75)\n"
       "Log line  pellow.cfg: Path/File access error (75); pellow.cfg is a symbolic link to "
       "/dev/zero, a device, not a file\n"
       "Hint      a run reads pellow.cfg only when it is a regular file\n"},
      {ErrorNumber::kPathFileAccessError,
       {ConfigOpenCause::kFifo, "/bbs/pellow", "pellow.cfg", ""},
       "File      pellow.cfg, a FIFO (a named pipe)\n"
       "Error     Path/File access error (75)\n"
       "Log line  pellow.cfg: Path/File access error (75); pellow.cfg is a FIFO (a named pipe), "
       "not a file\n"
       "Hint      a run reads pellow.cfg only when it is a regular file\n"},
  };
  for (const auto& c : cases) {
    const ConfigCheck check =
        CheckOf(testing::MemoryConfigFileOpener::Failing(c.error, c.facts), std::nullopt);
    EXPECT_EQ(Joined(ConfigCheckLines(check)),
              "pellow --check in /bbs/pellow, as sysop\n" + c.lines);
  }
}

TEST(CheckReportTest, TheSpanInWords) {
  // The expected spans fit one rule. An end hour below the start moves on by 24, and a time of day
  // then counts as it is or with 24 added: 10,-5 becomes 10 to 19, and 30,25 becomes 30 to 49,
  // which 06:00 and later reach as 30 and up. Otherwise the hours stand as read, so 25,30 and
  // 24,24 hold no time of day, whereas 24,0 moves its end to 24 and midnight alone fits. 22,-5
  // ends at 19 even after the move, still below its start.
  const struct {
    std::string bytes;
    std::string hours;
  } cases[] = {
      {"8,22,S", "from 08:00:00.00 up to and including 22:00:00.00, local time (UTC)"},
      {"22,6,S", "from 22:00:00.00 up to and including 06:00:00.00 the next day, local time (UTC)"},
      {"7,7,S", "only at 07:00:00.00 exactly, local time (UTC)"},
      {"0,24,S", "all day, local time (UTC)"},
      {"10,9,S", "from 10:00:00.00 up to and including 09:00:00.00 the next day, local time (UTC)"},
      // Hours that are no clock times: what the window makes of them.
      {"22,30,S", "from 22:00:00.00 up to and including 23:59:59.99, local time (UTC)"},
      {"-5,3,S", "from 00:00:00.00 up to and including 03:00:00.00, local time (UTC)"},
      {"10,-5,S", "from 10:00:00.00 up to and including 19:00:00.00, local time (UTC)"},
      {"30,25,S", "from 06:00:00.00 up to and including 23:59:59.99, local time (UTC)"},
      {"24,0,S", "only at 00:00:00.00 exactly, local time (UTC)"},
      {"25,30,S", "never: no time of day lies inside the span, local time (UTC)"},
      {"22,-5,S", "never: no time of day lies inside the span, local time (UTC)"},
      {"24,24,S", "never: no time of day lies inside the span, local time (UTC)"},
  };
  for (const auto& c : cases) {
    // The clock, the zone and the choice are the same for each row, so the Hours text can vary
    // with the bytes alone. Index 3 is the fourth line, after the heading, File and Values; at()
    // throws if a shorter report comes back.
    const std::vector<std::string> lines =
        ConfigCheckLines(CheckOf(c.bytes, AlertChoice::AudioDisabled));
    EXPECT_EQ(lines.at(3), "Hours     " + c.hours) << c.bytes;
  }
}

TEST(CheckReportTest, ExitStatusAndVerdict) {
  // The start is the largest 32-bit signed integer. The end lies below it and would have to move
  // on by 24, but 2147483630 + 24 = 2147483654 is beyond that range. CheckOf works out no window,
  // so the test records the overflow itself and leaves the choice empty.
  ConfigCheck window_overflow = CheckOf("2147483647,2147483630,S");
  window_overflow.choice_error = ErrorNumber::kOverflow;
  // A closed device counts against a run that has an alert to sound: it gives 1 for the short
  // alert, yet 0 for the hours 8,8, which leave the audio disabled at 14:03. A check without a
  // choice gives 1 even with a device that opens, whether the read or the decision failed.
  const struct {
    const char* what;
    ConfigCheck check;
    bool sound_opens;
    int status;
    std::string verdict;
  } cases[] = {
      {"sounds", CheckOf("0,24,F", AlertChoice::FullAlert), true, 0,
       "a run now sounds the full alert (exit status 0)"},
      {"no device", CheckOf("0,24,S", AlertChoice::ShortAlert), false, 1,
       "a run now draws the short alert, but its chimes cannot reach a device (exit status 1)"},
      {"disabled, no device", CheckOf("8,8,S", AlertChoice::AudioDisabled), false, 0,
       "a run now says that its audio is disabled (exit status 0)"},
      {"a failed read", CheckOf("8,22"), true, 1,
       "a run here fails: it draws only the banner, and nothing sounds (exit status 1)"},
      {"a failed decision", window_overflow, true, 1,
       "a run here fails: it draws only the banner, and nothing sounds (exit status 1)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckExitStatus(c.check, c.sound_opens), c.status) << c.what;
    EXPECT_EQ(CheckVerdictLine(c.check, c.sound_opens), "Result    " + c.verdict) << c.what;
  }
  const std::vector<std::string> lines = ConfigCheckLines(window_overflow);
  // Stepping back three from end() relies on the list having at least that many lines. The file
  // itself was read without error, so the log line names the audio window and not pellow.cfg.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{
                "Error     Overflow (6)", "Log line  audio window: Overflow (6)",
                "Hint      the end hour 2147483630 lies below the start hour and cannot be moved "
                "past midnight"}));
}

TEST(CheckReportTest, SoundLines) {
  // The true passed beside this probe says the runtime folder was adopted, which brings in the
  // Session line with runtime_dir; the other calls pass false and expect none. The false in the
  // socket means that nothing listens there, and the Cause line says so, while ALSA's own reason
  // and message go on the Playback line.
  SoundProbe failed;
  failed.kind = SoundDeviceKind::kPulseServer;
  failed.route = {"pulse"};
  failed.server = "unix:/srv/sound/native";
  failed.socket = ServerSocket{"/srv/sound/native", false, 0, ""};
  failed.alsa_reason = "Connection refused";
  failed.alsa_message = "PulseAudio: Unable to connect: Connection refused";
  failed.runtime_dir = "/run/user/1001";
  EXPECT_EQ(
      SoundCheckLines(failed, true),
      (std::vector<std::string>{
          "Sound     ALSA's default PCM leads to ALSA's pulse plugin, a sound server "
          "(PulseAudio, or PipeWire's pulse service), at unix:/srv/sound/native",
          "Session   XDG_RUNTIME_DIR was not set; a run uses /run/user/1001, as this check did",
          "Playback  it does not open for playback here: Connection refused (ALSA: "
          "PulseAudio: Unable to connect: Connection refused)",
          "Cause     no sound server listens at /srv/sound/native"}));
  // A server that takes the connection and never plays: what it opened is no sound.
  SoundProbe frozen;
  // No server string is set, so the address in the Sound line comes from the socket's path. The
  // true in the socket says it takes connections, which moves the cause from a missing server to
  // one that hangs; took_no_sound_ms supplies the 1500 ms of the Playback line.
  frozen.kind = SoundDeviceKind::kPipeWire;
  frozen.route = {"pipewire"};
  frozen.socket = ServerSocket{"/run/user/1001/pipewire-0", true, 1001, "bob"};
  frozen.took_no_sound_ms = 1500;
  EXPECT_EQ(SoundCheckLines(frozen, false),
            (std::vector<std::string>{
                "Sound     ALSA's default PCM leads to ALSA's pipewire plugin, the PipeWire sound "
                "server, at /run/user/1001/pipewire-0",
                "Playback  it takes no sound here: nothing of a moment of silence was played "
                "within 1500 ms",
                "Cause     the sound server takes the connection but no sound: it has stopped or "
                "hangs (restart it, or log in again)"}));
  SoundProbe opened;
  opened.kind = SoundDeviceKind::kOther;
  // The last entry of the route is the plugin the default leads to, and the chain is written out
  // when it has more than one entry. Here null comes after file, so the device counts as taking
  // sound and no Cause line is expected.
  opened.route = {"plug", "file", "null"};
  opened.opened = true;
  EXPECT_EQ(SoundCheckLines(opened, false),
            (std::vector<std::string>{
                "Sound     ALSA's default PCM leads to ALSA's null plugin; route plug -> file -> "
                "null",
                "Playback  it opens for playback here and takes sound (only silence was played)"}));
  // The null device alone takes sound and plays it nowhere.
  opened.route = {"null"};
  EXPECT_EQ(SoundCheckLines(opened, false),
            (std::vector<std::string>{
                "Sound     ALSA's default PCM leads to ALSA's null plugin",
                "Playback  it opens for playback here and takes sound, but plays it nowhere: the "
                "null plugin drops every sample, and nothing is heard",
                "Cause     ALSA's configuration makes its null device the default (pcm.!default { "
                "type null }): name a sound card or a sound server there instead"}));
}

// The whole report: the file's lines, then the sound of the device a run plays on, whose opening
// decides the verdict; a server named for this user stands in for ALSA's default device.
TEST(CheckReportTest, TheReportEndsWithTheVerdictOfTheDeviceARunPlaysOn) {
  const ConfigCheck check = CheckOf("0,24,F", AlertChoice::FullAlert);
  // Left unopened, so this probe by itself gives status 1. The second row passes the same probe
  // and still expects 0, because the server that answered decides there.
  SoundProbe closed;
  closed.kind = SoundDeviceKind::kOther;
  closed.route = {"null"};
  ServerReach answered;
  answered.address = "tcp:192.168.1.20:4713";
  answered.named_by = "PULSE_SERVER";
  answered.opened = true;
  // The expected text is put together by the same functions that word the parts, so this test
  // fixes their order, the device that decides and the status, but not their phrasing.
  const std::string file_lines = Joined(ConfigCheckLines(check));
  const struct {
    const char* what;
    std::optional<ServerReach> server;
    std::string sound_lines;
    int status;
  } cases[] = {
      {"the default device", std::nullopt, Joined(SoundCheckLines(closed, false)), 1},
      {"a named server", answered, Joined(ServerCheckLines(answered)), 0},
  };
  for (const auto& c : cases) {
    const CheckReport report = ComposeCheckReport(check, closed, false, c.server);
    // The check is readable and has a full alert due, which leaves the sound as the one thing that
    // can change the status; c.status == 0 can therefore stand for whether the sound opens.
    EXPECT_EQ(report.text,
              file_lines + c.sound_lines + CheckVerdictLine(check, c.status == 0) + "\n")
        << c.what;
    EXPECT_EQ(report.exit_status, c.status) << c.what;
  }
}

// The zone named as the system found it, or by its abbreviation where the name says no more.
TEST(CheckReportTest, ZoneText) {
  // The abbreviation joins the name where it adds something: Asia/Tokyo gains JST, while UTC is
  // not said twice. A written-out rule gives way to the abbreviation altogether. With the
  // abbreviation empty the name stands alone, and with both empty the text falls back to UTC, so
  // the report has a zone to print.
  const struct {
    LocalZone zone;
    std::string expected;
  } cases[] = {
      {{"Asia/Tokyo", "JST"}, "Asia/Tokyo, JST"},
      {{"UTC", "UTC"}, "UTC"},
      {{"", "UTC"}, "UTC"},
      {{"JST-9", "JST"}, "JST"},  // a rule written out
      {{"CET-1CEST,M3.5.0,M10.5.0/3", "CET"}, "CET"},
      {{"Europe/Berlin", ""}, "Europe/Berlin"},
      {{"", ""}, "UTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZoneText(c.zone), c.expected) << c.zone.name << " / " << c.zone.abbreviation;
  }
}

}  // namespace
}  // namespace pellow
