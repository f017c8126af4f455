"""The desktop layer on its own (platform_probe): the window as the X server
sees it, page scripts, the navigation handler (main frame only, redirects
included), new-window requests, zoom, file drags from another program, and
closing."""

import json
import time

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
addEventListener('dragenter', () => report('page-saw-drag', true));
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


def drag(bench, source, waypoints):
    """Presses the first button on the drag source at `source`, moves the
    pointer through `waypoints` (screen coordinates) and releases it at the
    last one, as a user drags with the mouse."""
    bench.xdotool("mousemove", "--sync", str(source[0]), str(source[1]))
    time.sleep(0.3)
    bench.xdotool("mousedown", "1")
    time.sleep(0.3)
    # Past the drag threshold first, on the source itself.
    for x, y in [(source[0] + 12, source[1] + 12), (source[0] + 24, source[1] + 24), *waypoints]:
        bench.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.2)
    bench.xdotool("mouseup", "1")


def drop_events(probe):
    return [l for l in lines(probe) if l.startswith("drop-")]


def check_file_drags(bench, probe, window):
    """Two drags of a real file from another program: one that crosses the
    window and leaves it, one that is dropped on it. The shell gets enter,
    over and leave, then enter, over and drop, with the file's path on enter
    and drop; the page sees neither drag."""
    dragged = bench.work / "dossier d\u00e9pos" / "fichier gliss\u00e9.txt"
    dragged.parent.mkdir()
    dragged.write_text("dragged\n")
    source_run = bench.start("drag-source", "drag_source", [str(dragged)])
    wait_until("the drag source", lambda: "ready" in source_run.stdout().splitlines())
    source_window = bench.find_window("Tavrino drag source")
    bench.xdotool("windowmove", "--sync", str(source_window), "1650", "950")
    left, top = bench.window_origin(source_window)
    source = (left + 60, top + 60)
    width, height = bench.client_size(window)
    x0, y0 = bench.window_origin(window)
    inside = [(x0 + width // 2, y0 + height // 2), (x0 + width // 2 + 40, y0 + height // 2 + 30),
              (x0 + width // 2 + 80, y0 + height // 2 + 60)]

    def drag_ends():
        return source_run.stdout().splitlines().count("drag-end")

    drag(bench, source, inside + [source])
    wait_until("the end of the first drag", lambda: drag_ends() == 1)
    wait_until("the leave event", lambda: "drop-leave" in drop_events(probe), timeout=10)
    drag(bench, source, inside)
    wait_until("the end of the second drag", lambda: drag_ends() == 2)
    wait_until("the drop event", lambda: any(e.startswith("drop-drop") for e in drop_events(probe)),
               timeout=10)

    events = drop_events(probe)
    phases = [e.split(" ", 1)[0] for e in events]
    # Consecutive "over" events are one stretch of moves.
    stretches = [p for i, p in enumerate(phases) if i == 0 or p != phases[i - 1]]
    check(stretches == ["drop-enter", "drop-over", "drop-leave", "drop-enter", "drop-over",
                        "drop-drop"], f"drop events {events}")
    with_path = [e for e in events if e.split(" ", 1)[0] in ("drop-enter", "drop-drop")]
    check(with_path == [f"drop-enter {dragged}", f"drop-enter {dragged}", f"drop-drop {dragged}"],
          f"paths of the drop events {events}")
    check(all(e in ("drop-over", "drop-leave") for e in events if e not in with_path),
          f"paths on over or leave {events}")
    # Anything the page saw would have reached the site by now.
    time.sleep(1.0)
    check(not bench.site.bodies("/report/page-saw-drag"), "the page saw a drag")
    check(not bench.site.bodies("/report/page-saw-drop"), "the page saw a drop")
    check(dragged.read_text() == "dragged\n", "the dropped file changed")
    source_run.stop()
    bench.xdotool("windowactivate", "--sync", str(window))
    bench.wait_active(window)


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

    check_file_drags(bench, probe, window)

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
