# Every library the project builds on, found once, each as one imported target that the folders link by name:
#
#   TinyXML::TinyXML  Bullet::Bullet  ENet::ENet  SndFile::SndFile  LibDW::LibDW    (pkg-config modules)
#   Squish::Squish  Sodium::Sodium  UtfCpp::UtfCpp                                 (found by file: Debian's
#                                                                                   libsquish.pc has an empty
#                                                                                   prefix, sodium and utfcpp
#                                                                                   are found by their files)
#   ZLIB::ZLIB  TIFF::TIFF  PNG::PNG  JPEG::JPEG  Freetype::Freetype  SDL2::SDL2  CURL::libcurl  assimp::assimp
#   glm::glm                                                                       (CMake's own packages)
#
# and, for the tests and benchmarks only, Cairo::Cairo, Qhull::qhull_r, OpenSSL::Crypto, Boost::headers and the
# frameworks. scripts/setup.sh installs each (its build set the first group, its test set the second), and
# scripts/check_build_packages.py checks that the build set holds what the first group needs.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)

# A pkg-config module as the imported target <name>.
function(_tarvisk_pkg_target name module)
  string(MAKE_C_IDENTIFIER "TARVISK_PKG_${name}" _prefix)
  pkg_check_modules(${_prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
  add_library(${name} ALIAS PkgConfig::${_prefix})
endfunction()

_tarvisk_pkg_target(TinyXML::TinyXML tinyxml)
_tarvisk_pkg_target(Bullet::Bullet bullet)
_tarvisk_pkg_target(ENet::ENet libenet)
_tarvisk_pkg_target(SndFile::SndFile sndfile)
_tarvisk_pkg_target(LibDW::LibDW libdw)

find_path(TARVISK_SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(TARVISK_SQUISH_LIBRARY squish REQUIRED)
add_library(Squish::Squish UNKNOWN IMPORTED GLOBAL)
set_target_properties(Squish::Squish PROPERTIES IMPORTED_LOCATION ${TARVISK_SQUISH_LIBRARY}
                                                INTERFACE_INCLUDE_DIRECTORIES ${TARVISK_SQUISH_INCLUDE_DIR})

find_library(TARVISK_SODIUM_LIBRARY sodium REQUIRED)
add_library(Sodium::Sodium UNKNOWN IMPORTED GLOBAL)
set_target_properties(Sodium::Sodium PROPERTIES IMPORTED_LOCATION ${TARVISK_SODIUM_LIBRARY})

find_path(TARVISK_UTFCPP_INCLUDE_DIR utf8.h PATHS /usr/include/utf8cpp REQUIRED)
add_library(UtfCpp::UtfCpp INTERFACE IMPORTED GLOBAL)
set_target_properties(UtfCpp::UtfCpp PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${TARVISK_UTFCPP_INCLUDE_DIR})

find_package(ZLIB REQUIRED)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(Freetype REQUIRED)
find_package(SDL2 REQUIRED)
find_package(CURL REQUIRED)
# The scene import library and the media generators write and read through Assimp; the generators pose with glm.
find_package(assimp REQUIRED)
find_package(glm REQUIRED)

if(TARVISK_TESTS OR TARVISK_BENCHMARKS)
  # The independent references the tests and benchmarks check the code against.
  _tarvisk_pkg_target(Cairo::Cairo cairo)
  find_package(Qhull REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(Boost REQUIRED)
endif()
if(TARVISK_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TARVISK_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
