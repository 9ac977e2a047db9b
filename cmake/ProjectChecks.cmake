# Checks of the project as a whole, registered with the tests.
if(NOT TARVISK_TESTS)
  return()
endif()
# scripts/setup.sh's build set holds every package the build's find calls need; the check itself, on small trees.
add_test(NAME BuildPackagesCoverTheBuild
         COMMAND python3 ${TARVISK_ROOT}/scripts/check_build_packages.py ${TARVISK_ROOT})
add_test(NAME CheckBuildPackagesTest COMMAND python3 ${TARVISK_ROOT}/scripts/check_build_packages_test.py)
# The memory soak's verdict on made-up series: clean races hold, a leak of 1 KiB a frame climbs.
add_test(NAME SoakVerdictTest COMMAND python3 ${TARVISK_ROOT}/scripts/soak_test.py)
# The committed generator outputs are what the generators write now (cmake/CompareCommittedMedia.cmake).
if(NOT TARVISK_TSAN_ONLY AND NOT TARVISK_FUZZ)
  add_test(NAME CommittedMediaMatchTheGenerated
           COMMAND ${CMAKE_COMMAND} -DCOMMITTED=${TARVISK_ROOT}/Tarvisk/media -DGENERATED=${TARVISK_REMADE_MEDIA}
                   -DNAMES=${CMAKE_BINARY_DIR}/remade_media_names.txt
                   -P ${TARVISK_ROOT}/cmake/CompareCommittedMedia.cmake)
endif()
