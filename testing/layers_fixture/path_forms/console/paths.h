// Our headers named other than as "folder/file.h", and a library's header in quotes.
#pragma once

#include "../notifier/alert_choice.h"
#include "screen.h"
#include "gtest/gtest.h"
