// poise-host.exe editor under Wine: the scripts the Linux build plays print the same lines
// here, and the editor's picture is the Linux golden but where the text rasteriser draws:
// glyph outlines come from the system here and from FreeType there, and their hinting puts
// stems and edges a pixel apart at these sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/EditorScripts.h"
#include "tests/support/TextGolden.h"
// The system's headers after ours: they make macros of names our headers declare.
#include <windows.h>

namespace {

struct TRun {
  DWORD Status = 1;
  std::string Out;  // standard output and error, line ends as '\n'
};

std::wstring Wide(const std::string& Text) { return std::wstring(Text.begin(), Text.end()); }

std::filesystem::path ProgramFolder() {
  wchar_t file[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, file, MAX_PATH);
  return std::filesystem::path(std::wstring(file, length)).parent_path();
}

// poise-host.exe beside this program, run in Folder with "editor" and Arguments.
TRun RunEditor(const std::vector<std::string>& Arguments, const std::filesystem::path& Folder) {
  std::wstring command = L"\"" + (ProgramFolder() / L"poise-host.exe").wstring() + L"\" editor";
  for (const std::string& a : Arguments) command += L" \"" + Wide(a) + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr, writer = nullptr;
  TRun run;
  if (!CreatePipe(&reader, &writer, &inherit, 0)) return run;
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = start.hStdError = writer;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      Folder.wstring().c_str(), &start, &process);
  CloseHandle(writer);
  if (started) {
    // The pipe never ends while the desktop process that poise-host may start holds the
    // handle it inherited: what is in it is read until poise-host itself has ended.
    auto drain = [&] {
      DWORD waiting = 0, n = 0;
      char buffer[4096];
      while (PeekNamedPipe(reader, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
             ReadFile(reader, buffer, std::min<DWORD>(waiting, sizeof buffer), &n, nullptr) && n > 0)
        run.Out.append(buffer, n);
    };
    while (WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) drain();
    drain();
    GetExitCodeProcess(process.hProcess, &run.Status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(reader);
  std::erase(run.Out, '\r');
  return run;
}

class HostEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = ProgramFolder() / (std::string("host-editor-") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directories(FFolder);
  }
  void TearDown() override { std::filesystem::remove_all(FFolder); }
  std::filesystem::path FFolder;
};

TEST_F(HostEditor, TheScriptsPrintTheLinuxBuildsLines) {
  for (const char* name : kEditorScripts) {
    const TEditorScript script = ReadEditorScript(name);
    ASSERT_FALSE(script.Arguments.empty()) << name;
    const TRun r = RunEditor(script.Arguments, FFolder);
    EXPECT_EQ(r.Status, 0u) << name;
    EXPECT_EQ(r.Out, script.Expected) << name;
  }
}

// The system's pointer is the whole desktop's: one an earlier program left over the switch
// must not show the editor hovered (a step of the clock tracks the pointer wherever it is).
TEST_F(HostEditor, APointerLeftOverTheEditorIsNoHover) {
  // The host window comes up at 0,0 with the frame the system gives an overlapped window.
  RECT frame{};
  ASSERT_TRUE(AdjustWindowRectEx(&frame, WS_CAPTION, FALSE, 0));
  ASSERT_TRUE(SetCursorPos(20 - frame.left, 30 - frame.top));
  const TRun r = RunEditor({"wait 100"}, FFolder);
  EXPECT_EQ(r.Status, 0u);
  EXPECT_EQ(r.Out, "Message id=13 index=0 value=0\nMessage id=46 index=0 value=0\nMessage id=71 index=0 value=0\n"
                   "Message id=29 index=0 value=0\nMessage id=33 index=0 value=1\n");
}

TEST_F(HostEditor, ThePictureIsTheLinuxGoldenButForTheTextsRasteriser) {
  for (const TEditorPicture& c : kEditorPictures) {
    std::vector<std::string> arguments;
    if (*c.Steps) arguments.push_back(c.Steps);
    arguments.insert(arguments.end(), {"--png", "p.png"});
    const TRun r = RunEditor(arguments, FFolder);
    ASSERT_EQ(r.Status, 0u) << c.Steps << ": " << r.Out;
    texttolerance::ExpectTextRasteriserOnly(std::string(c.Golden) + " after \"" + c.Steps + "\"",
                                            texttolerance::ReadPicture((FFolder / "p.png").string()),
                                            texttolerance::ReadPicture(std::string(POISE_SOURCE_DIR) + "/tests/golden/" +
                                                                       c.Golden + ".png"),
                                            golden::kEditorTextBoxes96);
  }
}

}  // namespace
