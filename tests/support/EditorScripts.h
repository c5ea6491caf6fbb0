// Scripts of poise-host editor that the Linux and the Windows builds both play, from
// tests/tools/editor/NAME.txt: the arguments, one a line after "> ", then the lines
// poise-host prints ("#" starts a comment). And the editor's pictures after a script, named
// by their golden files.
#pragma once

#include <fstream>
#include <string>
#include <vector>

struct TEditorScript {
  std::vector<std::string> Arguments;
  std::string Expected;  // '\n' after every line
};

// An empty script when the file cannot be read; a test then fails on its output.
inline TEditorScript ReadEditorScript(const std::string& Name) {
  std::ifstream in(std::string(POISE_SOURCE_DIR) + "/tests/tools/editor/" + Name + ".txt");
  TEditorScript script;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("> ", 0) == 0)
      script.Arguments.push_back(line.substr(2));
    else if (line.rfind('#', 0) != 0)
      script.Expected += line + "\n";
  }
  return script;
}

inline const char* const kEditorScripts[] = {"click_hover_middle", "host_items_pick", "reset_from_menu"};

// The steps (one argument) after which the editor's --png picture is the golden picture.
struct TEditorPicture {
  const char* Steps;
  const char* Golden;
};
inline constexpr TEditorPicture kEditorPictures[] = {{"", "editor_on_96"}, {"click 20,18", "editor_off_96"}};
