// A console header that reaches up into the notifier in the angle form, spaced out.
#pragma once

  #  include <notifier/alert_choice.h>
