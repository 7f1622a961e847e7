# Helpers that keep folder CMake files short: sources are globbed per folder,
# so adding a class pair needs no CMake edit.

# Precompiled standard and Boost headers (plus EXTRA): parsing them once instead of once per source
# keeps clean builds, and so CI, short. Fuzz builds skip it (clang with instrumentation).
option(PURLANE_PCH "Precompile common headers" ON)
function(purlane_precompile name scope)
  if(PURLANE_PCH AND NOT PURLANE_FUZZ)
    target_precompile_headers(${name} ${scope} <string> <vector> <memory> <map> <functional> <algorithm>
                              <boost/shared_ptr.hpp> <boost/make_shared.hpp> ${ARGN})
  endif()
endfunction()

# One precompiled header per kind of target instead of one per target: every library reuses the one
# of purlane_pch_lib, every test binary the one of purlane_pch_test (with GoogleTest). GCC takes a
# header only with the same code model, so the test donor compiles as an executable does (-fPIE);
# -Winvalid-pch (added by CMake) reports any target whose flags would make it parse the headers again.
set(PURLANE_PCH_DONOR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/PchDonor.cpp)
function(purlane_share_precompiled name kind)
  if(NOT PURLANE_PCH OR PURLANE_FUZZ)
    return()
  endif()
  set(donor purlane_pch_${kind})
  if(NOT TARGET ${donor})
    add_library(${donor} OBJECT ${PURLANE_PCH_DONOR_SOURCE})
    if(kind STREQUAL "test")
      # The same compile options as the test binaries: GoogleTest's definitions and -fPIE.
      target_link_libraries(${donor} PRIVATE Boost::boost GTest::gtest GTest::gmock)
      set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${donor} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${PURLANE_TEST_OPTIMIZE})
      purlane_precompile(${donor} PRIVATE <gtest/gtest.h>)
    else()
      target_link_libraries(${donor} PRIVATE Boost::boost)
      purlane_precompile(${donor} PRIVATE)
    endif()
  endif()
  target_precompile_headers(${name} REUSE_FROM ${donor})
  # The header holds Boost's, so every user takes Boost's definitions as the donor did.
  target_link_libraries(${name} PRIVATE Boost::boost)
endfunction()

# Sources compile in unity batches: each batch parses the shared headers and instantiates the same
# templates once, which makes a clean build, and so each CI stage, several times shorter. So a name
# local to a source must be unique within its target, whatever the batches. A source that includes
# Xlib compiles alone: Xlib's macros (None, Bool, Status, True...) would reach the next source of its
# batch. It comes with <X11/...> and with these headers. A batch that gets it through another header
# stops on X_PROTOCOL (from <X11/X.h>): add that header here.
set(PURLANE_XLIB_HEADERS ZXlibPixelFormat.h ZXcbConnection.h ZXKeyHost.h ZXKeyRouting.h ZXTestUser.h
    ZVstEditorHost.h VstEditorXFixture.h)
function(purlane_unity name batch)
  set(no_xlib "#ifdef X_PROTOCOL\n#error \"Xlib in a unity batch: see PURLANE_XLIB_HEADERS\"\n#endif")
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch}
                                           UNITY_BUILD_CODE_AFTER_INCLUDE "${no_xlib}")
  # GCC takes the batched sources for headers and would warn of every class with a member of a
  # source's file-local type (-Wsubobject-linkage).
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  list(JOIN PURLANE_XLIB_HEADERS "|" xlib)
  string(REPLACE "." "\\." xlib "X11/|${xlib}")
  get_target_property(srcs ${name} SOURCES)
  foreach(src IN LISTS srcs)
    file(READ ${src} text)
    if(text MATCHES "#include[^\n]*(${xlib})")
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
# Library sources per unity batch; 0 compiles each source alone (quicker to rebuild one edited file).
set(PURLANE_LIBRARY_UNITY_BATCH 8 CACHE STRING "Library sources per unity batch (0: no batches)")

# purlane_library(NAME DIRS dir... [EXCLUDE file...] [SOURCES file...] DEPS target...): the sources
# of each dir (less the EXCLUDE paths, relative to the source tree) plus SOURCES; each dir is an
# include directory.
function(purlane_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;SOURCES;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp ${PROJECT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  foreach(f IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  foreach(f IN LISTS ARG_SOURCES)
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    purlane_share_precompiled(${name} lib)
    if(NOT PURLANE_LIBRARY_UNITY_BATCH EQUAL 0)
      purlane_unity(${name} ${PURLANE_LIBRARY_UNITY_BATCH})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    foreach(d IN LISTS ARG_DIRS)
      target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/${d})
    endforeach()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    foreach(d IN LISTS ARG_DIRS)
      target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/${d})
    endforeach()
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test sources are compiled with -O1 in optimised builds: their GoogleTest expansions cost half
# again as much to compile at -O3, and what they test (the libraries) keeps the configuration's flags.
# In the sanitizer builds they are not optimised at all: instrumented, a test source's expansions
# cost twice as much to optimise, and the sanitizers check unoptimised code as fully.
set(PURLANE_TEST_OPTIMIZE $<$<CONFIG:Release,RelWithDebInfo>:-O1>$<$<CONFIG:Sanitize>:-O0>)

# purlane_test(NAME DIRS dir... DEPS target...): one GoogleTest binary per library,
# each test discovered by CTest under its suite name.
#
# The sources of a test binary compile in unity batches of PURLANE_TEST_UNITY_BATCH, by default all in
# one (0): each batch parses and instantiates the same GoogleTest and Boost templates, which one batch
# does once, and a clean build compiles the tests several times faster (a test binary's one batch costs
# half the time of its batches of 8). So a name local to a test source must be unique within its
# binary; the quick check is a configure with -DPURLANE_TEST_UNITY_BATCH=0
# -DPURLANE_TEST_EXTRA=-fsyntax-only and a build with -k 0. An edit's rebuild takes less with batches
# of a few sources (-DPURLANE_TEST_UNITY_BATCH=4).
set(PURLANE_TEST_UNITY_BATCH 0 CACHE STRING "Test sources per unity batch (0: one per test binary)")
set(PURLANE_TEST_EXTRA "" CACHE STRING "Extra compile options of the test sources")
function(purlane_test name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  purlane_share_precompiled(${name} test)
  purlane_unity(${name} ${PURLANE_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE ${PURLANE_TEST_EXTRA})
  target_compile_options(${name} PRIVATE ${PURLANE_TEST_OPTIMIZE})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "PURLANE_TEST_TMP=${PROJECT_BINARY_DIR}/test-tmp")
endfunction()

# purlane_vst_module(NAME SOURCES file... DEPS target...): a loadable VST module NAME.so. Hidden
# visibility, -Bsymbolic and the export list of sdk/vst, so two modules in one host never share
# symbols and only VSTPluginMain and main are exported. FFTW's symbols are made local too: the
# module neither offers its FFTW to the host nor takes the host's.
function(purlane_vst_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exports ${PROJECT_SOURCE_DIR}/sdk/vst/VstExports.map)
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${exports})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,libfftw3f.a
                      -Wl,--version-script=${exports})
endfunction()

# purlane_dae_module(NAME SOURCES file... DEPS target...): a loadable DAE module NAME.so, built like a
# VST module but with the export list of sdk/dae: only NewPlugIn, WinPlugInOpen, WinPlugInClose and
# _PI_GetRoutineDescriptor.
function(purlane_dae_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(exports ${PROJECT_SOURCE_DIR}/sdk/dae/DAEExports.map)
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON LINK_DEPENDS ${exports})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,libfftw3f.a
                      -Wl,--version-script=${exports})
endfunction()
