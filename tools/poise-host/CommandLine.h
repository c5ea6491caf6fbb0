// What the commands of poise-host share on the command line: whole numbers read strictly,
// and the one line a user reads when something fails.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

// Text as a whole number from Min to Max; false when it is anything else (empty, signs or
// letters around it, out of range).
bool ParseWholeNumber(const std::string& Text, long long Min, long long Max, long long& Value);

// The value given to the option at Args[I], moving I onto it; raises EHostError ("--x needs
// a value") when the option is the last word.
const std::string& OptionValue(const std::vector<std::string>& Args, size_t& I);

// The line the user reads for Error: its own message, except for the library's exceptions
// whose message means nothing to a user (std::bad_alloc says "std::bad_alloc").
std::string ErrorText(const std::exception& Error);
