// The registry is a plain list: a handful of formats, looked up by name, newest first.
#include "platform/vcl/Picture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/vcl/PngImage.h"

namespace {

struct TClipboardFormat {
  win::UINT Format;
  TGraphicClass GraphicClass;
};

TGraphic* NewPngImage() { return new TPngImage; }

// The list starts with the built-in PNG entry and no clipboard formats. Both lists are searched
// from the front.
struct TRegistry {
  std::vector<TFileFormat> Files{{"png", "Portable Network Graphics", NewPngImage}};
  std::vector<TClipboardFormat> Clipboard;
};

TRegistry& Registry() {
  static TRegistry* r = new TRegistry;  // libraries unregister from their own shutdown
  return *r;
}

// Registration and lookup both pass through here, so ".PNG" and "png" meet as "png". Just one
// leading dot goes, and an empty string stays empty.
std::string Lower(std::string s) {
  if (!s.empty() && s[0] == '.') s.erase(0, 1);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Takes ownership and destroys the previous graphic before OnChange runs, so pointers from an
// earlier Graphic() call are dead by then. Without a graphic the class is dropped too.
void TPicture::SetGraphic(std::unique_ptr<TGraphic> Value, TGraphicClass Class) {
  FGraphic = std::move(Value);
  FGraphicClass = FGraphic ? Class : nullptr;
  if (OnChange) OnChange(this);
}

void TPicture::LoadFromFile(const std::string& FileName) {
  const std::string ext = std::filesystem::path(FileName).extension().string();
  TGraphicClass c = FileFormat(ext);
  if (!c) throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  // The new graphic stays local until it has loaded; if loading throws, it is freed and neither
  // FGraphic nor OnChange is touched.
  std::unique_ptr<TGraphic> g(c());
  g->LoadFromFile(FileName);
  SetGraphic(std::move(g), c);
}

void TPicture::SaveToFile(const std::string& FileName) {
  if (FGraphic) FGraphic->SaveToFile(FileName);
}

void TPicture::LoadFromClipboardFormat(win::UINT Format, win::HGLOBAL Data, win::HPALETTE Palette) {
  TGraphicClass c = ClipboardFormat(Format);
  if (!c) throw EInvalidGraphic("Unsupported clipboard format");
  std::unique_ptr<TGraphic> g(c());
  g->LoadFromClipboardFormat(Format, Data, Palette);
  SetGraphic(std::move(g), c);
}

void TPicture::Assign(TPersistent* Source) {
  if (!Source) {
    SetGraphic(nullptr);
    return;
  }
  if (auto* p = dynamic_cast<TPicture*>(Source)) {
    if (p == this) return;
    // A graphic set without its class cannot be made again here, so such a source empties this
    // picture just as an empty one does.
    if (!p->FGraphic || !p->FGraphicClass) {
      SetGraphic(nullptr);
      return;
    }
    // Copies through a fresh graphic, so the two pictures never share one and a failing Assign
    // leaves this picture as it was.
    std::unique_ptr<TGraphic> g(p->FGraphicClass());
    g->Assign(p->FGraphic.get());
    SetGraphic(std::move(g), p->FGraphicClass);
    return;
  }
  TPersistent::Assign(Source);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicClass GraphicClass) {
  if (!GraphicClass) return;
  auto& files = Registry().Files;
  // Going in at the front hides an older entry without removing it: after a second "png" is
  // registered FileFormat answers the new class, and once that class is unregistered the built-in
  // one answers again.
  files.insert(files.begin(), TFileFormat{Lower(Extension), Description, GraphicClass});
}

void TPicture::RegisterClipboardFormat(win::UINT Format, TGraphicClass GraphicClass) {
  if (!GraphicClass) return;
  auto& formats = Registry().Clipboard;
  formats.insert(formats.begin(), TClipboardFormat{Format, GraphicClass});
}

// Matches by function pointer, so it takes the same function that was registered, and drops its
// entries from both lists. An unknown class changes nothing.
void TPicture::UnregisterGraphicClass(TGraphicClass GraphicClass) {
  auto& files = Registry().Files;
  files.erase(std::remove_if(files.begin(), files.end(), [&](const TFileFormat& f) { return f.GraphicClass == GraphicClass; }),
              files.end());
  auto& formats = Registry().Clipboard;
  formats.erase(std::remove_if(formats.begin(), formats.end(),
                               [&](const TClipboardFormat& f) { return f.GraphicClass == GraphicClass; }),
                formats.end());
}

TGraphicClass TPicture::FileFormat(const std::string& Extension) {
  const std::string ext = Lower(Extension);
  for (const TFileFormat& f : Registry().Files)
    if (f.Extension == ext) return f.GraphicClass;
  return nullptr;
}

TGraphicClass TPicture::ClipboardFormat(win::UINT Format) {
  for (const TClipboardFormat& f : Registry().Clipboard)
    if (f.Format == Format) return f.GraphicClass;
  return nullptr;
}

// Answers a copy, newest first, in which an extension registered twice appears twice.
std::vector<TFileFormat> TPicture::FileFormats() { return Registry().Files; }
