# cmake --install: the component libraries and the platform and host libraries they need, their
# headers under include/hovrex/<folder>/, the built resources under share/hovrex/resources, a
# CMake package (Hovrex::Edit, Hovrex::Cloud, ...) and pkg-config files. Everything installed is
# relocatable: the package and the .pc files find the prefix from where they lie.
include(CMakePackageConfigHelpers)

set(HOVREX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Hovrex)
set(HOVREX_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/hovrex/resources)

# The configured prefix's resources: the last folder looked in for the main bundle, after the
# places beside the executable (fnd::ResourceSearch) and unless HOVREX_RESOURCES names one.
target_compile_definitions(hovrex_foundation PRIVATE
  HOVREX_INSTALLED_RESOURCES="${CMAKE_INSTALL_FULL_DATADIR}/hovrex/resources")

# Target, name in the package, name of its .pc file (hovrex-<name>.pc): one line per component,
# lower layers first. Headers are picked up by folder, so new classes install too; what each
# component needs (other components, pkg-config modules) is read from what its target links.
set(hovrex_installed
  hovrex_foundation Foundation foundation
  hovrex_ui UI ui
  hovrex_render Render render
  hovrex_media Media media
  hovrex_host Host host
  HovrexEdit Edit edit
  HovrexCloud Cloud cloud
  hovrex_mp4 Mp4 mp4
  hovrex_player Player player
  hovrex_capture Capture capture
  hovrex_store Store store
  hovrex_export Export export
  hovrex_upload Upload upload
  hovrex_social Social social
  hovrex_share Share share
  hovrex_kit Kit kit
  hovrex_gl GL gl)
set(installed_targets)
set(HOVREX_COMPONENTS)
set(hovrex_pc_of)
while(hovrex_installed)
  list(POP_FRONT hovrex_installed target export_name pc_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name} HOVREX_PC_NAME ${pc_name})
  add_library(Hovrex::${export_name} ALIAS ${target})
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  get_target_property(headers ${target} HOVREX_INSTALL_HEADERS)
  if(headers)
    list(TRANSFORM headers PREPEND ${dir}/)
    install(FILES ${headers} DESTINATION ${HOVREX_INSTALL_INCLUDEDIR}/${rel} COMPONENT Development)
  else()
    install(DIRECTORY ${dir}/ DESTINATION ${HOVREX_INSTALL_INCLUDEDIR}/${rel}
            COMPONENT Development FILES_MATCHING PATTERN "*.h")
  endif()
  list(APPEND installed_targets ${target})
  list(APPEND HOVREX_COMPONENTS ${export_name})
endwhile()

# _hovrex_needs(TARGET OUT_TARGETS OUT_PKG OUT_THREADS): what TARGET links directly: installed
# targets, pkg-config dependencies (by name) and whether it needs the thread library.
# Build-only entries ($<BUILD_INTERFACE:...>) are left out: they are compiled in.
function(_hovrex_needs target out_targets out_pkg out_threads)
  get_target_property(links ${target} LINK_LIBRARIES)
  set(targets)
  set(pkg)
  set(threads FALSE)
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<")
      continue()
    elseif(link IN_LIST installed_targets)
      list(APPEND targets ${link})
    elseif(link MATCHES "^PkgConfig::(.+)$")
      list(APPEND pkg ${CMAKE_MATCH_1})
    elseif(link STREQUAL "Threads::Threads")
      set(threads TRUE)
    elseif(link)
      message(FATAL_ERROR "${target} links ${link}, which the installed package cannot name")
    endif()
  endforeach()
  set(${out_targets} ${targets} PARENT_SCOPE)
  set(${out_pkg} ${pkg} PARENT_SCOPE)
  set(${out_threads} ${threads} PARENT_SCOPE)
endfunction()

# _hovrex_all_pkg(TARGET OUT): the pkg-config dependencies TARGET needs, its own and beneath.
function(_hovrex_all_pkg target out)
  _hovrex_needs(${target} targets pkg threads)
  foreach(t IN LISTS targets)
    _hovrex_all_pkg(${t} below)
    list(APPEND pkg ${below})
  endforeach()
  list(REMOVE_DUPLICATES pkg)
  set(${out} ${pkg} PARENT_SCOPE)
endfunction()

install(FILES ${HOVREX_GENERATED_INCLUDEDIR}/platform/foundation/Version.h
        DESTINATION ${HOVREX_INSTALL_INCLUDEDIR}/platform/foundation COMPONENT Development)
install(FILES LICENSE THIRD-PARTY.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Runtime)

install(TARGETS ${installed_targets} EXPORT HovrexTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
install(EXPORT HovrexTargets NAMESPACE Hovrex:: DESTINATION ${HOVREX_INSTALL_CMAKEDIR}
        COMPONENT Development)

# The main-bundle folder as the build makes it: string tables and the two image bundles.
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/ DESTINATION ${HOVREX_INSTALL_RESOURCEDIR}
        COMPONENT Runtime
        FILES_MATCHING PATTERN "*.strings" PATTERN "*.png" PATTERN "*.jpg"
        PATTERN "CMakeFiles" EXCLUDE)

list(JOIN HOVREX_COMPONENTS ", " HOVREX_COMPONENTS_TEXT)
# For the package: each component's pkg-config dependencies as NAME=modules, so that a missing
# one makes only the components over it missing.
set(HOVREX_COMPONENT_DEPENDENCIES)
foreach(target IN LISTS installed_targets)
  get_target_property(export_name ${target} EXPORT_NAME)
  _hovrex_all_pkg(${target} pkg)
  set(entries)
  foreach(name IN LISTS pkg)
    get_property(modules GLOBAL PROPERTY HOVREX_PKG_MODULES_${name})
    if(NOT modules)
      message(FATAL_ERROR "${target} links PkgConfig::${name}, which is not a hovrex_pkg_dependency")
    endif()
    list(APPEND entries "${name}=${modules}")
  endforeach()
  list(JOIN entries "|" entries)
  string(APPEND HOVREX_COMPONENT_DEPENDENCIES "set(_hovrex_needs_${export_name} \"${entries}\")\n")
endforeach()
configure_package_config_file(cmake/package/HovrexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/HovrexConfig.cmake
  INSTALL_DESTINATION ${HOVREX_INSTALL_CMAKEDIR}
  PATH_VARS HOVREX_INSTALL_RESOURCEDIR HOVREX_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/HovrexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/HovrexConfig.cmake
              ${PROJECT_BINARY_DIR}/package/HovrexConfigVersion.cmake
        DESTINATION ${HOVREX_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: one file per component, requiring the components beneath it and the modules its
# own archive links; pkg-config puts every archive before those it needs.
file(RELATIVE_PATH HOVREX_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" HOVREX_PC_PREFIX "${HOVREX_PC_PREFIX}")
foreach(target IN LISTS installed_targets)
  get_target_property(HOVREX_PC_NAME ${target} HOVREX_PC_NAME)
  get_target_property(HOVREX_PC_COMPONENT ${target} EXPORT_NAME)
  set(HOVREX_PC_LIBRARY ${target})
  _hovrex_needs(${target} targets pkg threads)
  set(requires)
  foreach(t IN LISTS targets)
    get_target_property(name ${t} HOVREX_PC_NAME)
    list(APPEND requires hovrex-${name})
  endforeach()
  foreach(name IN LISTS pkg)
    get_property(modules GLOBAL PROPERTY HOVREX_PKG_MODULES_${name})
    string(REPLACE " " ";" modules "${modules}")
    list(APPEND requires ${modules})
  endforeach()
  list(REMOVE_DUPLICATES requires)
  list(JOIN requires ", " HOVREX_PC_REQUIRES)
  set(HOVREX_PC_THREADS "")
  if(threads)
    set(HOVREX_PC_THREADS " -pthread")
  endif()
  configure_file(cmake/package/hovrex.pc.in ${PROJECT_BINARY_DIR}/package/hovrex-${HOVREX_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/hovrex-${HOVREX_PC_NAME}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endforeach()
