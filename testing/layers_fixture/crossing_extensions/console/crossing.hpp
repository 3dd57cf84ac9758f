// A console file (.hpp) that reaches up into the notifier.
#include "notifier/alert_choice.h"
