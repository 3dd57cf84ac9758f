// A console file (.h++) that reaches up into the notifier.
#include "notifier/alert_choice.h"
