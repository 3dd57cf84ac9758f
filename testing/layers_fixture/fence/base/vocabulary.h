// The bottom layer of the fence's project.
#pragma once

inline int Vocabulary() { return 1; }
