// A file at the top other than main.cpp: an error too.
