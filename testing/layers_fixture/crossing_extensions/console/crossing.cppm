// A console file (.cppm) that reaches up into the notifier.
#include "notifier/alert_choice.h"
