// The bottom layer of the fixture: includes nothing of ours.
#pragma once
