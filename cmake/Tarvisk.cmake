# Helpers shared by every library folder: one library per folder, its tests,
# benchmarks and fuzz targets found by file name so folders stay independent.

set(TARVISK_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# ---------------------------------------------------------------------------------------------------------------
# Media the build makes. Every file a generator writes goes under TARVISK_GENERATED_MEDIA, by the name it has in
# the game's media folder (a bank "sound/pc_fsb/race.soundbank" at ${TARVISK_GENERATED_MEDIA}/sound/...): nothing
# the build or a run makes lands in Tarvisk/media. Readers see the committed and the generated files as one folder,
# TARVISK_MEDIA, inside TARVISK_DATA_ROOT: the source root's layout made of links (cmake/MediaView.cmake) whose
# Tarvisk/media joins both. Programs, tests and run folders that took the source root for their data take
# TARVISK_DATA_ROOT instead; the install copies both trees into one.
# A media file has one source: either it is committed or the build makes it. Where a generator's output is
# committed (the builds that make no media read it too: ThreadSanitizer, fuzzing), the build writes the
# generator's output into TARVISK_REMADE_MEDIA only, where the test CommittedMediaMatchTheGenerated compares it
# with the committed file; that folder is neither read by the game nor installed.
# ---------------------------------------------------------------------------------------------------------------
get_filename_component(_tarvisk_abs_root "${TARVISK_ROOT}" ABSOLUTE)
set(TARVISK_GENERATED_MEDIA ${CMAKE_BINARY_DIR}/generated_media)
set(TARVISK_DATA_ROOT ${CMAKE_BINARY_DIR}/data_root)
set(TARVISK_MEDIA ${TARVISK_DATA_ROOT}/Tarvisk/media)
set(TARVISK_REMADE_MEDIA ${CMAKE_BINARY_DIR}/remade_media)

# _tarvisk_media_paths(<caller> <folder> <property> <out-var> <name>...): the paths in <folder> of these media
# names (relative to the media folder), each name appended to the global <property>. A name that climbs out of the
# media folder is refused.
function(_tarvisk_media_paths caller folder property out)
  set(_paths "")
  foreach(_name IN LISTS ARGN)
    if(IS_ABSOLUTE "${_name}" OR _name MATCHES "(^|/)\\.\\.(/|$)" OR _name STREQUAL "")
      message(FATAL_ERROR "${caller}: \"${_name}\" is not a name inside the media folder")
    endif()
    list(APPEND _paths ${folder}/${_name})
    set_property(GLOBAL APPEND PROPERTY ${property} ${_name})
  endforeach()
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# tarvisk_media_files(<out-var> <name>...): the paths in TARVISK_GENERATED_MEDIA of these media names, for a
# generator's OUTPUT and arguments; the names join the merged view.
function(tarvisk_media_files out)
  _tarvisk_media_paths(tarvisk_media_files ${TARVISK_GENERATED_MEDIA} TARVISK_GENERATED_MEDIA_NAMES _paths ${ARGN})
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# tarvisk_remade_media_files(<out-var> <name>...): the paths in TARVISK_REMADE_MEDIA of these committed media
# names, for a generator whose output is committed: what it writes there is only compared with the committed files.
function(tarvisk_remade_media_files out)
  foreach(_name IN LISTS ARGN)
    if(NOT EXISTS ${TARVISK_ROOT}/Tarvisk/media/${_name})
      message(FATAL_ERROR "tarvisk_remade_media_files: \"${_name}\" is not committed: give it to tarvisk_media_files")
    endif()
  endforeach()
  _tarvisk_media_paths(tarvisk_remade_media_files ${TARVISK_REMADE_MEDIA} TARVISK_REMADE_MEDIA_NAMES _paths ${ARGN})
  set(${out} ${_paths} PARENT_SCOPE)
endfunction()

# tarvisk_media_target(<target>): marks a target that writes generated media; the target MediaView, and with it
# the game, wait for it.
function(tarvisk_media_target target)
  set_property(GLOBAL APPEND PROPERTY TARVISK_MEDIA_TARGETS ${target})
endfunction()

# tarvisk_media_view(): called once, after every folder. Makes the view at configure time (so it is there before
# the first build) and again at each build as the target MediaView, which sees media files added since.
function(tarvisk_media_view)
  get_property(_names GLOBAL PROPERTY TARVISK_GENERATED_MEDIA_NAMES)
  if(_names)
    list(REMOVE_DUPLICATES _names)
  endif()
  # One source a file: a generated name that is also committed would be read and installed twice.
  set(_both "")
  foreach(_name IN LISTS _names)
    if(EXISTS ${TARVISK_ROOT}/Tarvisk/media/${_name})
      list(APPEND _both ${_name})
    endif()
  endforeach()
  if(_both)
    list(JOIN _both "\n  " _text)
    message(FATAL_ERROR "media both committed and generated (keep one source; a committed generator output is "
                        "named by tarvisk_remade_media_files):\n  ${_text}")
  endif()
  string(REPLACE ";" "\n" _text "${_names}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated_media_names.txt CONTENT "${_text}\n" @ONLY)
  get_property(_remade GLOBAL PROPERTY TARVISK_REMADE_MEDIA_NAMES)
  if(_remade)
    list(REMOVE_DUPLICATES _remade)
  endif()
  string(REPLACE ";" "\n" _text "${_remade}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/remade_media_names.txt CONTENT "${_text}\n" @ONLY)
  # A build folder made before these files were committed still holds its generated copies; the view and the
  # install would take them over the committed ones.
  foreach(_name IN LISTS _remade)
    if(EXISTS ${TARVISK_GENERATED_MEDIA}/${_name} OR IS_SYMLINK ${TARVISK_GENERATED_MEDIA}/${_name})
      file(REMOVE ${TARVISK_GENERATED_MEDIA}/${_name})
    endif()
  endforeach()
  get_property(_real GLOBAL PROPERTY TARVISK_DATA_ROOT_FOLDERS)
  string(REPLACE ";" "\n" _text "${_real}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/data_root_folders.txt CONTENT "${_text}\n" @ONLY)
  file(MAKE_DIRECTORY ${TARVISK_GENERATED_MEDIA} ${TARVISK_REMADE_MEDIA})
  set(_args -DROOT=${_tarvisk_abs_root} -DBINARY=${CMAKE_BINARY_DIR} -DGENERATED=${TARVISK_GENERATED_MEDIA}
            -DVIEW=${TARVISK_DATA_ROOT} -DNAMES=${CMAKE_BINARY_DIR}/generated_media_names.txt
            -DREAL=${CMAKE_BINARY_DIR}/data_root_folders.txt
            -P ${_tarvisk_abs_root}/cmake/MediaView.cmake)
  execute_process(COMMAND ${CMAKE_COMMAND} ${_args} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "the media view could not be made in ${TARVISK_DATA_ROOT}")
  endif()
  add_custom_target(MediaView ALL COMMAND ${CMAKE_COMMAND} ${_args} VERBATIM)
  get_property(_targets GLOBAL PROPERTY TARVISK_MEDIA_TARGETS)
  foreach(_target IN LISTS _targets)
    add_dependencies(MediaView ${_target})
  endforeach()
  if(TARGET TarviskGame)
    add_dependencies(TarviskGame MediaView)
  endif()
endfunction()

set(_tarvisk_san_compile "")
set(_tarvisk_san_link "")
if(TARVISK_FUZZ)
  set(_tarvisk_san_compile -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  set(_tarvisk_san_link -fsanitize=address,undefined)
elseif(TARVISK_SANITIZE STREQUAL "address")
  set(_tarvisk_san_compile -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  set(_tarvisk_san_link -fsanitize=address,undefined)
elseif(TARVISK_SANITIZE STREQUAL "thread")
  set(_tarvisk_san_compile -fsanitize=thread -fno-omit-frame-pointer)
  set(_tarvisk_san_link -fsanitize=thread)
endif()
add_compile_options(${_tarvisk_san_compile})
add_link_options(${_tarvisk_san_link})
# LLVM's linker where it is installed: the test executables and the fuzz targets link most of the engine each, and
# the default linker takes three to six times as long over the same objects.
set(TARVISK_LINKER "lld" CACHE STRING "Linker the compiler driver uses (-fuse-ld=...), or empty for its default")
if(TARVISK_LINKER)
  find_program(_tarvisk_linker_path NAMES ld.${TARVISK_LINKER})
  if(_tarvisk_linker_path)
    add_link_options(-fuse-ld=${TARVISK_LINKER})
  else()
    message(STATUS "ld.${TARVISK_LINKER} not found: the compiler's default linker links")
  endif()
endif()
# "lines" keeps function names and line tables only: a sanitizer's report is still symbolized, while objects and
# executables take a third of the disk and link in a fraction of the time (for machines where both are short).
set(TARVISK_DEBUG_INFO "full" CACHE STRING "Debug information of sanitized builds: full or lines")
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND TARVISK_SANITIZE)
  if(TARVISK_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-O1 -g1)
  else()
    add_compile_options(-O1 -g)
  endif()
endif()
# The GL driver's shader disk cache of test runs is kept in the build folder: nothing lands in the user's home
# folder, and each test process after the first finds its programs compiled (about a fifth of a short drawing
# test's time). A process that LeakSanitizer checks at its exit keeps it off: the driver's cache thread, still
# ending then, crashes the checker. (One setting each: a property that gtest_discover_tests hands on keeps one
# value.)
set(TARVISK_GL_CACHE_ON "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/gl_shader_cache")
set(TARVISK_GL_CACHE_LEAK_CHECKED ${TARVISK_GL_CACHE_ON})
if(TARVISK_SANITIZE STREQUAL "address")
  set(TARVISK_GL_CACHE_LEAK_CHECKED "MESA_SHADER_CACHE_DISABLE=true")
endif()
# The optimised build carries line tables (GCC's -g1: functions and lines, no variables), so that a crash trace of
# the game, installed or packaged, names its files and lines; the code is the same as without them.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT TARVISK_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
  # Compressed in the linked files (libdw reads them so): the program's line tables take a fifth of the room.
  add_link_options(-Wl,--compress-debug-sections=zlib)
endif()
# Every fuzz target links the whole game statically; line tables are enough to symbolize a crash's stack and keep
# the hundred-odd executables to a fraction of the disk that full debug information takes.
if(TARVISK_FUZZ)
  add_compile_options(-gline-tables-only)
endif()

function(_tarvisk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TARVISK_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Each library is seen through an include root of its own, made in the build tree, under which its headers are
# written with the library's name first ("Kernel/LogManager.h", "Graphics/gfx/Light.h", "Asset/tests/X.h"): the
# name's folder holds a link to each entry of the library's src/ folder and each other entry of its own folder (the
# tests, tools and demo folders, headers kept at its root), so one spelling reaches a header wherever the library
# keeps it. A library sees its own root and those of the libraries it links, and no other, so an include of a layer
# it does not link fails to compile.

# The name a library's headers are written with: its own, but the game's library is "Tarvisk".
function(_tarvisk_include_name name out)
  if(name STREQUAL "TarviskLib")
    set(${out} Tarvisk PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# _tarvisk_header_farm(<root> <library> <base> <paths...>): <root>/<spelling>/ holds one link a path, named by the
# path relative to <base> less a leading src/; scripts/check_includes.py reads each library's spelling and base.
function(_tarvisk_header_farm root library base)
  _tarvisk_include_name(${library} spelling)
  set(_dir ${root}/${spelling})
  # A build folder from before may hold a link in the farm's place; what is made inside must not land in the
  # sources it points at.
  if(IS_SYMLINK ${_dir})
    file(REMOVE ${_dir})
  endif()
  file(MAKE_DIRECTORY ${_dir})
  foreach(_path IN LISTS ARGN)
    file(RELATIVE_PATH _rel ${base} ${_path})
    string(REGEX REPLACE "^src/" "" _rel ${_rel})
    get_filename_component(_parent ${_dir}/${_rel} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${_path} ${_dir}/${_rel} SYMBOLIC)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TARVISK_INCLUDE_HOMES "${library}=${spelling}=${base}")
endfunction()

# The entries of a library folder that its farm offers: those of its src/ folder, then its own other folders and
# headers, less the folders that hold a library of their own and the EXCLUDE names.
function(_tarvisk_header_entries folder out)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB _inner LIST_DIRECTORIES true CONFIGURE_DEPENDS ${folder}/src/*)
  file(GLOB _outer LIST_DIRECTORIES true CONFIGURE_DEPENDS ${folder}/*)
  set(_entries "")
  foreach(_path IN LISTS _inner _outer)
    get_filename_component(_entry ${_path} NAME)
    if(_entry IN_LIST ARG_EXCLUDE OR _path STREQUAL "${folder}/src")
      continue()
    endif()
    if(IS_DIRECTORY ${_path})
      file(GLOB_RECURSE _nested ${_path}/CMakeLists.txt)
      if(_nested)
        continue()
      endif()
    elseif(NOT _entry MATCHES "\\.(h|hpp|inl)$")
      continue()
    endif()
    list(APPEND _entries ${_path})
  endforeach()
  set(${out} ${_entries} PARENT_SCOPE)
endfunction()

# _tarvisk_include_root(<name> <out> [EXCLUDE entries...]): the include root of the library in the current folder.
function(_tarvisk_include_root name out)
  file(RELATIVE_PATH _rel ${TARVISK_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  if(_rel MATCHES "^Platform/")
    # Platform stand-ins are seen through their include/ folders instead.
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(_root ${CMAKE_BINARY_DIR}/include/${name})
  _tarvisk_header_entries(${CMAKE_CURRENT_SOURCE_DIR} _entries ${ARGN})
  _tarvisk_header_farm(${_root} ${name} ${CMAKE_CURRENT_SOURCE_DIR} ${_entries})
  # The layering check reads which folder each library is.
  set_property(GLOBAL APPEND PROPERTY TARVISK_LIBRARY_FOLDERS "${name}=${CMAKE_CURRENT_SOURCE_DIR}")
  set(${out} ${_root} PARENT_SCOPE)
endfunction()

# tarvisk_library(<name> [DEPS libs...] [INCLUDES dirs...] [SOURCES extra...] [EXCLUDE files...])
# The library of the current folder, which is its own: sources are the folder's own *.cpp (not its subfolders) and
# its src/*.cpp, with the SOURCES (found by globs of its subfolders) and less the EXCLUDE files. They compile in
# batches of TARVISK_LIBRARY_BATCH (_tarvisk_batches), made at the end of the folder's CMakeLists.txt, but those
# named by tarvisk_compile_alone and those given compile definitions, options or include folders of their own.
set(TARVISK_LIBRARY_BATCH 8 CACHE STRING "Library sources compiled together in one batch (1: each alone)")
function(tarvisk_library name)
  cmake_parse_arguments(ARG "INTERFACE_ONLY" "" "DEPS;INCLUDES;SOURCES;EXCLUDE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  list(APPEND _srcs ${ARG_SOURCES})
  _tarvisk_include_root(${name} _root)
  if(NOT _root)
    set_property(GLOBAL APPEND PROPERTY TARVISK_LIBRARY_FOLDERS "${name}=${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${ARG_EXCLUDE})
  endif()
  set(_exclude "")
  if(TARVISK_TSAN_ONLY OR TARVISK_FUZZ)
    set(_exclude EXCLUDE_FROM_ALL)
  endif()
  if(NOT _srcs)
    # A folder whose code is all headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_root} ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  list(REMOVE_DUPLICATES _srcs)
  add_library(${name} STATIC ${_exclude} ${_srcs})
  target_include_directories(${name} PUBLIC ${_root} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  _tarvisk_warnings(${name})
  if(TARVISK_LIBRARY_BATCH GREATER 1)
    # A deferred call reads its arguments' variables when it runs: the name is written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _tarvisk_library_batches [[${name}]])")
  endif()
endfunction()

# tarvisk_compile_alone(<library> <files...>): these sources of the library (paths relative to the folder) each
# compile on their own: they name a file-scope thing (a constant or function of an unnamed namespace, a macro) as
# another source of the library does, so the two cannot share a batch.
function(tarvisk_compile_alone name)
  foreach(_file IN LISTS ARGN)
    get_filename_component(_file ${_file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(TARGET ${name} APPEND PROPERTY TARVISK_ALONE_SOURCES ${_file})
  endforeach()
endfunction()

# The batches of a library, at the end of its folder: its sources then are all known (those the folder adds with
# target_sources too), and so are their own properties.
function(_tarvisk_library_batches name)
  get_target_property(_listed ${name} SOURCES)
  set(_srcs "")
  foreach(_src IN LISTS _listed)
    if(_src MATCHES "\\$<" OR NOT _src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(_src ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND _srcs ${_src})
  endforeach()
  get_target_property(_alone ${name} TARVISK_ALONE_SOURCES)
  foreach(_file IN LISTS _alone)
    if(_file AND NOT _file IN_LIST _srcs)
      message(FATAL_ERROR "tarvisk_compile_alone(${name}): ${_file} is not one of its sources")
    endif()
  endforeach()
  set(_batched "")
  foreach(_src IN LISTS _srcs)
    if(_alone AND _src IN_LIST _alone)
      continue()
    endif()
    set(_own "")
    foreach(_property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
      get_source_file_property(_value ${_src} ${_property})
      if(_value)
        set(_own 1)
      endif()
    endforeach()
    if(NOT _own)
      list(APPEND _batched ${_src})
    endif()
  endforeach()
  list(LENGTH _batched _count)
  if(_count LESS 2)
    return()
  endif()
  _tarvisk_batches(${name} _batches ${TARVISK_LIBRARY_BATCH} "library sources" ${_batched})
  target_sources(${name} PRIVATE ${_batches})
  # A type of a source's unnamed namespace is one of the batch's own: GCC's warning about such types in an
  # included file does not apply.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# tarvisk_library_folders(): writes <build>/include/libraries.txt, one
# "name=folder" line a library, <build>/include/homes.txt, one
# "name=spelling=folder" line a library's include root, and <build>/include/links.txt, one line a target
# of the project, for the layering check.
function(tarvisk_library_folders)
  get_property(_folders GLOBAL PROPERTY TARVISK_LIBRARY_FOLDERS)
  list(JOIN _folders "\n" _text)
  file(WRITE ${CMAKE_BINARY_DIR}/include/libraries.txt "${_text}\n")
  get_property(_homes GLOBAL PROPERTY TARVISK_INCLUDE_HOMES)
  list(JOIN _homes "\n" _text)
  file(WRITE ${CMAKE_BINARY_DIR}/include/homes.txt "${_text}\n")
  set(_lines "")
  _tarvisk_target_links(${CMAKE_SOURCE_DIR} _lines)
  list(JOIN _lines "\n" _text)
  file(WRITE ${CMAKE_BINARY_DIR}/include/links.txt "${_text}\n")
endfunction()

# The project's targets of one source folder and its subfolders, each as
# "name<TAB>type<TAB>links<TAB>usage": links are what the target itself links,
# usage what it passes on to its users with their include roots (both only
# targets of the project, comma-separated).
function(_tarvisk_target_links dir out)
  set(_lines ${${out}})
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|INTERFACE_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    set(_own "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_own ${_t} LINK_LIBRARIES)
    endif()
    get_target_property(_usage ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_list IN ITEMS _own _usage)
      set(_names "")
      foreach(_dep IN LISTS ${_list})
        # A static library's private links reach its users as link-only entries; they bring no include roots.
        if(_list STREQUAL "_usage" AND _dep MATCHES "^\\$<LINK_ONLY:")
          continue()
        endif()
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _dep "${_dep}")
        if(TARGET ${_dep})
          get_target_property(_imported ${_dep} IMPORTED)
          if(NOT _imported)
            list(APPEND _names ${_dep})
          endif()
        endif()
      endforeach()
      list(REMOVE_DUPLICATES _names)
      list(JOIN _names "," ${_list}_joined)
    endforeach()
    list(APPEND _lines "${_t}\t${_type}\t${_own_joined}\t${_usage_joined}")
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _tarvisk_target_links(${_sub} _lines)
  endforeach()
  set(${out} ${_lines} PARENT_SCOPE)
endfunction()

# Most of a source's compile time is spent on what every source of its target reads again (the standard library,
# the engine's headers, GoogleTest) and on the inline functions each then compiles for itself: compiled in batches
# of a few sources, one compile a batch does that once. A batch is a generated source that includes its sources by
# their paths relative to it, so it reads the same in every checkout (the compiler cache reuses it there), and each
# source's includes are still recorded for the layer check (the batch's object names them all). The sources stay in
# the target, compiled only through their batch. A source joins the batches by the folder's glob like any other; the
# batches follow the sorted list, so one source added moves those after it into other batches.
# _tarvisk_batches(<target> <out-var> <size> <what> <sources...>)
function(_tarvisk_batches target out size what)
  set(_srcs ${ARGN})
  list(SORT _srcs)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(_batches "")
  set(_text "")
  set(_count 0)
  list(LENGTH _srcs _left)
  foreach(_src IN LISTS _srcs)
    get_filename_component(_src ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _rel ${_dir} ${_src})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    math(EXPR _left "${_left} - 1")
    if(_count EQUAL size OR _left EQUAL 0)
      list(LENGTH _batches _index)
      set(_batch ${_dir}/batch${_index}.cpp)
      file(CONFIGURE OUTPUT ${_batch} CONTENT "// Made by the build: ${what} compiled together.\n${_text}")
      list(APPEND _batches ${_batch})
      set(_text "")
      set(_count 0)
    endif()
  endforeach()
  # Batches left by a folder that held more sources would only mislead a reader of the build folder.
  file(GLOB _old ${_dir}/batch*.cpp)
  list(REMOVE_ITEM _old ${_batches})
  if(_old)
    file(REMOVE ${_old})
  endif()
  set_source_files_properties(${_srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${_batches} PARENT_SCOPE)
endfunction()

# tarvisk_tests(<library> [DEPS extra...] [TSAN | TSAN_SOURCES files...] [FOLDER <sub> NAME <name>] [SOURCES files...]
#               [EXCLUDE files...]):
# tests/*.cpp of the folder become one executable <library>Tests; with FOLDER, <sub>/*.cpp become <name>Tests. SOURCES
# names the files instead, and the EXCLUDE files are left out (a test that runs as an executable of its own). SHARED_RUN_SUITES names the suites whose tests read one cached program run.
# LABELS are given to every test of the executable (ctest -L).
# TSAN builds the executable in the ThreadSanitizer build too; TSAN_SOURCES builds it there of these sources only
# (file names in the folder): those whose tests run a thread beside another, the engine's or their own (one started
# and joined at once, for a small stack or to call from another thread, runs beside none). Every source stays in the
# other builds. A source whose tests come to run threads side by side joins the list, or ThreadSanitizer never sees
# them.
# BATCHED: the sources compile in batches of TARVISK_TEST_BATCH (_tarvisk_batches) but the ALONE ones (file names in
# the folder), which each compile on their own (they name things of their own as another source of the folder does).
set(TARVISK_TEST_BATCH 8 CACHE STRING "Test sources compiled together in one batch (1: each alone)")
function(tarvisk_tests lib)
  cmake_parse_arguments(ARG "TSAN;BATCHED" "FOLDER;NAME" "DEPS;SOURCES;EXCLUDE;SHARED_RUN_SUITES;ALONE;TSAN_SOURCES;LABELS"
    ${ARGN})
  if(NOT TARVISK_TESTS OR TARVISK_FUZZ)
    return()
  endif()
  if(TARVISK_TSAN_ONLY AND NOT ARG_TSAN AND NOT ARG_TSAN_SOURCES)
    return()
  endif()
  set(_folder tests)
  set(_name ${lib})
  if(ARG_FOLDER)
    set(_folder ${ARG_FOLDER})
    set(_name ${ARG_NAME})
  endif()
  set(_exe ${_name}Tests)
  if(ARG_SOURCES)
    set(_srcs ${ARG_SOURCES})
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/*.cpp)
  endif()
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM _srcs ${ARG_EXCLUDE})
  endif()
  if(ARG_TSAN_SOURCES)
    set(_threaded "")
    foreach(_file IN LISTS ARG_TSAN_SOURCES)
      set(_path ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/${_file})
      if(NOT _path IN_LIST _srcs)
        message(FATAL_ERROR "tarvisk_tests(${lib}): TSAN_SOURCES names ${_file}, which is not one of its test sources")
      endif()
      list(APPEND _threaded ${_path})
    endforeach()
    if(TARVISK_TSAN_ONLY)
      set(_srcs ${_threaded})
    endif()
  endif()
  if(NOT _srcs)
    return()
  endif()
  if(ARG_BATCHED AND TARVISK_TEST_BATCH GREATER 1)
    # Only the test folder's own sources: a batched source is marked as a header for the whole folder, and one named
    # from elsewhere (a library source a program compiles too) would no longer compile in the other targets.
    set(_batched "")
    foreach(_src IN LISTS _srcs)
      get_filename_component(_src_dir ${_src} DIRECTORY)
      if(_src_dir STREQUAL "${CMAKE_CURRENT_SOURCE_DIR}/${_folder}")
        list(APPEND _batched ${_src})
      endif()
    endforeach()
    foreach(_alone IN LISTS ARG_ALONE)
      list(REMOVE_ITEM _batched ${CMAKE_CURRENT_SOURCE_DIR}/${_folder}/${_alone})
    endforeach()
    set(_batches "")
    if(_batched)
      _tarvisk_batches(${_exe} _batches ${TARVISK_TEST_BATCH} "test sources" ${_batched})
    endif()
    add_executable(${_exe} ${_srcs} ${_batches})
    # A type of a source's unnamed namespace is one of the batch's own: GCC's warning about such types in an
    # included file does not apply.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${_exe} PRIVATE -Wno-subobject-linkage)
    endif()
  else()
    add_executable(${_exe} ${_srcs})
  endif()
  target_link_libraries(${_exe} PRIVATE ${lib} ${ARG_DEPS} TestSupport GTest::gmock GTest::gtest_main)
  target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${_folder})
  _tarvisk_warnings(${_exe})
  # At -O3 GCC 12 inlines the standard strings and vectors into the tests' long bodies and reports overlaps,
  # bounds, sizes and unset members on paths its own headers never take: in the optimised build those stay
  # warnings in the tests (the libraries, and the tests in the sanitized build, keep them as errors).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${_exe} PRIVATE -Wno-error=restrict -Wno-error=array-bounds -Wno-error=stringop-overflow
                                           -Wno-error=maybe-uninitialized)
  endif()
  # Under the sanitizers the test sources, most of those builds' compile time, are built at -Og: it compiles in
  # little more than half the time of -O1 and keeps the simple optimisations, while the libraries stay at -O1.
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND TARVISK_SANITIZE)
    target_compile_options(${_exe} PRIVATE -Og)
  endif()
  # ctest starts a test executable once a test, thousands of times: linked at a fixed address, the loader has no
  # pointers to relocate, and the largest starts in half the time (0.23 -> 0.12 s, 447 -> 279 MB touched at start).
  if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND TARVISK_SANITIZE STREQUAL "address")
    target_link_options(${_exe} PRIVATE -no-pie)
  endif()
  # Tests run in a folder of their own so nothing lands in the source tree.
  set(_wd ${CMAKE_BINARY_DIR}/testrun/${_name})
  file(MAKE_DIRECTORY ${_wd})
  # The leak check at each test's exit is off where another run checks every test for leaks (each executable's tests
  # in shards, as scripts/test.sh does): it costs about half of a short test's time. Then the driver's shader cache
  # is on.
  if(TARVISK_LEAKS_PER_TEST)
    set(_env ENVIRONMENT "${TARVISK_GL_CACHE_LEAK_CHECKED}")
  else()
    set(_env ENVIRONMENT "${TARVISK_GL_CACHE_ON}" ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=string_append::detect_leaks=0")
  endif()
  if(ARG_LABELS)
    list(APPEND _env LABELS "${ARG_LABELS}")
  endif()
  # A suite of SHARED_RUN_SUITES reads the files of one slow program run kept in a cache (CachedProgramRun.h): its
  # tests hold a lock of the suite's own, so ctest runs them one after another and the ones waiting for the run
  # never occupy a job; a high cost starts the suite early, since its first test carries the whole run. That
  # first test may take as long as the game's own runs do on a loaded machine, so the suite gets their time limit.
  set(_others "")
  foreach(_suite IN LISTS ARG_SHARED_RUN_SUITES)
    gtest_discover_tests(${_exe} WORKING_DIRECTORY ${_wd} DISCOVERY_MODE PRE_TEST TEST_FILTER "${_suite}.*"
      PROPERTIES ${_env} RESOURCE_LOCK "${_exe}.${_suite}" COST 1000 TIMEOUT 1800)
    string(APPEND _others ":${_suite}.*")
  endforeach()
  if(_others)
    string(SUBSTRING "${_others}" 1 -1 _others)
    gtest_discover_tests(${_exe} WORKING_DIRECTORY ${_wd} DISCOVERY_MODE PRE_TEST TEST_FILTER "-${_others}"
      PROPERTIES ${_env})
  else()
    gtest_discover_tests(${_exe} WORKING_DIRECTORY ${_wd} DISCOVERY_MODE PRE_TEST PROPERTIES ${_env})
  endif()
  # Tests find their fixtures beside their sources wherever they are run from, and the media up from there: the
  # folder as the data root shows it, where the media folder holds the generated media too.
  file(RELATIVE_PATH _rel ${_tarvisk_abs_root} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TARVISK_DATA_ROOT_FOLDERS ${_rel}/${_folder})
  target_compile_definitions(${_exe} PRIVATE TARVISK_TEST_SOURCE_DIR="${TARVISK_DATA_ROOT}/${_rel}")
endfunction()

# tarvisk_optimised_tests(<executables...>): test executables whose tests judge pictures or timing, built in the
# optimised build only: the release build's demonstrations (the target golden_demos) build them too.
function(tarvisk_optimised_tests)
  if(NOT TARVISK_TESTS OR TARVISK_FUZZ OR TARVISK_TSAN_ONLY)
    return()
  endif()
  if(NOT TARGET golden_demos)
    add_custom_target(golden_demos)
  endif()
  add_dependencies(golden_demos ${ARGN})
endfunction()

# Entity types register with the entity factory from static initialisers in
# object files that nothing else refers to, and a linker takes from a static
# library only the objects something refers to. A program (or test) that
# links libraries holding such registrars is given every object of each of
# them. (Linking them as whole archives does not serve: a static library is
# listed more than once in a link line when several libraries need it, and
# each whole listing would define its objects again.) The library stays
# linked for its usage requirements; its objects are then already present
# and none is taken from the archive a second time.
# tarvisk_link_entity_registrars(<target> <libraries...>)
function(tarvisk_link_entity_registrars target)
  foreach(_lib IN LISTS ARGN)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${_lib}>)
    target_link_libraries(${target} PRIVATE ${_lib})
  endforeach()
endfunction()

# tarvisk_benchmarks(<library> [DEPS extra...]): benchmarks/*.cpp become <library>_bench.
function(tarvisk_benchmarks lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT TARVISK_BENCHMARKS)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${lib}_bench ${_srcs})
  target_link_libraries(${lib}_bench PRIVATE ${lib} ${ARG_DEPS} BenchSupport benchmark::benchmark
                                             benchmark::benchmark_main)
  set_target_properties(${lib}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  _tarvisk_warnings(${lib}_bench)
endfunction()

# tarvisk_fuzzers(<library> [DEPS extra...]): fuzz/<name>_fuzzer.cpp each become a libFuzzer target. A library's
# targets share one executable, fuzz/<library>_fuzz, and each target is a link to it named <name>_fuzzer whose name
# picks the target (testing/FuzzSupport/FuzzTargetByName.h): one link of the engine per library instead of one per
# target. Each source's entry points are renamed so that several fit in one program; the sources stay as libFuzzer
# writes them.
function(tarvisk_fuzzers lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT TARVISK_FUZZ)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  if(NOT _srcs)
    return()
  endif()
  set(_dir ${CMAKE_BINARY_DIR}/fuzz)
  set(_exe ${lib}_fuzz)
  set(_decls "")
  set(_rows "")
  foreach(_src IN LISTS _srcs)
    get_filename_component(_name ${_src} NAME_WE)
    set(_id tarvisk_fuzz_${_name})
    set_source_files_properties(${_src} PROPERTIES COMPILE_DEFINITIONS
                                "LLVMFuzzerInitialize=${_id}_init;LLVMFuzzerTestOneInput=${_id}_one")
    string(APPEND _decls "extern \"C\" int ${_id}_init(int*, char***) __attribute__((weak));\n"
           "extern \"C\" int ${_id}_one(const uint8_t*, size_t);\n")
    string(APPEND _rows "    {\"${_name}\", ${_id}_init, ${_id}_one},\n")
    add_custom_command(OUTPUT ${_dir}/${_name} COMMAND ${CMAKE_COMMAND} -E create_symlink ${_exe} ${_name}
                       WORKING_DIRECTORY ${_dir} DEPENDS ${_exe} VERBATIM)
    add_custom_target(${_name} ALL DEPENDS ${_dir}/${_name})
  endforeach()
  # A target without a set-up of its own leaves its weak set-up null.
  set(_table ${CMAKE_CURRENT_BINARY_DIR}/${_exe}_targets.cpp)
  file(CONFIGURE OUTPUT ${_table} CONTENT "// Written by the build: the fuzz targets of ${lib}.
#include \"FuzzSupport/FuzzTargetByName.h\"

${_decls}
namespace fuzz_support {

const FuzzTarget kFuzzTargets[] = {
${_rows}};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);

}  // namespace fuzz_support
" @ONLY)
  add_executable(${_exe} ${_srcs} ${_table} ${CMAKE_SOURCE_DIR}/testing/FuzzSupport/FuzzTargetByName.cpp)
  target_link_libraries(${_exe} PRIVATE ${lib} FuzzSupport ${ARG_DEPS})
  target_link_options(${_exe} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${_exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${_dir})
endfunction()

# ---------------------------------------------------------------------------------------------------------------
# Programs beside the libraries: demonstrations, tools and media generators, and the tests that run them.
# ---------------------------------------------------------------------------------------------------------------

# tarvisk_demo(<name> SOURCES files... [DEPS libs...] [INCLUDES dirs...] [DEFINITIONS defs...] [SOURCE_DIR]
#              [TESTS_ONLY] [NEEDS targets...] [FOR_TESTS <tests> <PROGRAM_MACRO> [defs...]]
#              [TEST <test>] [ARGS args...] [GOLDEN file] [ARGS_AFTER args...] [EXPECTED file] [COMMAND cmd...]
#              [NO_SHADER_CACHE] [PROPERTIES props...])
# A program of the folder, left out of thread-sanitizer and fuzz builds (with TESTS_ONLY, out of builds without
# tests too). SOURCE_DIR hands it the data root (the repository's layout with the generated media merged) as
# TARVISK_SOURCE_DIR. NEEDS targets (generated media) are
# built before it where they exist. FOR_TESTS hands its path to the test executable <tests> as PROGRAM_MACRO, with
# the further definitions, and builds it before them.
# With ARGS, GOLDEN, EXPECTED or COMMAND it is a test as well, named TEST or else <name>: the program run with
# ARGS, then "--golden GOLDEN" and ARGS_AFTER; with EXPECTED, its output compared with that file; with COMMAND,
# that command. Relative GOLDEN and EXPECTED files are in the folder. NO_SHADER_CACHE keeps the GL driver's shader
# disk cache out of the user's home folder: in the build folder, or off where the leak checker runs at the program's
# exit; PROPERTIES are further test properties. A GOLDEN or EXPECTED test is labelled "golden" and its program built
# by the target golden_demos.
function(tarvisk_demo name)
  cmake_parse_arguments(ARG "SOURCE_DIR;TESTS_ONLY;NO_SHADER_CACHE" "TEST;GOLDEN;EXPECTED"
    "SOURCES;DEPS;INCLUDES;DEFINITIONS;NEEDS;FOR_TESTS;ARGS;ARGS_AFTER;COMMAND;PROPERTIES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvisk_demo(${name}): no keyword before ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(TARVISK_TSAN_ONLY OR TARVISK_FUZZ OR (ARG_TESTS_ONLY AND NOT TARVISK_TESTS))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_SOURCE_DIR)
    list(APPEND ARG_DEFINITIONS TARVISK_SOURCE_DIR="${TARVISK_DATA_ROOT}")
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  _tarvisk_warnings(${name})
  foreach(_needed IN LISTS ARG_NEEDS)
    if(TARGET ${_needed})
      add_dependencies(${name} ${_needed})
    endif()
  endforeach()
  if(ARG_FOR_TESTS)
    list(POP_FRONT ARG_FOR_TESTS _tests _program)
    if(TARGET ${_tests})
      target_compile_definitions(${_tests} PRIVATE ${_program}="$<TARGET_FILE:${name}>" ${ARG_FOR_TESTS})
      add_dependencies(${_tests} ${name})
    endif()
  endif()

  if(NOT TARVISK_TESTS OR NOT (ARG_ARGS OR ARG_GOLDEN OR ARG_EXPECTED OR ARG_COMMAND))
    return()
  endif()
  set(_test ${name})
  if(ARG_TEST)
    set(_test ${ARG_TEST})
  endif()
  foreach(_file GOLDEN EXPECTED)
    if(ARG_${_file} AND NOT IS_ABSOLUTE "${ARG_${_file}}")
      set(ARG_${_file} "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_${_file}}")
    endif()
  endforeach()
  if(ARG_COMMAND)
    add_test(NAME ${_test} COMMAND ${ARG_COMMAND})
  elseif(ARG_EXPECTED)
    add_test(NAME ${_test} COMMAND sh -c "\"$<TARGET_FILE:${name}>\" | diff -u \"${ARG_EXPECTED}\" -")
  elseif(ARG_GOLDEN)
    add_test(NAME ${_test} COMMAND ${name} ${ARG_ARGS} --golden ${ARG_GOLDEN} ${ARG_ARGS_AFTER})
  else()
    add_test(NAME ${_test} COMMAND ${name} ${ARG_ARGS})
  endif()
  if(ARG_NO_SHADER_CACHE)
    list(PREPEND ARG_PROPERTIES ENVIRONMENT "${TARVISK_GL_CACHE_LEAK_CHECKED}")
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${_test} PROPERTIES ${ARG_PROPERTIES})
  endif()
  # A check against a golden or expected file carries the label "golden", and its program joins the target
  # golden_demos, so that another build (the release one) can build and run just these.
  if(ARG_GOLDEN OR ARG_EXPECTED)
    set_property(TEST ${_test} APPEND PROPERTY LABELS golden)
    if(NOT TARGET golden_demos)
      add_custom_target(golden_demos)
    endif()
    add_dependencies(golden_demos ${name})
  endif()
endfunction()

# ---------------------------------------------------------------------------------------------------------------
# Checkout-independent objects.
# ---------------------------------------------------------------------------------------------------------------

# tarvisk_relocatable_paths(): a definition whose text names a place of this checkout or build
# (NAME="/abs/path", or a program's $<TARGET_FILE:...>) would make every object of its target differ from the
# same object built in another checkout, so the compiler cache could never reuse it there. Each such definition
# becomes NAME=tarvisk_path_NAME, a constant declared by a header every source of the target is given and defined in
# one generated source of the target: only that source differs between checkouts. NAME stays usable as a C string
# and with #ifdef, but not glued to an adjacent string literal. Called once, after every folder is added.
function(_tarvisk_targets_of dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _tarvisk_targets_of(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(tarvisk_relocatable_paths)
  _tarvisk_targets_of(${CMAKE_SOURCE_DIR} _targets)
  get_filename_component(_root "${CMAKE_SOURCE_DIR}" ABSOLUTE)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "EXECUTABLE|LIBRARY" OR _type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    get_target_property(_defs ${_target} COMPILE_DEFINITIONS)
    if(NOT _defs)
      continue()
    endif()
    set(_kept "")
    set(_header "// Made by the build: the places this target's sources name, defined in a source of their own.\n")
    set(_source "")
    foreach(_def IN LISTS _defs)
      set(_name "")
      if(_def MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(\".*\")$")
        set(_name ${CMAKE_MATCH_1})
        set(_value ${CMAKE_MATCH_2})
        string(FIND "${_value}" "\"${_root}" _in_root)
        string(FIND "${_value}" "\"${CMAKE_BINARY_DIR}" _in_build)
        string(FIND "${_value}" "$<TARGET_FILE:" _program)
        if(NOT _in_root EQUAL 0 AND NOT _in_build EQUAL 0 AND _program EQUAL -1)
          set(_name "")
        endif()
      endif()
      if(_name)
        string(APPEND _header "extern const char tarvisk_path_${_name}[];\n")
        string(APPEND _source "extern const char tarvisk_path_${_name}[] = ${_value};\n")
        list(APPEND _kept "${_name}=tarvisk_path_${_name}")
      else()
        list(APPEND _kept "${_def}")
      endif()
    endforeach()
    if(NOT _source)
      continue()
    endif()
    set(_folder ${CMAKE_BINARY_DIR}/paths)
    file(CONFIGURE OUTPUT ${_folder}/${_target}.h CONTENT "${_header}")
    file(GENERATE OUTPUT ${_folder}/${_target}.cpp CONTENT "#include \"${_target}.h\"\n${_source}")
    set_target_properties(${_target} PROPERTIES COMPILE_DEFINITIONS "${_kept}")
    target_sources(${_target} PRIVATE ${_folder}/${_target}.cpp)
    target_compile_options(${_target} PRIVATE "SHELL:-include ${_folder}/${_target}.h")
  endforeach()
endfunction()
