"""A web process that writes navigation questions without end and never
reads its answers (an extension loaded beside the program's own): the
program drops that channel instead of waiting on it, the page loads through
the program's own extension, and the window still closes when asked."""

import shutil
from pathlib import Path

from harness import check

EXTENSIONS = Path("web-process")


def run(bench):
    real = Path(bench.program("tavrino-kuv-site"))
    folder = bench.work / "flooded"
    shutil.copytree(real.parent / EXTENSIONS, folder / EXTENSIONS)
    shutil.copy2(real, folder / real.name)
    shutil.copy2(bench.program("flooding_web_process"), folder / EXTENSIONS / "flooding.so")
    bench.programs["flooded"] = str(folder / real.name)

    flooded = bench.start("flooded", "flooded")
    window = bench.find_window("KUV Dorvane")
    bench.site.wait_for("/")
    bench.close_window(window)
    status = flooded.wait(30)
    check(status == 0, f"status {status}; stderr: {flooded.stderr()[-2000:]}")
