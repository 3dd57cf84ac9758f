/*
 * Fills the run's settings by pulling three fields in turn from one reader.
 */
#include "notifier/config_file.h"

#include "notifier/config_reader.h"
#include "notifier/number_field.h"
#include "notifier/text_field.h"

namespace pellow {

NotifierConfig LoadNotifierConfig(ConfigFileOpener& opener, BreakCheck& break_check) {
  break_check();
  ConfigReader reader(opener.OpenConfigFile());
  NotifierConfig config;
  break_check();
  // All three reads share the reader's position, so their order decides which value lands in which
  // member.
  config.StartHour = ReadNumberField(reader);
  break_check();
  config.EndHour = ReadNumberField(reader);
  break_check();
  config.AlertMode = ReadTextField(reader);
  break_check();
  reader.Close();
  return config;
}

}  // namespace pellow
