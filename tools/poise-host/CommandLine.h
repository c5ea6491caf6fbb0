// What the commands of poise-host share on the command line: whole numbers read strictly,
// and the one line a user reads when something fails.
#pragma once

#include <exception>
#include <string>

// Text as a whole number from Min to Max; false when it is anything else (empty, signs or
// letters around it, out of range).
bool ParseWholeNumber(const std::string& Text, long long Min, long long Max, long long& Value);

// The line the user reads for Error: its own message, except for the library's exceptions
// whose message means nothing to a user (std::bad_alloc says "std::bad_alloc").
std::string ErrorText(const std::exception& Error);
