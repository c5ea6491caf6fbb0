// poise-host editor: opens the plug-in's editor in a host window of the window system, plays
// a script of mouse and host steps on it, prints every call the plug-in makes into the host
// and writes the editor's picture (host message 35) as a PNG.
#pragma once

#include <string>
#include <vector>

// Args: what follows "editor" on the command line. Prints the host calls on standard
// output; raises EHostError for bad options and for a step that cannot be done.
int RunEditorCommand(const std::vector<std::string>& Args, const std::string& DefaultModule);
