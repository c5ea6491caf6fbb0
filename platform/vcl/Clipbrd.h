// The platform's clipboard object over the window system's clipboard: nested opening, and
// graphics put on it and taken from it by their clipboard formats.
#pragma once

#include "platform/vcl/Graphics.h"
#include "platform/win/Clipboard.h"

class TClipboard : public TPersistent {
 public:
  // Nested: only the outermost Close closes. Raises EPlatformError ("Cannot open
  // clipboard") while another thread holds it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(win::UINT Format) const { return win::IsClipboardFormatAvailable(Format); }
  // Owned by the clipboard; null when absent.
  win::HGLOBAL GetAsHandle(win::UINT Format);
  // The clipboard takes ownership (and frees Data when it cannot take it).
  void SetAsHandle(win::UINT Format, win::HGLOBAL Data);
  // A graphic replaces the clipboard's contents with its clipboard format.
  void Assign(TPersistent* Source) override;

 private:
  int FOpenCount = 0;
};

// The one clipboard object of the user-interface thread.
TClipboard* Clipboard();
