// libpng reports through handlers of ours instead of printing, so that a failure stays
// one line.
#include "tools/poise-host/PngFile.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/TemporaryFile.h"

namespace {

void PngError(png_structp Png, png_const_charp Message) {
  *static_cast<std::string*>(png_get_error_ptr(Png)) = Message;
  png_longjmp(Png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// Encodes into File; false, with Why, when libpng fails. Row is called outside the
// longjmp's reach of anything that needs unwinding.
bool EncodePng(FILE* File, int Width, int Height, const std::function<void(int, uint8_t*)>& Row, std::string& Why) {
  std::vector<uint8_t> row(static_cast<size_t>(Width) * 3);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Why, PngError, PngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, &info);
    Why = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, File);
  png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < Height; ++y) {
    Row(y, row.data());
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void WriteRgbPng(const std::string& Path, int Width, int Height, const std::function<void(int Y, uint8_t* RGB)>& Row) {
  TTemporaryFile temporary(Path);
  // A stream of its own over the temporary file, which keeps its descriptor until Commit.
  const int descriptor = dup(temporary.Descriptor());
  FILE* f = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
  if (f == nullptr) {
    const int error = errno;
    if (descriptor >= 0) close(descriptor);
    throw EHostError("cannot write " + Path + ": " + std::strerror(error));
  }
  std::string why;
  bool written = EncodePng(f, Width, Height, Row, why);
  if (std::fclose(f) != 0 && written) {
    why = std::strerror(errno);
    written = false;
  }
  if (!written) throw EHostError("cannot write " + Path + ": " + why);
  temporary.Commit();
}
