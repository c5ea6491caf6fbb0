// The library's own loading and saving do the work: SaveToFile writes a temporary file
// beside OUT and renames it into place, so a failed run leaves OUT as it was.
#include "tools/poise-host/PictureCommand.h"

#include <cstdio>

#include "graphics/DIBFiles.h"
#include "platform/win/PlatformError.h"
#include "tools/poise-host/PlugModule.h"

int RunPictureCommand(const std::vector<std::string>& Args, const std::string&) {
  for (const std::string& a : Args)
    if (a.size() > 1 && a[0] == '-') throw EHostError("unknown option " + a + " for picture; try poise-host --help");
  if (Args.size() != 2) throw EHostError("picture needs IN and OUT");
  const std::string& in = Args[0];
  const std::string& out = Args[1];
  TDIBmp picture;
  try {
    picture.LoadFromFile(in);
  } catch (const EPlatformError& e) {
    throw EHostError("cannot read " + in + ": " + e.what());
  }
  if (picture.Empty()) throw EHostError("cannot read " + in + ": it holds no picture");
  std::printf("%s: %d x %d, %d bits per pixel, %d dpi\n", in.c_str(), picture.Width(), picture.Height(),
              picture.BitCount(), picture.DPI());
  try {
    picture.SaveToFile(out);
  } catch (const EPlatformError& e) {
    throw EHostError(std::string("cannot write ") + out + ": " + e.what());
  }
  return 0;
}
