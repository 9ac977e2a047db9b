#!/usr/bin/env python3
"""The build-package check on small made-up trees: a set that covers its finds, and sets that do not."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_build_packages  # noqa: E402

SETUP = """build_packages=(
  cmake pkg-config  # the tools
  libbullet-dev
)
test_packages=(
  libgtest-dev libassimp-dev
)
"""


class CheckBuildPackagesTest(unittest.TestCase):
    def problems(self, cmake, setup=SETUP):
        with tempfile.TemporaryDirectory() as root:
            base = pathlib.Path(root)
            (base / "scripts").mkdir()
            (base / "scripts/setup.sh").write_text(setup)
            (base / "Lib").mkdir()
            (base / "Lib/CMakeLists.txt").write_text(cmake)
            # A build folder's files are not the project's.
            (base / "build").mkdir()
            (base / "build/CMakeLists.txt").write_text("find_package(Nothing REQUIRED)\n")
            return check_build_packages.check(base)

    def test_finds_covered_by_the_build_set_pass(self):
        self.assertEqual(self.problems("find_package(PkgConfig REQUIRED)\n"
                                       "pkg_check_modules(B REQUIRED IMPORTED_TARGET bullet)\n"), [])

    def test_a_find_of_the_build_needs_its_package_in_the_build_set(self):
        found = self.problems("add_library(L SHARED a.cpp)\nfind_package(assimp REQUIRED)\n")
        self.assertEqual(len(found), 1)
        self.assertIn("needs libassimp-dev", found[0])

    def test_finds_of_test_builds_belong_to_the_test_set(self):
        cmake = ("if(TARVISK_TESTS)\n  find_package(GTest REQUIRED)\n"
                 "  if(X)\n    find_package(assimp REQUIRED)\n  endif()\nendif()\n"
                 "function(tarvisk_tests lib)\n  find_package(GTest REQUIRED)\nendfunction()\n")
        self.assertEqual(self.problems(cmake), [])

    def test_a_not_test_condition_and_an_else_branch_count_for_the_build(self):
        for cmake in ("if(NOT TARVISK_FUZZ)\n  find_package(assimp REQUIRED)\nendif()\n",
                      "if(TARVISK_TESTS)\nelse()\n  find_package(assimp REQUIRED)\nendif()\n"):
            self.assertEqual(len(self.problems(cmake)), 1, cmake)

    def test_the_dependency_files_pkg_config_targets_count_by_their_module(self):
        cmake = ("function(_tarvisk_pkg_target name module)\n"
                 "  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${module})\nendfunction()\n"
                 "_tarvisk_pkg_target(Bullet::Bullet bullet)\n")
        self.assertEqual(self.problems(cmake), [])
        found = self.problems(cmake + "_tarvisk_pkg_target(TinyXML::TinyXML tinyxml)\n")
        self.assertEqual(len(found), 1)
        self.assertIn("needs libtinyxml-dev", found[0])

    def test_a_name_without_a_known_package_fails(self):
        found = self.problems("find_library(FOO_LIBRARY\n  foo REQUIRED)\n")
        self.assertEqual(len(found), 1)
        self.assertIn('no package known for library "foo"', found[0])


if __name__ == "__main__":
    unittest.main()
