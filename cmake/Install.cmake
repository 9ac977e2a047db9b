# The installed game and its Debian package, from one set of install rules. Included once, after every folder (the
# generated media's names are all known then).
#
#   cmake --install build/release --prefix ~/.local     the game under a prefix (install_manifest.txt lists it)
#   cd build/release && cpack -G DEB                     tarvisk_<version>_<arch>.deb of the same files under /usr
#
# The program in bin (and "tarvisk", its launcher), the scene import library it loads in lib/<arch>/tarvisk, the shipped
# settings and media under share/tarvisk in the layout the game's relative paths expect, a menu entry, its icon,
# AppStream metainfo, the manual page and the notices. What a run writes goes to the user's XDG folders
# (Tarvisk/src/ProgramOptions.cpp).
if(NOT TARGET TarviskGame)
  return()
endif()
include(GNUInstallDirs)
set(_pkg ${TARVISK_ROOT}/Tarvisk/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
# The program's own library in a folder of the game's under the multiarch one, as Debian keeps private libraries:
# not on the loader's path, so the package runs no ldconfig and leaves nothing behind when removed.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TARVISK_PRIVATE_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tarvisk)
else()
  set(TARVISK_PRIVATE_LIBDIR lib/tarvisk)
endif()
set(TARVISK_APP_ID org.tarvisk.Tarvisk)

set_target_properties(TarviskGame PROPERTIES INSTALL_RPATH "$ORIGIN/../${TARVISK_PRIVATE_LIBDIR}")
install(TARGETS TarviskGame RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Meshport LIBRARY DESTINATION ${TARVISK_PRIVATE_LIBDIR} NAMELINK_SKIP)
# The name a player types: a launcher beside the program that starts it with the runtime heap's tunables, read
# from the one place the engine keeps them; the program finds its shipped files from its own resolved path. The
# build's bin folder gets it too, for scripts/run.sh and scripts/play.sh.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARVISK_ROOT}/Engine/Core/Kernel/EngineMemory.h)
file(STRINGS ${TARVISK_ROOT}/Engine/Core/Kernel/EngineMemory.h _tunables REGEX "kRuntimeHeapTunables\\[\\] = \"")
string(REGEX REPLACE ".*= \"([^\"]+)\".*" "\\1" TARVISK_HEAP_TUNABLES "${_tunables}")
if(NOT TARVISK_HEAP_TUNABLES MATCHES "^glibc\\.malloc\\.")
  message(FATAL_ERROR "kRuntimeHeapTunables not found in Engine/Core/Kernel/EngineMemory.h")
endif()
configure_file(${_pkg}/tarvisk.in ${CMAKE_BINARY_DIR}/bin/tarvisk @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/tarvisk DESTINATION ${CMAKE_INSTALL_BINDIR})
file(MAKE_DIRECTORY ${_pkg_out})

install(FILES ${TARVISK_ROOT}/Tarvisk/bin/game_settings.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvisk/Tarvisk/bin)
# Each media file once: a file is either committed or generated, never both (tarvisk_media_view refuses a name on
# both sides), so the two trees install side by side.
install(DIRECTORY ${TARVISK_ROOT}/Tarvisk/media/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvisk/Tarvisk/media)
install(DIRECTORY ${TARVISK_GENERATED_MEDIA}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvisk/Tarvisk/media)
install(DIRECTORY ${TARVISK_ROOT}/Korvane/media/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvisk/Korvane/media)

# The desktop's parts: the menu entry, the icon in the sizes menus ask for, the metainfo and the manual page, the
# versioned ones made from the project's version.
configure_file(${_pkg}/${TARVISK_APP_ID}.metainfo.xml.in ${_pkg_out}/${TARVISK_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg}/tarvisk.6.in ${_pkg_out}/tarvisk.6 @ONLY)
install(FILES ${_pkg}/${TARVISK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_out}/${TARVISK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg}/tarvisk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(TARVISK_RSVG_CONVERT rsvg-convert)
if(NOT TARVISK_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert draws the icon's sizes; scripts/setup.sh installs it (librsvg2-bin)")
endif()
set(_icons "")
foreach(_size 16 32 48 64 128 256)
  set(_png ${_pkg_out}/icons/${_size}x${_size}/tarvisk.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}/icons/${_size}x${_size}
    COMMAND ${TARVISK_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${_pkg}/tarvisk.svg
    DEPENDS ${_pkg}/tarvisk.svg
    COMMENT "Drawing the ${_size} px icon")
  list(APPEND _icons ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()
add_custom_target(TarviskIcons ALL DEPENDS ${_icons})
add_dependencies(TarviskGame TarviskIcons)
install(FILES ${_pkg_out}/tarvisk.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The licence and the notices of each library the program links (packaging/notices/README says how they are kept).
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvisk)

# The Debian package: the same rules under /usr, the runtime dependencies read from the program's and the
# library's links (dpkg-shlibdeps), and the GL loader and drivers, which libepoxy opens by name at run time and so
# are not seen there (a clean Debian 12 lacks libEGL.so.1 without them).
set(CPACK_PACKAGE_NAME tarvisk)
set(CPACK_PACKAGE_VENDOR "Tarvisk developers")
set(CPACK_PACKAGE_CONTACT "Tarvisk developers <tarvisk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vehicle-combat racing game: armed cars with turrets race and fight")
set(CPACK_PACKAGE_DESCRIPTION "Armed cars with roof turrets race and fight on tracks of gates and laps; each car has
a driver and a shooter, played by people or by the computer, on one machine in split screen or in a hosted lobby.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libegl1, libgl1, libgl1-mesa-dri, libegl-mesa0")
set(CPACK_STRIP_FILES OFF)  # the line tables stay: crash traces name files and lines
include(CPack)
