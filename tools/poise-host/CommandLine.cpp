/*
 * Turns command-line words into checked values and exceptions into the text shown to the user.
 */
#include "tools/poise-host/CommandLine.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "tools/poise-host/PlugModule.h"

bool ParseWholeNumber(const std::string& Text, long long Min, long long Max, long long& Value) {
  // strtoll would itself skip leading space and accept a plus sign, so both are refused
  // beforehand; a minus passes if Min allows it.
  if (Text.empty() || std::isspace(static_cast<unsigned char>(Text.front())) || Text.front() == '+') return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(Text.c_str(), &end, 10);
  // "12x" stops the parse at the x, short of the end, and fails; Value is then left untouched.
  if (errno != 0 || end != Text.c_str() + Text.size() || v < Min || v > Max) return false;
  Value = v;
  return true;
}

const std::string& OptionValue(const std::vector<std::string>& Args, size_t& I) {
  if (I + 1 >= Args.size()) throw EHostError(Args[I] + " needs a value");
  return Args[++I];
}

std::string ErrorText(const std::exception& Error) {
  if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr) return "out of memory";
  if (dynamic_cast<const std::length_error*>(&Error) != nullptr) return "out of memory (a size beyond what can be held)";
  return Error.what();
}
