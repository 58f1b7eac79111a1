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

# Target, name in the package. Headers are picked up by folder, so new classes install too.
set(hovrex_installed
  hovrex_foundation Foundation
  hovrex_ui UI
  hovrex_render Render
  hovrex_media Media
  hovrex_host Host
  HovrexEdit Edit
  HovrexCloud Cloud
  hovrex_player Player)
set(installed_targets)
set(HOVREX_COMPONENTS)
while(hovrex_installed)
  list(POP_FRONT hovrex_installed target export_name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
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

get_property(HOVREX_PKG_DEPENDENCIES GLOBAL PROPERTY HOVREX_PKG_DEPENDENCIES)
list(JOIN HOVREX_COMPONENTS ", " HOVREX_COMPONENTS_TEXT)
get_property(HOVREX_PKG_DEPENDENCIES_Player GLOBAL PROPERTY HOVREX_PKG_DEPENDENCIES_Player)
configure_package_config_file(cmake/package/HovrexConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/HovrexConfig.cmake
  INSTALL_DESTINATION ${HOVREX_INSTALL_CMAKEDIR}
  PATH_VARS HOVREX_INSTALL_RESOURCEDIR HOVREX_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/HovrexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/HovrexConfig.cmake
              ${PROJECT_BINARY_DIR}/package/HovrexConfigVersion.cmake
        DESTINATION ${HOVREX_INSTALL_CMAKEDIR} COMPONENT Development)

# pkg-config: every archive a component needs, in link order, and the modules beneath them.
function(hovrex_pc_modules out)
  set(modules_all)
  foreach(dep IN LISTS ARGN)
    string(REGEX REPLACE "^[^=]*=" "" modules "${dep}")
    string(REPLACE " " ";" modules "${modules}")
    list(APPEND modules_all ${modules})
  endforeach()
  list(REMOVE_DUPLICATES modules_all)
  list(JOIN modules_all ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
hovrex_pc_modules(pc_requires_core ${HOVREX_PKG_DEPENDENCIES})
hovrex_pc_modules(pc_requires_player ${HOVREX_PKG_DEPENDENCIES} ${HOVREX_PKG_DEPENDENCIES_Player})
file(RELATIVE_PATH HOVREX_PC_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" HOVREX_PC_PREFIX "${HOVREX_PC_PREFIX}")
set(HOVREX_PC_PLATFORM "-lhovrex_host -lhovrex_render -lhovrex_media -lhovrex_ui -lhovrex_foundation")
foreach(pc IN ITEMS edit:HovrexEdit:editor cloud:HovrexCloud:share player:hovrex_player:video-player)
  string(REPLACE ":" ";" pc ${pc})
  list(GET pc 0 HOVREX_PC_NAME)
  list(GET pc 1 HOVREX_PC_LIBRARY)
  list(GET pc 2 HOVREX_PC_WHAT)
  set(HOVREX_PC_REQUIRES ${pc_requires_core})
  if(HOVREX_PC_NAME STREQUAL "player")
    set(HOVREX_PC_REQUIRES ${pc_requires_player})
  endif()
  configure_file(cmake/package/hovrex.pc.in ${PROJECT_BINARY_DIR}/package/hovrex-${HOVREX_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/hovrex-${HOVREX_PC_NAME}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endforeach()
