# The Windows build (cross-compiled with cmake/mingw-w64-x86_64.cmake, tested under Wine):
# the layers that are ported so far, each from the same sources as on Linux, and the test
# programs that run under Wine. Included by the top-level CMakeLists.txt instead of the
# Linux build.

# Programs and modules carry their C and C++ runtimes, so Wine needs no mingw DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from Debian's sources (libgtest-dev ships them), built for Windows.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(poise_host_api INTERFACE)
target_include_directories(poise_host_api INTERFACE ${PROJECT_SOURCE_DIR})

# The window system: on Windows the system itself, through the units of platform/win/windows
# that map the portable declarations of platform/win onto it.
file(GLOB win_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win/windows/*.cpp)
# The stand-in's units that hold no stand-in: the error types, the screen metrics that
# start from the system's screen there, the idle handlers the message loop runs, the DIB
# formats and the region calls that need only the region value.
add_library(poise_win STATIC ${PROJECT_SOURCE_DIR}/platform/win/PlatformError.cpp
  ${PROJECT_SOURCE_DIR}/platform/win/ScreenMetrics.cpp ${PROJECT_SOURCE_DIR}/platform/win/IdleHandlers.cpp
  ${PROJECT_SOURCE_DIR}/platform/win/DIBFormats.cpp ${PROJECT_SOURCE_DIR}/platform/win/RegionHandles.cpp ${win_sources})
target_include_directories(poise_win PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(poise_win PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(poise_win PUBLIC user32 gdi32 msimg32 advapi32 winmm dwmapi Threads::Threads)

# The binary interface and the audio path: the slot table, the component base it rests on,
# the DC filter and its signal routines.
set(core_sources
  ${PROJECT_SOURCE_DIR}/plugin/KP_PlugClass.cpp
  ${PROJECT_SOURCE_DIR}/platform/vcl/Classes.cpp
  ${PROJECT_SOURCE_DIR}/platform/services/SignalRoutines.cpp
  ${PROJECT_SOURCE_DIR}/audio/SoundProcs.cpp
  ${PROJECT_SOURCE_DIR}/audio/DCFilterReference.cpp)
add_library(poise_core STATIC ${core_sources})
target_include_directories(poise_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(poise_core PUBLIC poise_host_api poise_win)

# Every portable unit above the window system, compiled for Windows so that nothing in them
# comes to assume Linux; they link into the module once the window system, the services
# and the component classes have their Windows units. Until then only compiled.
set(portable_dirs platform/vcl graphics text touch controls menus plugin)
set(portable_sources)
foreach(dir ${portable_dirs})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND portable_sources ${dir_sources})
endforeach()
# The PNG codec is the system's imaging component; file streams are the system's files.
list(FILTER portable_sources EXCLUDE REGEX "/platform/vcl/PngCodec\\.cpp$")
list(APPEND portable_sources ${PROJECT_SOURCE_DIR}/platform/vcl/windows/Streams.cpp
  ${PROJECT_SOURCE_DIR}/platform/vcl/windows/PngCodec.cpp)
# The outside services of the library's side, the system's font table in place of fontconfig's.
file(GLOB services_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/services/*.cpp)
list(FILTER services_sources EXCLUDE REGEX "/SystemFonts\\.cpp$")
list(APPEND services_sources ${PROJECT_SOURCE_DIR}/platform/services/windows/SystemFonts.cpp)
list(REMOVE_ITEM portable_sources ${core_sources})
list(REMOVE_ITEM services_sources ${core_sources})
add_library(poise_portable OBJECT ${portable_sources} ${services_sources})
target_include_directories(poise_portable PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(poise_portable PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
# AGG's headers are portable; its compiled parts are platform/services/AggParts.
target_include_directories(poise_portable SYSTEM PRIVATE /usr/include/agg2)

# The helper module: the portable font engine and animation clock over the system's glyph
# outlines; only its five entry points are exported.
add_library(PoiseHelper MODULE
  platform/services/helper/AnimTimer.cpp
  platform/services/helper/EngineFont.cpp
  platform/services/helper/FontCache.cpp
  platform/services/helper/TextLayout.cpp
  platform/services/helper/windows/GlyphSource.cpp
  platform/win/windows/WideText.cpp)
set_target_properties(PoiseHelper PROPERTIES PREFIX "" OUTPUT_NAME PoiseHelper)
target_include_directories(PoiseHelper PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(PoiseHelper SYSTEM PRIVATE /usr/include/agg2)
target_compile_definitions(PoiseHelper PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(PoiseHelper PRIVATE gdi32)

# poise_wine_test(NAME SOURCES... DEPS ... [FILTER F]): one GoogleTest program, run whole
# under Wine (one Wine process per program; starting one per test would cost more than the
# tests), or the tests FILTER selects.
function(poise_wine_test name)
  cmake_parse_arguments(T "" "FILTER" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_DEPS} gtest gtest_main gmock)
  target_compile_definitions(${name} PRIVATE
    POISE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" POISE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_FILTER)
    set(T_FILTER "*")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 --gtest_filter=${T_FILTER})
endfunction()

enable_testing()
file(GLOB audio_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/audio/*.cpp)
poise_wine_test(test_audio SOURCES ${audio_tests} DEPS poise_core)
# The stand-in's own tests of what the system does the same way. Its global memory and
# clipboard tests ask more than the system gives (handles never reused, one opener at a
# time, replaced blocks freed, no synthesised formats), so only its palette test runs here.
poise_wine_test(test_win SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/win/Registry_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/win/Regions_test.cpp ${PROJECT_SOURCE_DIR}/tests/platform/win/Clipboard_test.cpp
  DEPS poise_win FILTER "-GlobalMemory.*:Clipboard.*")
file(GLOB windows_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*.cpp)
poise_wine_test(test_windows SOURCES ${windows_tests} ${PROJECT_SOURCE_DIR}/platform/services/HelperModule.cpp
  ${PROJECT_SOURCE_DIR}/platform/services/windows/SystemFonts.cpp ${PROJECT_SOURCE_DIR}/platform/vcl/Streams.cpp
  ${PROJECT_SOURCE_DIR}/platform/vcl/windows/Streams.cpp
  DEPS poise_core poise_win)
add_dependencies(test_windows PoiseHelper)

# The filter's block loop timed by a plain clock, compared with the Linux build's figure.
add_executable(bench_filter_kernel ${PROJECT_SOURCE_DIR}/bench/bench_filter_kernel.cpp)
target_link_libraries(bench_filter_kernel PRIVATE poise_core)

# What the modules export, read from their export tables.
find_program(POISE_OBJDUMP ${POISE_MINGW_PREFIX}-objdump REQUIRED)
add_test(NAME helper_exports COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/exports.sh ${POISE_OBJDUMP}
  $<TARGET_FILE:PoiseHelper> FontCache_AcquireFont FontCache_CleanUp FontCache_GetStats
  AcquireSharedThreadBank AcquireSharedAnimTimer)

# The module: the portable units over the system's window layer, only CreatePlugInstance
# exported (ModuleEntry names it for the linker).
add_library(KelvoPlug_x64 MODULE $<TARGET_OBJECTS:poise_portable>)
set_target_properties(KelvoPlug_x64 PROPERTIES PREFIX "")
target_link_libraries(KelvoPlug_x64 PRIVATE poise_core poise_win windowscodecs ole32 uuid)
target_link_options(KelvoPlug_x64 PRIVATE -Wl,--no-undefined)
add_test(NAME module_exports COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/exports.sh ${POISE_OBJDUMP}
  $<TARGET_FILE:KelvoPlug_x64> CreatePlugInstance)
# The picture class over the system's PNG codec (the portable picture tests and libpng's
# files), and the vector renderer over AGG's parts of our own.
poise_wine_test(test_pictures SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/vcl/Streams_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/windows/pictures/PngCodec_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/services/VectorRenderer_test.cpp $<TARGET_OBJECTS:poise_portable>
  DEPS poise_core poise_win windowscodecs ole32 uuid FILTER "PngImage.*:SystemPngCodec.*:VectorRenderer*")
target_include_directories(test_pictures SYSTEM PRIVATE /usr/include/agg2)

# ---- poise-host ----
# poise-host over the system: the module through the system's loader; the units that differ
# from Linux's (output files, paths, the console, audio files) are in tools/poise-host/windows.
set(host_dir ${PROJECT_SOURCE_DIR}/tools/poise-host)
# Output files made beside their target and moved into place, for every command that writes.
add_library(poise_host_files STATIC ${host_dir}/windows/TemporaryFile.cpp ${host_dir}/windows/SystemError.cpp)
target_include_directories(poise_host_files PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(poise_host_files PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(poise_host_files PUBLIC poise_host_api poise_win bcrypt)
poise_wine_test(test_host_files SOURCES ${PROJECT_SOURCE_DIR}/tests/tools/TemporaryFile_test.cpp
  DEPS poise_host_files)
# process: the portable units of the Linux build over the Windows units of its file access;
# its plots through the library's graphics (an archive of the module's objects, of which
# only what the plot draws with is linked) and the picture class's PNG codec.
add_library(poise_host_library STATIC $<TARGET_OBJECTS:poise_portable>)
target_link_libraries(poise_host_library PUBLIC poise_core poise_win windowscodecs ole32 uuid)
add_executable(poise-host ${host_dir}/main.cpp ${host_dir}/CommandLine.cpp ${host_dir}/InfoCommand.cpp
  ${host_dir}/HostSession.cpp ${host_dir}/RecordingHost.cpp ${host_dir}/MemoryStream.cpp
  ${host_dir}/ProcessCommand.cpp ${host_dir}/BatchProcess.cpp ${host_dir}/FileProcess.cpp ${host_dir}/ProgressBar.cpp
  ${host_dir}/SampleKernels.cpp ${host_dir}/WavFile.cpp ${host_dir}/Plot.cpp
  ${host_dir}/windows/AudioFile.cpp ${host_dir}/windows/FilePaths.cpp ${host_dir}/windows/HostSystem.cpp
  ${host_dir}/windows/PngFile.cpp ${host_dir}/windows/PlugModule.cpp)
target_include_directories(poise-host PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(poise-host PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
target_link_libraries(poise-host PRIVATE poise_host_api poise_host_files poise_host_library poise_win shell32)
add_dependencies(poise-host KelvoPlug_x64 PoiseHelper)
# poise-host.exe process run as a user runs it, on WAV files the test makes with our own
# writer; and the WAV code's own tests, the Linux build's.
poise_wine_test(test_host_process SOURCES ${PROJECT_SOURCE_DIR}/tests/windows/host/ProcessCommand_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/tools/WavFile_test.cpp ${host_dir}/WavFile.cpp ${host_dir}/SampleKernels.cpp
  DEPS poise_host_api poise_win)
add_dependencies(test_host_process poise-host)
# The same inputs through the Linux build of the same run, when there is one: the same bits.
add_test(NAME host_process_same_as_linux COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/host/same-as-linux.sh
  ${PROJECT_SOURCE_DIR}/build/bin/poise-host $<TARGET_FILE:poise-host>)
set_tests_properties(host_process_same_as_linux PROPERTIES SKIP_RETURN_CODE 77)
# The module loaded through LoadLibrary and entered through CreatePlugInstance.
add_test(NAME host_info COMMAND poise-host info)
# The lines after the module's path are those of the Linux build.
set_tests_properties(host_info PROPERTIES PASS_REGULAR_EXPRESSION
  "long name:   Kelvo Poise\r?\nshort name:  Poise\r?\nversion:     1\r?\nflags:       0x00400000\r?\nparameters:  1\r?\nparameter 0: Status \\(raw name \"\\^b\\^aStatus\"\\) = 1 \\(Status: On\\)\r?\nhost messages while constructing: 13 46 71 29 33\r?\n")

# Where the stand-in must do as the system does: the stand-in's tests that hold on both run
# here against the system too.
target_sources(test_win PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform/win/PixelAlpha_test.cpp)
# The canvas makes what it draws opaque through the system's context as through the stand-in's.
poise_wine_test(test_canvas SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/vcl/CanvasAlpha_test.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS poise_core poise_win windowscodecs ole32 uuid)

# poise-host validate: each check in a process of its own (the program started again with the
# check's name), the module's allocations counted through its import table.
target_sources(poise-host PRIVATE ${host_dir}/Validate.cpp ${host_dir}/HostWindow.cpp
  ${host_dir}/windows/CheckProcess.cpp ${host_dir}/windows/AllocationCounter.cpp)
target_link_libraries(poise-host PRIVATE psapi)
# The stand-in modules of the validator's tests: one sound, one for each fault it must catch.
foreach(fault 0 1 2 3 4)
  add_library(StandIn${fault} MODULE ${PROJECT_SOURCE_DIR}/tests/tools/standin/StandInModule.cpp)
  set_target_properties(StandIn${fault} PROPERTIES PREFIX "")
  target_compile_definitions(StandIn${fault} PRIVATE STANDIN_FAULT=${fault})
  target_link_libraries(StandIn${fault} PRIVATE poise_host_api poise_win)
  add_dependencies(poise-host StandIn${fault})
endforeach()
# Under Wine as on Linux: our module passes every check, and each broken stand-in fails
# exactly the checks its fault breaks (without the host pointer, hints reach no host either).
# A module in a folder with blanks proves the child's command line.
add_custom_command(TARGET StandIn0 POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:StandIn0>
  "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/a folder/Stand In0.dll")
set(validate_run ${PROJECT_SOURCE_DIR}/tests/windows/validate.sh ${POISE_WINE} $<TARGET_FILE:poise-host>)
add_test(NAME host_validate COMMAND ${validate_run} KelvoPlug_x64.dll)
add_test(NAME host_validate_standin0 COMMAND ${validate_run} "a folder\\Stand In0.dll")
add_test(NAME host_validate_standin1 COMMAND ${validate_run} StandIn1.dll
  "render-no-allocation=RenderEffect allocated on the heap")
add_test(NAME host_validate_standin2 COMMAND ${validate_run} StandIn2.dll
  "parameters=crashed with exception 0xC0000005 (access violation)")
add_test(NAME host_validate_standin3 COMMAND ${validate_run} StandIn3.dll
  "layout=Host (byte 168) holds 0x0, not the host object passed in" construction= parameters=)
add_test(NAME host_validate_standin4 COMMAND ${validate_run} StandIn4.dll
  "instances-memory=instances created and disposed grew resident memory")
set_tests_properties(host_validate host_validate_standin0 host_validate_standin1 host_validate_standin2
  host_validate_standin3 host_validate_standin4 PROPERTIES WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})

# RenderEffect through the module's binary interface, compared with the Linux build's figure.
add_executable(bench_filter_module ${PROJECT_SOURCE_DIR}/bench/bench_filter_module.cpp ${host_dir}/RecordingHost.cpp
  ${host_dir}/windows/PlugModule.cpp)
target_include_directories(bench_filter_module PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bench_filter_module PRIVATE poise_host_api poise_win)
add_dependencies(bench_filter_module KelvoPlug_x64 PoiseHelper)

# ---- poise-host editor --------------------------------------------------------------------
# The editor in a host window of the system's, driven by input through the system's queue;
# the host's idle moments come from a thread timer (the module runs its own copy of the
# window layer's idle handlers), and the picture is written by the library's picture class
# over the system's PNG codec.
target_sources(poise-host PRIVATE ${host_dir}/EditorCommand.cpp ${host_dir}/LiveEditor.cpp ${host_dir}/windows/HostIdle.cpp)
# The scripts of the Linux build's editor test print the same lines, and the picture is its
# golden but for the text rasteriser's differences (the figures are printed); the scratch
# surface the picture is painted in has a context of the system's.
poise_wine_test(host_editor SOURCES ${PROJECT_SOURCE_DIR}/tests/windows/host/HostEditor_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/windows/host/ScratchSurface_test.cpp $<TARGET_OBJECTS:poise_portable>
  DEPS poise_core poise_win windowscodecs ole32 uuid)
target_compile_definitions(host_editor PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
add_dependencies(host_editor poise-host)
# The programs that inject input share Wine's one desktop with every program that shows a
# window: a window that comes up over theirs, or takes the focus, takes their clicks and
# wheel turns, and their pointer gives it mouse moves. They run while nothing else runs.
set_tests_properties(host_editor test_windows PROPERTIES RUN_SERIAL TRUE)

# ---- poise-host demo, picture and gallery -------------------------------------------------
# The Linux build's units as they are: demo over the WAV code and the plot, picture over the
# picture class (PNG through the system's imaging component), gallery painting the library's
# controls onto surfaces with memory contexts of the system's and writing them as PNG.
target_sources(poise-host PRIVATE ${host_dir}/DemoCommand.cpp ${host_dir}/PictureCommand.cpp
  ${host_dir}/GalleryCommand.cpp ${host_dir}/Gallery.cpp)
# demo prints the Linux build's lines and writes its samples (when there is a Linux build);
# picture's conversions read back through the library; demo's plot and the gallery's sheets
# are the Linux goldens but inside the boxes of the text this program finds by painting them
# without it.
poise_wine_test(host_pictures SOURCES ${PROJECT_SOURCE_DIR}/tests/windows/host/HostPictures_test.cpp
  ${host_dir}/Gallery.cpp ${host_dir}/Plot.cpp ${host_dir}/windows/PngFile.cpp ${host_dir}/WavFile.cpp
  ${host_dir}/SampleKernels.cpp $<TARGET_OBJECTS:poise_portable>
  DEPS poise_core poise_win poise_host_files windowscodecs ole32 uuid)
target_compile_definitions(host_pictures PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
add_dependencies(host_pictures poise-host)
add_test(NAME host_demo_same_as_linux COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/host/same-as-linux.sh
  ${PROJECT_SOURCE_DIR}/build/bin/poise-host $<TARGET_FILE:poise-host> demo)
set_tests_properties(host_demo_same_as_linux PROPERTIES SKIP_RETURN_CODE 77)

# ---- the surfaces and primitives ----------------------------------------------------------
# The graphics library's own tests over the system's memory contexts: every transfer, blend
# and primitive that goes through a context runs against GDI there. The golden pictures and
# libpng's files and POSIX file kinds are the Linux build's.
file(GLOB graphics_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/graphics/*_test.cpp)
list(FILTER graphics_tests EXCLUDE REGEX "/(DIBPrimitivesPicture|DIBFiles|FuzzRegressions)_test\\.cpp$")
poise_wine_test(test_graphics SOURCES ${graphics_tests} $<TARGET_OBJECTS:poise_portable>
  DEPS poise_core poise_win windowscodecs ole32 uuid)
target_include_directories(test_graphics SYSTEM PRIVATE /usr/include/agg2)

# ---- the component classes -----------------------------------------------------------------
# Graphics objects, life tokens and the application over the system (the control tests that
# read the stand-in's backing images and inject input at fixed places stay Linux's).
poise_wine_test(test_vcl SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/vcl/Graphics_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/vcl/LifeToken_test.cpp ${PROJECT_SOURCE_DIR}/tests/platform/vcl/Application_test.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS poise_core poise_win windowscodecs ole32 uuid)

# ---- the module as a host sees it ----------------------------------------------------------
# The Linux build's module tests through the DLL: the system's loader, its unloading and
# loading again, and every slot's edge with a host and streams that fail.
file(GLOB module_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/module/*_test.cpp)
poise_wine_test(test_module SOURCES ${module_tests} ${host_dir}/RecordingHost.cpp ${host_dir}/MemoryStream.cpp
  ${host_dir}/windows/PlugModule.cpp ${host_dir}/HostWindow.cpp DEPS poise_core poise_win
  FILTER "-ModuleExports.OnlyTheEntryPoint")
add_dependencies(test_module KelvoPlug_x64 PoiseHelper)

# ---- the outside services ------------------------------------------------------------------
# The animation clock of the helper DLL (its frames on the system's timers) and the text
# engine's layout and text source, as the Linux build tests them.
poise_wine_test(test_services SOURCES ${PROJECT_SOURCE_DIR}/tests/platform/services/AnimationClock_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/services/TextLayout_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/platform/services/TextSource_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/services/helper/TextLayout.cpp $<TARGET_OBJECTS:poise_portable>
  DEPS poise_core poise_win windowscodecs ole32 uuid)
target_include_directories(test_services SYSTEM PRIVATE /usr/include/agg2)
add_dependencies(test_services PoiseHelper)

# ---- text, the plug-in and touch over the system ----
# The Linux build's text tests over the helper DLL, whose glyphs are the system's outlines
# rasterised by AGG, with the Linux font packages' files from drive Z:; text pictures are the
# Linux goldens but for the text rasteriser (tests/support/TextGolden.h). Left out: the font
# table's lookups, which list fontconfig's faces (the system's table has no "Arial" and its
# own face names), and the preset sheets, whose fonts without a file are the default face,
# DejaVu Sans on Linux and the system's Arial here.
file(GLOB text_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/text/*_test.cpp)
poise_wine_test(test_text SOURCES ${text_tests} ${PROJECT_SOURCE_DIR}/tests/windows/text/LinuxFontFolders.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS poise_core poise_win windowscodecs ole32 uuid
  FILTER "-QuickFont.SetNameResolvesFacesAndFiles:QuickFont.FindSystemFontExactNearestAndAbsent:TextGoldens.PresetsAt*")
add_dependencies(test_text PoiseHelper)
# The plug-in classes from inside the module, the audio thread against the interface's, and
# the editor in a host window of the system's: its instances, pictures and hover tracker.
# Left out: the menu tests, which inject their openings and read the effect at once, as the
# stand-in delivers them, and the hovers, which need the desktop's one pointer and the windows
# under it to themselves (host_editor drives both through the system's queue); and the test
# that reads the host window's backing image, which the system has not.
set(plugin_input "EditorTest.Clicking*:EditorTest.AMiddleClick*:EditorTest.TheWheel*:EditorTest.TwoEditorsNever*")
file(GLOB plugin_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/plugin/*_test.cpp)
poise_wine_test(test_plugin SOURCES ${plugin_tests} ${host_dir}/RecordingHost.cpp ${host_dir}/HostWindow.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS poise_core poise_win windowscodecs ole32 uuid
  FILTER "-${plugin_input}:EditorTest.Hover*:EditorTest.HintsGoThrough*:EditorTest.*Menu*:EditorTest.TheHostWindowShows*")
# The clicks and wheel turns through the system's queue, waited for; like every program that
# injects input, while nothing else runs.
add_test(NAME test_plugin_input COMMAND test_plugin --gtest_brief=1 --gtest_filter=${plugin_input})
set_tests_properties(test_plugin_input PROPERTIES RUN_SERIAL TRUE)
add_dependencies(test_plugin PoiseHelper)
# The touch engine's digitizer modes and sizes. Its engine tests inject touches, which need
# a digitizer the system drives (the injection is a no-op here), and Wine has no touch
# windows nor touch hit testing: they stay Linux's.
poise_wine_test(test_touch SOURCES ${PROJECT_SOURCE_DIR}/tests/touch/TouchTools_test.cpp ${host_dir}/HostWindow.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS poise_core poise_win windowscodecs ole32 uuid FILTER "TouchSupport.*")

# ---- the controls and menus over the system ----
# The Linux build's tests of the windowless and windowed controls, the composited paint
# pipeline and the popup menus, over the system's windows, paint cycle and input queue; the
# pictures they check are read back through the system (GetBackingImage).
set(controls_wine_deps poise_core poise_win windowscodecs ole32 uuid)
file(GLOB controls_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/controls/*_test.cpp)
# The paint allocation tests count through glibc's own allocator, which replaces malloc there.
list(FILTER controls_tests EXCLUDE REGEX "/PaintAllocations_test\\.cpp$")
# Left out, by what only the stand-in gives:
# input injected arrives when the system's input thread has queued it, but these look at its
# effects at once or press inside a modal loop of the system's (the stand-in delivers at once);
set(controls_async_input "WPTest.TheWheelGoesToTheControlUnderTheMouse:WPForm.Dragging*:WPForm.MovingNear*"
  "VectorFormTest.WithoutADragTheMouseOnlyShowsTheSizingCursor:SelectorTest.MiddleClick*"
  "QuickTest.RightClickOwnershipDecidesWhoseMenuShows:QuickTest.ControlsThatAreNotSolidLetTheMouseThrough"
  "QuickBtnTest.*:PointerLockTest.*:LifetimesTest.AControlFreedAndReplacedFromItsClickGivesTheNewOneNoMouseUp"
  "VectorFormTest.AMousePressMovesPastTheThresholdAndSizingGlowsFromTheGrabbedEdge:DragTest.AKnobWithAMoveSpeed*"
  "DragTest.ALockedSelectionZoomsAcrossAndMovesAlong:DragTest.ALockedDragEndsWhenTheScrollerGoesOrLosesThePointer"
  "DragTest.TheButtonsSitWhereTheLayoutSaysAndShowTheirState:DragTest.SelectionEdgesAndNewSelections"
  "DragTest.AScrollerFreedByItsArrowIsNotTouchedAgain:LifetimesTest.AControlFreedAndReplacedFromItsKeyPress*"
  "VectorFormTest.APressOnTheSizeGripOfACollapsedFormExpandsIt:VectorFormTest.TheFrameGlowsFromTheGrabbedCorner*"
  "WPTest.KeysInTheEmbeddedPanelReachTheHostWindow:WPForm.WhileTheOnlyInstanceIsActiveARightPressOnTheFrameMarksTheForm")
# touch and pen input and a digitizer are the stand-in's;
set(controls_touch "QuickTouchTest.*:QuickBtnTouchTest.*:VectorFormTest.AFingerMovesTheFormAtOnce"
  "VectorFormTest.PanGesturesMoveOrSizeFromTheTopCorners:VectorFormTest.ATwoFingerTap*")
# the copy of a window has no alpha of its own, which the glass test reads;
set(controls_alpha "VectorFormTest.WithGlassTheBackgroundLetsSomeThrough")
# their host is a plain overlapped window, which the system frames with its caption and
# border: the pixels they expect at the window's origin lie inside that frame;
set(controls_framed_host "WPTest.APanelParentedIntoAHostWindowPaintsThere:WPTest.TheWallpaper*"
  "WPTest.AWindowBorderMakesAFrameAroundTheClientArea:WPTest.ACompositedRootWithEveryKindOfChild"
  "WPForm.AFormWithoutBitmapDrawsALineABevelAndItsColourAsFrame:QuickTest.RootPaintsChildrenBackToFrontWithOpacity"
  "QuickTest.TransparentControlsHideNothingBehindThem:QuickTest.CompositedChildWindowsArePaintedByTheRoot"
  "QuickTest.ACompositedChildWindowPlacesItsChildrenInsideItsFrame:QuickTest.ATranslucentChildWindowDoesNotHideItsSiblings"
  "QuickTest.SameBoundsCauseNoInvalidationAndNoResize:QuickTest.SurfaceOnlyControlsPaintTheRectanglesOfTheirVisiblePart"
  "QuickTest.ScrollingAnAreaMovesItsPixelsAndInvalidatesTheRest:BorderedControlTest.PaintsASunkenBevelInItsFrame"
  "ScrollerTest.ScrollBarsInTheirStates")
# and goldens with text, which the system's glyph outlines draw apart from FreeType's.
set(controls_text "ControlPictures.*:Families/GallerySheets.MatchGolden/buttons*")
string(JOIN ":" controls_filter ${controls_async_input} ${controls_touch} ${controls_alpha} ${controls_framed_host}
  ${controls_text})
poise_wine_test(test_controls SOURCES ${controls_tests} ${host_dir}/HostWindow.cpp ${host_dir}/Gallery.cpp
  $<TARGET_OBJECTS:poise_portable> DEPS ${controls_wine_deps} FILTER "-${controls_filter}")
target_include_directories(test_controls SYSTEM PRIVATE /usr/include/agg2)
add_dependencies(test_controls PoiseHelper)
file(GLOB menus_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/menus/*_test.cpp)
# Left out: what injects input and looks at once, or inside the menu's loop, for its effect
# (see above), touch, and the pictures with text.
set(menus_filter "QuickPopupTest.TheReleaseOfTheOpeningRightPressRunsNothingUntilThePointerMovesFar"
  "QuickPopupTest.ClicksOutsideCloseTheMenuAndArePassedOnUnlessEaten"
  "QuickPopupTest.HoveringOpensASubMenuAfter300MsAndAPlainItemClosesItAfter450"
  "QuickPopupTest.ANoCloseItemStaysOpenForTheRightButtonOnly"
  "QuickPopupTest.AClosingClickOnThePopupComponentIsDroppedUnlessAnyOutsideCounts"
  "QuickPopupTest.TheHintFollowsTheHighlight:QuickPopupTest.ADraggableItemDraggedOut*"
  "QuickPopupTest.AChosenItemFadesOutWhereItWasLettingClicksThroughThenGoes:QuickPopupTest.F1AsksForTheHelpOfWhatIsHighlighted"
  "NewMenuTest.HoveringAnotherEntryWhileAMenuIsOpenSwitchesAtOnce:NewMenuTest.TheRightKeyWrapsAndSkipsSeparators"
  "QuickPopupTest.ATouchMadeIntoTheMouseCountsAsATouch:QuickPopupTouchTest.*"
  "NewMenuTest.TheBarWithItsHotEntry:MenuPicturesTest.*")
string(JOIN ":" menus_filter ${menus_filter})
poise_wine_test(test_menus SOURCES ${menus_tests} ${host_dir}/HostWindow.cpp $<TARGET_OBJECTS:poise_portable>
  DEPS ${controls_wine_deps} FILTER "-${menus_filter}")
add_dependencies(test_menus PoiseHelper)
# Both inject input and place windows at the desktop's origin.
set_tests_properties(test_controls test_menus PROPERTIES RUN_SERIAL TRUE)
