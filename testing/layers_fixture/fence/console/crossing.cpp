// Reaches up into the notifier: must not compile.
#include "base/vocabulary.h"
#include "notifier/alert_choice.h"

int Crossing() { return Vocabulary() + AlertChoice(); }
