// Every include here is allowed: our own folders in both forms, the system's and a library's.
#pragma once

#include <alsa/asoundlib.h>
#include <base/vocabulary.h>

#include <vector>

#include "base/vocabulary.h"
#include "console/screen.h"
