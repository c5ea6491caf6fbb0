// The platform's picture: holds one graphic of whatever class reads a file, chosen by the
// file's extension (or a clipboard format) from a registry that the platform fills with its
// own classes (PNG) and libraries extend with theirs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

// Makes a new, empty graphic of one class; the caller owns it.
using TGraphicClass = TGraphic* (*)();

struct TFileFormat {
  std::string Extension;  // lower case, without the dot
  std::string Description;
  TGraphicClass GraphicClass;
};

class TPicture : public TPersistent {
 public:
  TPicture() = default;
  ~TPicture() override = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  // Null when empty; owned by the picture.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Class is what makes more of its kind (null when unknown).
  void SetGraphic(std::unique_ptr<TGraphic> Value, TGraphicClass Class = nullptr);
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // A graphic of the class registered for the file's extension, loaded from it; raises
  // EInvalidGraphic ("Unknown picture file extension (.xyz)") for an unregistered one. On
  // any failure the picture keeps its graphic.
  void LoadFromFile(const std::string& FileName);
  // Through the graphic's own format; an empty picture writes nothing.
  void SaveToFile(const std::string& FileName);
  // A graphic of the class registered for Format, loaded from Data (owned by the caller).
  void LoadFromClipboardFormat(win::UINT Format, win::HGLOBAL Data, win::HPALETTE Palette);

  // Null empties the picture; another picture whose graphic came from the registry gives
  // a new graphic of that class assigned from it.
  void Assign(TPersistent* Source) override;

  // --- Registry (user-interface thread) ---
  // A later registration of the same extension or format wins.
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                 TGraphicClass GraphicClass);
  static void RegisterClipboardFormat(win::UINT Format, TGraphicClass GraphicClass);
  static void UnregisterGraphicClass(TGraphicClass GraphicClass);
  // Null when the extension (with or without the dot, any case) has no class.
  static TGraphicClass FileFormat(const std::string& Extension);
  static TGraphicClass ClipboardFormat(win::UINT Format);
  static bool SupportsClipboardFormat(win::UINT Format) { return ClipboardFormat(Format) != nullptr; }
  static std::vector<TFileFormat> FileFormats();

  TNotifyEvent OnChange;

 private:
  std::unique_ptr<TGraphic> FGraphic;
  TGraphicClass FGraphicClass = nullptr;
};
