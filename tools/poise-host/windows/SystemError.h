// The system's own words for an error code, as one line for poise-host's messages.
#pragma once

#include <string>

// The message of Code (a GetLastError value) without its closing full stop and line break,
// or "error N" when the system has none.
std::string SystemErrorText(unsigned long Code);
