"""scripts/test.sh in a sanitized build: a report a test's process writes
fails the run and is listed, also when the build folder is given relative
to where the script runs and the process works in another folder; a run
without reports passes and leaves no report folder behind.

The build is a stand-in: a CMake cache that says it is sanitized and a
CTest file of one test, run in a folder of its own, that writes a report
where ASAN_OPTIONS' log_path says, as a sanitized program does.

Usage: sanitized_run_e2e.py SOURCE_ROOT WORK_BASE"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_ROOT = None
WORK_BASE = None

# A sanitized program's report: PREFIX.PROGRAM.PID, PREFIX from the last
# log_path of ASAN_OPTIONS, relative paths against its working folder.
WRITE_REPORT = ('prefix=$(printf %s "$ASAN_OPTIONS" | tr : "\\n" | sed -n "s/^log_path=//p" | tail -n 1); '
                'echo "==1==ERROR: AddressSanitizer: stand-in report" > "$prefix.standin.$$"')


def ctest_file(folder, command):
    """A CTestTestfile.cmake of one test that runs command with sh in folder."""
    return ('add_test(standin "/bin/sh" "-c" "%s")\n'
            'set_tests_properties(standin PROPERTIES WORKING_DIRECTORY "%s")\n'
            % (command.replace("\\", "\\\\").replace('"', '\\"').replace("$", "\\$"), folder))


class SanitizedRun(unittest.TestCase):
    def setUp(self):
        os.makedirs(WORK_BASE, exist_ok=True)
        self.folder = tempfile.mkdtemp(prefix="sanitized-run-", dir=WORK_BASE)
        self.addCleanup(self.remove_folder)

    def remove_folder(self):
        real = os.path.realpath(self.folder)
        if os.path.dirname(real) != os.path.realpath(WORK_BASE) or not os.path.basename(real).startswith(
                "sanitized-run-"):
            raise RuntimeError("refusing to remove %r" % self.folder)
        shutil.rmtree(real)

    def run_script(self, command):
        """Runs scripts/test.sh from the test's folder with BUILD_DIR
        "build" and the stand-in test running command in "elsewhere"."""
        build = os.path.join(self.folder, "build")
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.makedirs(build)
        os.makedirs(elsewhere)
        with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
            f.write("PROJECT_SANITIZE:BOOL=ON\n")
        with open(os.path.join(build, "CTestTestfile.cmake"), "w") as f:
            f.write(ctest_file(elsewhere, command))
        environment = {name: value for name, value in os.environ.items()
                       if name not in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
        environment.update(BUILD_DIR="build", JOBS="1")
        result = subprocess.run(["bash", os.path.join(SOURCE_ROOT, "scripts", "test.sh")], cwd=self.folder,
                                env=environment, capture_output=True, text=True, timeout=120)
        return result, build, elsewhere

    def test_a_report_fails_the_run_and_is_listed(self):
        result, build, elsewhere = self.run_script(WRITE_REPORT)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("AddressSanitizer: stand-in report", result.stderr)
        self.assertIn("test: sanitizer reports in %s/sanitizer-reports/run-" % build, result.stderr)
        self.assertEqual(os.listdir(elsewhere), [], "a report written beside the process")

    def test_a_run_without_reports_passes_and_keeps_no_report_folder(self):
        result, build, _ = self.run_script("true")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(os.listdir(os.path.join(build, "sanitizer-reports")), [])

    def test_a_failing_test_fails_the_run_without_reports(self):
        result, _, _ = self.run_script("exit 3")
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("sanitizer reports in", result.stderr)


if __name__ == "__main__":
    SOURCE_ROOT, WORK_BASE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
