// The commands whose units still rest on POSIX or Linux-only libraries (libpng): in the
// Windows build they say so.
#include <string>
#include <vector>

#include "tools/poise-host/DemoCommand.h"
#include "tools/poise-host/GalleryCommand.h"
#include "tools/poise-host/PictureCommand.h"
#include "tools/poise-host/PlugModule.h"

namespace {

[[noreturn]] void Unported(const char* Name) {
  throw EHostError(std::string(Name) + " is not in the Windows build of poise-host yet");
}

}  // namespace

int RunDemoCommand(const std::vector<std::string>&, const std::string&) { Unported("demo"); }
int RunGalleryCommand(const std::vector<std::string>&, const std::string&) { Unported("gallery"); }
int RunPictureCommand(const std::vector<std::string>&, const std::string&) { Unported("picture"); }
