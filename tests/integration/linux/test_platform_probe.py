"""The desktop layer on its own (platform_probe): the window as the X server
sees it, page scripts, the navigation handler (main frame only, redirects
included), new-window requests, zoom, a file drag, and closing."""

import json

from harness import PAGE_COLOUR, SITE_ADDRESS, check, wait_until

TITLE = "Tavrino · KUV Dorvane"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"></head>
<body style="background:#2a6f97;color:white;font:32px sans-serif;height:100vh;margin:0">
<h1>probe</h1>
<script>
function report(name, value) {
  return fetch('/report/' + name, {method: 'POST', body: JSON.stringify(value)});
}
addEventListener('wheel', (e) => setTimeout(() => report('wheel', {
  ctrl: e.ctrlKey, ratio: devicePixelRatio, width: innerWidth,
  scale: visualViewport.scale}), 300));
addEventListener('keydown', (e) => {
  if (e.key !== 'n') return;
  location.href = '/refused';
  setTimeout(() => { location.href = '/redirect'; }, 500);
});
addEventListener('drop', () => report('page-saw-drop', true));
async function steps() {
  await report('script', window.__probe_script_ran === true);
  const frame = document.createElement('iframe');
  frame.src = '/frame';
  const loaded = new Promise((done) => frame.onload = done);
  document.body.appendChild(frame);
  await loaded;
  await report('opened', window.open('/popup', '_blank') === null);
  const link = document.createElement('a');
  link.href = '/blank-link';
  link.target = '_blank';
  document.body.appendChild(link);
  link.click();
  await report('start', {ratio: devicePixelRatio, width: innerWidth,
                         scale: visualViewport.scale});
}
steps();
</script>
</body></html>
"""

LANDED = """<!doctype html><meta charset="utf-8"><body>landed
<script>fetch('/report/landed', {method: 'POST', body: location.pathname});</script>"""


def lines(run):
    return run.stdout().splitlines()


def run(bench):
    bench.site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    bench.site.pages["/landed"] = ("text/html; charset=utf-8", LANDED)
    bench.site.redirects["/redirect"] = "/landed"
    data_folder = bench.work / "probe-profile"
    probe = bench.start("probe", "platform_probe", [SITE_ADDRESS + "/", str(data_folder)])

    window = bench.find_window("KUV Dorvane")
    check(bench.window_title(window) == TITLE, f"title {bench.window_title(window)!r}")
    check(bench.client_size(window) == (1280, 860), f"client size {bench.client_size(window)}")
    check(bench.minimum_size(window) == (420, 600), f"hints {bench.normal_hints(window)}")
    bench.wait_active(window)

    bench.site.wait_for("/report/start")
    check(bench.site.bodies("/report/script") == ["true"], "the page script did not run")
    check(bench.site.bodies("/report/opened") == ["true"], "window.open gave a window")
    wait_until("both new-window requests",
               lambda: sum(l.startswith("new-window") for l in lines(probe)) == 2)
    check(f"new-window {SITE_ADDRESS}/popup" in lines(probe), lines(probe))
    check(f"new-window {SITE_ADDRESS}/blank-link" in lines(probe), lines(probe))
    check("/frame" in bench.site.paths(), "the frame was not loaded")
    check(not any(p in bench.site.paths() for p in ("/popup", "/blank-link")),
          "a new window loaded its page")
    bench.screenshot_showing("probe", window, PAGE_COLOUR)

    # Ctrl with the wheel over the page does not zoom it.
    start = json.loads(bench.site.bodies("/report/start")[0])
    bench.xdotool("mousemove", "--window", str(window), "400", "400")
    bench.xdotool("keydown", "ctrl", "click", "4", "click", "4", "keyup", "ctrl")
    bench.site.wait_for("/report/wheel")
    wheel = json.loads(bench.site.bodies("/report/wheel")[-1])
    check(wheel["ctrl"], f"the wheel came without Ctrl: {wheel}")
    check((wheel["ratio"], wheel["width"], wheel["scale"]) ==
          (start["ratio"], start["width"], start["scale"]), f"zoomed: {start} -> {wheel}")

    # A refused navigation leaves the page; a redirect passes the handler.
    bench.xdotool("key", "n")
    bench.site.wait_for("/report/landed")
    check(f"refused {SITE_ADDRESS}/refused" in lines(probe), lines(probe))
    check("/refused" not in bench.site.paths(), "a refused navigation reached the site")
    check(f"navigation {SITE_ADDRESS}/redirect" in lines(probe), lines(probe))
    # The server's redirect is asked about as well.
    check(f"navigation {SITE_ADDRESS}/landed" in lines(probe), lines(probe))
    check(data_folder.is_dir(), "no profile folder")

    bench.close_window(window)
    status = probe.wait()
    print(probe.stdout())
    check(status == 0, f"status {status}")
    events = lines(probe)
    check(events[-2:] == ["close-requested", "destroyed"], events[-2:])
