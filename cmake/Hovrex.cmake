# Shared helpers: every folder is one target whose sources are the folder's .cpp files, so that
# adding a class means adding its header and source, nothing else.

include(GNUInstallDirs)
# Installed headers keep their folders under one prefix: #include "editor/HovrexEdit.h".
set(HOVREX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/hovrex)

# hovrex_pkg_dependency(NAME MODULES...): a pkg-config dependency of the installed libraries,
# found here as PkgConfig::NAME. The installed package looks for it again for the components
# whose libraries link it (their absence then makes only those components missing), and their
# .pc files require its modules.
macro(hovrex_pkg_dependency name)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
  string(JOIN " " _hovrex_modules ${ARGN})
  set_property(GLOBAL PROPERTY HOVREX_PKG_MODULES_${name} "${_hovrex_modules}")
endmacro()

function(hovrex_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
    # GCC 12 at -O3 reports impossible overlaps and overflows inside std::string's inlined
    # copies (its known false positives); the optimised build keeps them as warnings only.
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overflow
                                             -Wno-error=array-bounds)
  endif()
endfunction()

# hovrex_library(NAME DIR [DEPS ...]): a static library of DIR's *.cpp (recursively).
function(hovrex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A deliverable that has no classes yet still exists as a library.
    set(empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${empty} "")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
                                            $<INSTALL_INTERFACE:${HOVREX_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  hovrex_defaults(${name})
endfunction()

# hovrex_tests(NAME DIR DEPS ...): one GoogleTest executable from tests/DIR/*.cpp, if any.
function(hovrex_tests name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  hovrex_defaults(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "HOVREX_SOURCE_DIR=${PROJECT_SOURCE_DIR};HOVREX_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
