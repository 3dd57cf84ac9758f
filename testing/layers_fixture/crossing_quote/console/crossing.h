// A console header that reaches up into the notifier: the include check must refuse it.
#pragma once

#include "base/vocabulary.h"
#include "notifier/alert_choice.h"
