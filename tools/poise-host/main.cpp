// poise-host: loads the Poise module through its exported function, as a host does, and
// runs audio files through it from the command line. Each command parses its own options
// from what follows its name; this file only finds the command and turns what went wrong
// into one line on standard error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/poise-host/CommandLine.h"
#include "tools/poise-host/DemoCommand.h"
#include "tools/poise-host/EditorCommand.h"
#include "tools/poise-host/GalleryCommand.h"
#include "tools/poise-host/HostSystem.h"
#include "tools/poise-host/InfoCommand.h"
#include "tools/poise-host/PlugModule.h"
#include "tools/poise-host/ProcessCommand.h"
#include "tools/poise-host/Validate.h"
#include "tools/poise-host/PictureCommand.h"

namespace {

// Run prints this text with fputs, so a percent sign in it would come out as it stands. Nothing
// parses it: a command added to kCommands shows up in the help only when it is also written here.
const char kUsage[] =
    "usage: poise-host info [--module PATH]\n"
    "       poise-host process IN OUT [--off] [--block N] [--state FILE] [--save-state FILE] [--float]\n"
    "                                 [--plot FILE.png] [--plot-size WxH] [--module PATH]\n"
    "       poise-host process IN... --out-dir DIR [--jobs N] [--off] [--block N] [--state FILE] [--float]\n"
    "                                 [--module PATH]\n"
    "       poise-host demo [--out DIR] [--module PATH]\n"
    "       poise-host editor [--ppi N] [--png FILE] [--size WxH] [--window] [--screen FILE]\n"
    "                         [--host-items A,B] [--module PATH] [STEP...]\n"
    "       poise-host gallery [--ppi N] [--out DIR]\n"
    "       poise-host validate [--module PATH] [--seed N] [--quick]\n"
    "       poise-host picture IN OUT\n"
    "\n"
    "  info     what the module says about itself and the host messages it sent\n"
    "  process  removes the DC offset of IN (any file libsndfile reads, mono or stereo; a WAV file\n"
    "           on Windows) into OUT, in the format OUT's extension names (else IN's); --off copies\n"
    "           instead, --block sets the frames per call (1 to 65536, default 512), --state loads\n"
    "           a saved state first, --save-state saves it afterwards, --float writes 32-bit float\n"
    "           samples, --plot draws the waveforms before and after and the offset the filter\n"
    "           tracked (--plot-size, default 1200x600);\n"
    "           with --out-dir, each IN goes into DIR under its own name, N files at a time\n"
    "           (--jobs, default one per core)\n"
    "  demo     a 440 Hz tone with a DC offset, before and after, with their plot, in poise-demo/\n"
    "           (or --out DIR)\n"
    "  editor   shows the editor in a host window and plays the STEPs on it, printing every call\n"
    "           the plug-in makes into the host: click X,Y / middle X,Y / right X,Y (a click of\n"
    "           that button), wheel X,Y,DELTA (120 is one notch away from the user), hover X,Y,\n"
    "           wait MS (advances the animation clock), set VALUE (the host sets the parameter),\n"
    "           pick TEXT (clicks the open menu's item), key NAME (up, down, left, right, return,\n"
    "           escape, home, end, pageup, pagedown or a letter, through host message 23);\n"
    "           X,Y are editor pixels at --ppi N (default 96); --png FILE writes the editor's\n"
    "           picture, at most --size WxH (default the editor's size); --screen FILE writes the\n"
    "           screen with any open menu; --host-items lists the host's menu items (*: checked);\n"
    "           --window then shows the editor on the screen ($DISPLAY on Linux) and runs until\n"
    "           its window is closed (--ppi is not in the Windows build)\n"
    "  gallery  one PNG per family of the library's controls (faces, corners, frames, buttons,\n"
    "           labels, bevels, switches) at --ppi N (96 to 384, default 96) in poise-gallery/\n"
    "           (or --out DIR); prints each file's name\n"
    "  validate runs the checks of a strict host on the module, each in a process of its own, and\n"
    "           prints PASS or FAIL for each; --seed N varies the random cases (default 1), --quick\n"
    "           runs a shorter set; the exit status is 1 when any check failed\n"
    "  picture  reads IN (BMP, DIB, PNG, TGA), prints its size, bits per pixel and dpi, and writes\n"
    "           it to OUT as PNG when OUT ends in .png, else as BMP\n"
    "\n";

// Args: what follows the command's name; DefaultModule: the module beside the program.
using TCommandRun = int (*)(const std::vector<std::string>& Args, const std::string& DefaultModule);

// Ties a command word to the function that runs it. What Run answers passes unchanged through main
// and becomes the program's exit status.
struct TCommand {
  const char* Name;
  TCommandRun Run;
};

// The search takes the first entry whose name matches, so names have to stay distinct; their order
// has no other effect.
const TCommand kCommands[] = {
    {"info", RunInfoCommand},
    {"process", RunProcessCommand},
    {"demo", RunDemoCommand},
    {"editor", RunEditorCommand},
    {"gallery", RunGalleryCommand},
    {"validate", RunValidateCommand},
    {"picture", RunPictureCommand},
};

// Answers the exit status or throws, leaving main to report the failure. For example, "validate
// --quick" calls RunValidateCommand with just "--quick", and its 1 for a failed check becomes the
// exit status.
int Run(const std::vector<std::string>& Arguments) {
  // This has to come before Arguments[0] is read, since indexing an empty vector is undefined.
  if (Arguments.empty()) throw EHostError("no command given; try poise-host --help");
  const std::string& name = Arguments[0];
  // Help is recognised only as the first word; in "info --help" the option goes to RunInfoCommand
  // like any other argument.
  if (name == "--help" || name == "-h") {
    std::fputs(kUsage, stdout);
    // The module's file name is the platform's (.so here, .dll on Windows).
    const std::string module = TPlugModule::BesideProgram();
    // Keeps what follows the last separator of either kind: for "/opt/a.so" the last slash is at
    // 4, so the name starts at 5. Without a separator find_last_of gives npos, and adding 1 wraps
    // it to 0, which keeps the whole string.
    std::printf("The module is %s beside poise-host unless --module names another.\n",
                module.substr(module.find_last_of("/\\") + 1).c_str());
    return 0;
  }
  // The comparison is exact and case-sensitive. Arguments is not empty here, so begin() + 1 is
  // valid and gives an empty list when the command stands alone.
  for (const TCommand& command : kCommands)
    if (name == command.Name)
      return command.Run(std::vector<std::string>(Arguments.begin() + 1, Arguments.end()), TPlugModule::BesideProgram());
  // An option put before the command ends here too, because the first word is always taken as the
  // command's name.
  throw EHostError("unknown command " + name + "; try poise-host --help");
}

}  // namespace

// An exception gives status 1, the same as a validate run with failed checks, so the status alone
// does not tell the two apart.
int main(int argc, char** argv) {
  try {
    // ProgramArguments is called inside the try, so an exception from it is reported like one from
    // a command.
    return Run(ProgramArguments(argc, argv));
  } catch (const std::exception& e) {
    // The message is passed as an argument, not as the format, so percent signs in a path or file
    // name are printed literally.
    std::fprintf(stderr, "poise-host: %s\n", ErrorText(e).c_str());
  } catch (...) {
    // Catches thrown values not derived from std::exception, which would otherwise end the program
    // through std::terminate without this line.
    std::fprintf(stderr, "poise-host: failed for a reason it did not tell\n");
  }
  // Reached only after a handler has run, since the try block returns on success.
  return 1;
}
