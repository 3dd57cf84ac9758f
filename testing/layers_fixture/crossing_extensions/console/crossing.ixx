// A console file (.ixx) that reaches up into the notifier.
#include "notifier/alert_choice.h"
