"""The real program (a build whose application address is the local site):
its main window as the X server sees it, the first page loaded and run,
new-window requests that open nothing, the profile folder, and a clean exit
with status 0 when the window is closed."""

from harness import PAGE_COLOUR, SITE_ADDRESS, check

TITLE = "Tavrino · KUV Dorvane"
PROFILE = "com.kuvbrenta.tavrino"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body style="background:#2a6f97;color:white;font:32px sans-serif;height:100vh;margin:0">
<h1>Tavrino test site</h1>
<script>
async function steps() {
  await fetch('/ran');
  const opened = window.open('/popup', '_blank');
  const link = document.createElement('a');
  link.href = 'other:thing';  // a scheme the opener's click script leaves alone
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  await fetch('/report/opened', {method: 'POST', body: String(opened === null)});
  setTimeout(() => fetch('/report/still-here', {method: 'POST', body: location.href}), 500);
}
steps();
</script>
</body></html>
"""


def run(bench):
    bench.site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    program = bench.start("main", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")

    check(bench.window_title(window) == TITLE, f"title {bench.window_title(window)!r}")
    check(bench.client_size(window) == (1280, 860), f"client size {bench.client_size(window)}")
    check(bench.minimum_size(window) == (420, 600), f"size hints: {bench.normal_hints(window)}")
    bench.wait_active(window)

    # The first page is requested at the address + "/" and its script runs.
    bench.site.wait_for("/ran")
    check(bench.site.paths()[0] == "/", f"first request {bench.site.paths()[0]}")
    bench.site.wait_for("/report/still-here")
    check(bench.site.bodies("/report/opened") == ["true"], "window.open gave a window")
    check(bench.site.bodies("/report/still-here") == [SITE_ADDRESS + "/"], "the page moved")
    check("/popup" not in bench.site.paths(), "a new window loaded its page")
    check(bench.named_windows() == [window], f"other windows: {bench.named_windows()}")

    shot = bench.screenshot_showing("main-window", window, PAGE_COLOUR)
    print(f"screenshot: {shot}")

    profile = program.data_home / PROFILE
    check(profile.is_dir(), f"no profile folder {profile}")

    bench.close_window(window)
    status = program.wait()
    check(status == 0, f"exit status {status}; stderr: {program.stderr()[-2000:]}")
    check(profile.is_dir(), "the profile folder is gone")
