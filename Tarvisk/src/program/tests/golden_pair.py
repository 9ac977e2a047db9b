"""For the tests of the golden-file checks: the golden and the logged lines written to a scratch folder and a
check's `main(golden, logged)` run on them, its printing kept off the test's output."""
import contextlib
import io
import os
import tempfile


def run_on_files(main, golden, logged):
    """`main`'s answer for the two lists of lines, each written as a file of one line each."""
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, lines in (("golden", golden), ("logged", logged)):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write("".join(line + "\n" for line in lines))
            paths.append(path)
        with contextlib.redirect_stdout(io.StringIO()):
            return main(*paths)
