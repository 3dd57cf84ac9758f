// A folder the table does not know: an error, whatever it includes.
#pragma once
