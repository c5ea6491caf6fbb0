// What drawing text needs of a font, so that surfaces can draw text without knowing the
// font classes above them: one engine call per text request, and how far the font moves
// its text down. TQuickFont is the library's implementation.
#pragma once

#include <string>
#include <string_view>

#include "platform/services/HelperAbi.h"

class TTextSource {
 public:
  // Fills the spacing values, brings the engine font up to date and hands the request to
  // the engine; false (and nothing done) without an engine.
  virtual bool RenderText(TextRequest& Request) = 0;
  virtual double YOffset() const = 0;

 protected:
  ~TTextSource() = default;
};

// UTF-8 to the NUL-terminated UTF-16 the engine reads.
std::u16string ToEngineText(std::string_view Utf8);
