"""Start-up failures through the real process: the report on standard
error, then the abrupt stop (abort: SIGABRT), no window. Among them a
web-process extension that is missing beside the program (one in the
current folder does not count) or that cannot be loaded. An extension that
loads but never opens its channel lets no page load at all."""

import shutil
import signal
from pathlib import Path

from harness import check, wait_until

EXTENSION = Path("web-process") / "tavrino-web-process.so"

SETUP_FAILURE = "Failed to setup app: error encountered during setup hook: "


def expect_abort(run, what):
    status = run.wait()
    stderr = run.stderr()
    check(status == -signal.SIGABRT, f"{what}: status {status}, expected SIGABRT; {stderr[-2000:]}")
    return stderr


def run(bench):
    # An application address that does not parse. The context record carries
    # the parsed address, so the context thread's check stops the process
    # before the set-up step could parse it.
    bad = bench.start("bad-address", "tavrino-kuv-bad-address")
    stderr = expect_abort(bad, "unparseable address")
    check("thread 'context'" in stderr and "exa mple.com" in stderr,
          f"no report of the context thread's failure: {stderr!r}")
    check(not (bad.config_home / "com.kuvbrenta.tavrino" / ".window-state.json").exists(),
          "a window-state file was written")

    # A profile folder that cannot be made: the data folder lies under a
    # regular file.
    blocker = bench.work / "not-a-folder"
    blocker.write_text("x")
    blocked = bench.start("profile-blocked", "tavrino-kuv-site",
                          env_changes={"XDG_DATA_HOME": str(blocker / "data")})
    stderr = expect_abort(blocked, "profile folder")
    check(SETUP_FAILURE in stderr, f"no set-up failure report: {stderr!r}")
    check("Not a directory" in stderr, f"no I/O message in the report: {stderr!r}")
    check(bench.site.paths() == [], f"the site was asked for {bench.site.paths()}")

    # The program without its web-process extension beside it, started from
    # a folder that holds one: it is looked for beside the program only.
    real = Path(bench.program("tavrino-kuv-site"))
    alone = bench.work / "alone"
    alone.mkdir()
    shutil.copy2(real, alone / real.name)
    bench.programs["alone"] = str(alone / real.name)
    missing = bench.start("no-extension", "alone")
    stderr = expect_abort(missing, "missing extension")
    check(SETUP_FAILURE in stderr and str(alone / EXTENSION) in stderr and "missing" in stderr,
          f"no report naming the missing extension: {stderr!r}")
    (missing.home / "web-process").mkdir()
    shutil.copy2(real.parent / EXTENSION, missing.home / EXTENSION)
    from_here = bench.start("extension-in-current-folder", "alone", session=missing)
    stderr = expect_abort(from_here, "extension in the current folder")
    check(str(alone / EXTENSION) in stderr, f"the current folder's extension was used: {stderr!r}")

    # An extension file that is not a loadable library.
    broken = bench.work / "broken"
    (broken / "web-process").mkdir(parents=True)
    shutil.copy2(real, broken / real.name)
    (broken / EXTENSION).write_text("not a library")
    bench.programs["broken"] = str(broken / real.name)
    unloadable = bench.start("broken-extension", "broken")
    stderr = expect_abort(unloadable, "broken extension")
    check(str(broken / EXTENSION) in stderr and "cannot be loaded" in stderr,
          f"no report naming the broken extension: {stderr!r}")
    check(bench.site.paths() == [], f"the site was asked for {bench.site.paths()}")

    # An extension that loads but never opens its channel: no navigation
    # proceeds, so no request reaches the site, and the program says why.
    silent = bench.work / "silent"
    (silent / "web-process").mkdir(parents=True)
    shutil.copy2(real, silent / real.name)
    shutil.copy2(bench.program("silent_web_process"), silent / EXTENSION)
    bench.programs["silent"] = str(silent / real.name)
    quiet = bench.start("silent-extension", "silent")
    bench.find_window("KUV Dorvane")
    wait_until("the report of the silent extension",
               lambda: "did not start in the web process" in quiet.stderr(), timeout=30)
    check(bench.site.paths() == [], f"a page loaded: {bench.site.paths()}")
    check(quiet.process.poll() is None, "the program ended")
    quiet.stop()
