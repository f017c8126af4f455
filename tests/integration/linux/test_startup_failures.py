"""Start-up failures through the real process: the report on standard
error, then the abrupt stop (abort: SIGABRT), no window."""

import signal

from harness import check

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
