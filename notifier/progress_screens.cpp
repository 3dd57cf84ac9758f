#include "notifier/progress_screens.h"

#include <optional>
#include <span>
#include <string_view>

namespace pellow {
namespace {

// Foregrounds of the console's 16-colour palette; every ending draws on background 0, black.
constexpr int kLightGrey = 7;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kYellow = 14;

/// One screen write; without a colour the one in force stays.
struct ScreenWrite {
  std::optional<int> colour;
  int row;
  int column;
  std::string_view text;
};

constexpr ScreenWrite kHeaderLine{kLightGreen, 9, 26, "The last caller has logged off."};

/// What one stage of the progress block shows.
struct Stage {
  std::string_view percentage;
  int complete_column;  // one blank after the percentage, which is longer at 100%
  std::string_view bar;
  std::string_view scale;
};

// The bars are 19 cells wide inside, the closing bar in column 51; the full bar has no blank left
// inside and closes one column further right, as its scale's "100" does.
constexpr std::string_view kBarFill0 = " |                   |";
constexpr std::string_view kBarFill4 = " |====               |";
constexpr std::string_view kBarFill8 = " |========           |";
constexpr std::string_view kBarFill10 = " |==========         |";
constexpr std::string_view kBarFill12 = " |============       |";
constexpr std::string_view kBarFill16 = " |================   |";
constexpr std::string_view kBarFill20 = " |====================|";
constexpr std::string_view kScale = " 0                  100";
constexpr std::string_view kFullScale = " 0                   100";

constexpr Stage kFullAlertStages[] = {
    {"00%", 44, kBarFill0, kScale},  {"20%", 44, kBarFill4, kScale},
    {"40%", 44, kBarFill8, kScale},  {"60%", 44, kBarFill12, kScale},
    {"80%", 44, kBarFill16, kScale}, {"100% ", 45, kBarFill20, kFullScale},
};
constexpr Stage kShortAlertStages[] = {
    {"00%", 44, kBarFill0, kScale},
    {"50% ", 44, kBarFill10, kScale},
    {"100% ", 45, kBarFill20, kFullScale},
};

// The blank line carries no colour of its own: it is drawn in the light cyan of the message above.
constexpr ScreenWrite kAudioDisabledScreen[] = {
    {kLightCyan, 12, 21, "The audio feature of Pellow is disabled!"},
    {std::nullopt, 13, 20, "                                         "},
    {kLightRed, 14, 25, "       Pellow is Exiting!      "},
};

/// One step: the break check, then the colour (if any), the position and the line.
void Write(const ScreenWrite& write, TextConsole& console, BreakCheck& break_check) {
  break_check();
  if (write.colour) console.SetColour(*write.colour, 0);
  console.SetPosition(write.row, write.column);
  console.WriteLine(write.text);
}

/// All five writes of a stage, the unchanged ones too.
void DrawStage(const Stage& stage, TextConsole& console, BreakCheck& break_check) {
  Write({kLightGrey, 12, 26, "    Pellow is "}, console, break_check);
  Write({kYellow, 12, 40, stage.percentage}, console, break_check);
  Write({kLightGrey, 12, stage.complete_column, "Complete."}, console, break_check);
  Write({kLightRed, 13, 30, stage.bar}, console, break_check);
  Write({kLightCyan, 14, 30, stage.scale}, console, break_check);
}

/// The stages with `chimes_per_gap` chimes between each two; none after the last.
void ShowAlert(std::span<const Stage> stages, int chimes_per_gap, TextConsole& console,
               BreakCheck& break_check, const std::function<void()>& sound_chime,
               const std::function<void()>& sound_last_chime) {
  for (size_t index = 0; index < stages.size(); ++index) {
    if (index > 0) {
      for (int chime = 0; chime < chimes_per_gap; ++chime) {
        const bool last = index + 1 == stages.size() && chime + 1 == chimes_per_gap;
        (last && sound_last_chime ? sound_last_chime : sound_chime)();
      }
    }
    DrawStage(stages[index], console, break_check);
  }
}

}  // namespace

void ShowEnding(AlertChoice choice, TextConsole& console, BreakCheck& break_check,
                const std::function<void()>& sound_chime,
                const std::function<void()>& sound_last_chime) {
  Write(kHeaderLine, console, break_check);
  switch (choice) {
    case AlertChoice::FullAlert:
      ShowAlert(kFullAlertStages, 2, console, break_check, sound_chime, sound_last_chime);
      break;
    case AlertChoice::ShortAlert:
      ShowAlert(kShortAlertStages, 1, console, break_check, sound_chime, sound_last_chime);
      break;
    case AlertChoice::AudioDisabled:
      for (const ScreenWrite& write : kAudioDisabledScreen) Write(write, console, break_check);
      break;
  }
}

}  // namespace pellow
