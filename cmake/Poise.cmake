# poise_library(NAME [DEPS ...]): one static library from every .cpp of the current folder.
# A folder without sources yet becomes an interface library, so dependants still link.
function(poise_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# poise_test(NAME [DEPS ...]): one GoogleTest program from every .cpp of the current folder.
function(poise_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    POISE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    POISE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "POISE_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
               ENVIRONMENT_MODIFICATION "FONTCONFIG_FILE=set:${POISE_TEST_FONTS_CONF}")
endfunction()

# Pictures with text are compared pixel for pixel, so tests see only the font packages the
# build names: another package with the same file names (an older Liberation pulled in by
# some other program, say) would otherwise change which outline draws "Arial".
set(POISE_TEST_FONTS_CONF ${CMAKE_BINARY_DIR}/test-fonts.conf)
file(WRITE ${POISE_TEST_FONTS_CONF} "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">
<fontconfig>
  <dir>/usr/share/fonts/truetype/liberation2</dir>
  <dir>/usr/share/fonts/truetype/open-sans</dir>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>${CMAKE_BINARY_DIR}/test-fonts-cache</cachedir>
  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>
</fontconfig>
")
