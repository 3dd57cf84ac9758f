// A console file (.c++) that reaches up into the notifier.
#include "notifier/alert_choice.h"
