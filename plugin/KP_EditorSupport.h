// What the generic plug-in base does for every editor of the family: shows and hides it
// (host message 0), tracks the control under the mouse while any editor is shown, turns the
// application's hints into the host's hint-bar texts, and paints the editor into an image
// the host provides (host message 35). User-interface thread only.
#pragma once

#include <cstdint>

#include "host/KelvoPlugin.h"
#include "platform/vcl/Controls.h"

class TNativeKelvoPlug;

// The base part of host messages 0 and 35 (the concrete plug-in parents its editor on 0
// itself); other IDs are not touched. Answers 0.
intptr_t EditorHostMessage(TNativeKelvoPlug& Plug, int32_t ID, intptr_t Value);

// Paints the editor into Image when the plug-in has an editor window and Image->Width is
// 0; maxima of 0 or below give a 0 x 0 picture. Image stays the host's.
void PaintEditorImage(TNativeKelvoPlug& Plug, TKelvoEditorImage* Image);

// Before an instance goes: its clock callbacks and its place among the shown editors.
void ForgetEditor(TNativeKelvoPlug& Plug);

// The application's hint notification: the hovered parameter control as "name: value"
// through the instance whose editor holds it, anything else as its plain long hint.
void RouteApplicationHint(TObject* Sender);

// Whether Control belongs to Plug's editor (owned by its form or inside its window).
bool EditorContains(TNativeKelvoPlug& Plug, TControl* Control);
