"""Frames in the real program are never asked about: frames from another
host, srcdoc, data:, blob: and mailto: frames, a frame's redirect to another
host, a frame that navigates itself elsewhere and frames caught in a
redirect loop load (or fail) in their frame, and nothing is handed over;
the main frame's own link to another host on the same page is still
refused before its request is sent and handed over once."""

from harness import PAGE_COLOUR, SITE_PORT, check, wait_until

# Another host serving the same site (the certificate names both).
OTHER = f"https://127.0.0.1:{SITE_PORT}"
HOME = f"https://localhost:{SITE_PORT}"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body style="background:#2a6f97;color:white;font:24px sans-serif;height:100vh;margin:0">
<h1>Frames</h1>
<iframe src="OTHER/frame-other" width="300" height="120"></iframe>
<iframe src="/frame-redirect" width="300" height="120"></iframe>
<iframe src="/loop-a" width="120" height="60"></iframe>
<iframe srcdoc="<p>srcdoc</p><script>fetch('HOME/report/srcdoc', {method: 'POST', body: location.href})</script>" width="200" height="120"></iframe>
<iframe src="data:text/html,<p>data</p><script>fetch('HOME/report/data', {method: 'POST', mode: 'no-cors', body: 'data'})</script>" width="200" height="120"></iframe>
<iframe src="mailto:frame@example.com" width="120" height="60"></iframe>
<iframe id="blob" width="200" height="120"></iframe>
<script>
const report = (step, text) => fetch('/report/' + step, {method: 'POST', body: String(text)});
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const blob = new Blob(["<p>blob</p><script>fetch('HOME/report/blob', {method: 'POST', body: location.protocol})<\\/script>"],
                      {type: 'text/html'});
document.getElementById('blob').src = URL.createObjectURL(blob);
async function steps() {
  await report('start', location.href);
  await pause(3000);
  // The frames are done: the page's own link to another host.
  const a = document.createElement('a');
  a.href = 'OTHER/main-away';
  document.body.appendChild(a);
  a.click();
  await pause(1000);
  await report('after-main-link', location.href);
}
steps();
</script>
</body></html>
""".replace("OTHER", OTHER).replace("HOME", HOME)

FRAME_PAGE = """<!doctype html><html><body style="background:white">
<p>frame</p>
<script>
fetch('/report/frame-loaded', {method: 'POST', body: location.href}).then(() => {
  if (location.pathname === '/frame-other') location.href = 'HOME/frame-second';
});
</script></body></html>
""".replace("HOME", HOME)


def run(bench):
    site = bench.site
    site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    for path in ("/frame-other", "/frame-redirected", "/frame-second"):
        site.pages[path] = ("text/html; charset=utf-8", FRAME_PAGE)
    site.redirects["/frame-redirect"] = f"{OTHER}/frame-redirected"
    # A frame's redirect loop between the two hosts; the engine ends it.
    site.redirects["/loop-a"] = f"{OTHER}/loop-b"
    site.redirects["/loop-b"] = f"{HOME}/loop-a"
    program = bench.start("main", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")

    site.wait_for("/report/after-main-link", timeout=60)
    loaded = sorted(site.bodies("/report/frame-loaded"))
    check(loaded == sorted([f"{OTHER}/frame-other", f"{OTHER}/frame-redirected",
                            f"{HOME}/frame-second"]), f"frames loaded {loaded}")
    check(site.bodies("/report/srcdoc") == ["about:srcdoc"], "the srcdoc frame did not run")
    check(len(site.bodies("/report/data")) == 1, "the data: frame did not run")
    check(site.bodies("/report/blob") == ["blob:"], "the blob: frame did not run")
    paths = site.paths()
    check(paths.count("/loop-a") >= 2, f"the redirect loop did not run: {paths}")

    # The page never left, and its link to another host never went out.
    home = site.bodies("/report/start")
    check(home == [f"{HOME}/"], f"the page loaded {home}")
    check(site.bodies("/report/after-main-link") == home, "the page followed its link")
    check("/main-away" not in paths, "the refused link's request was sent")

    calls = wait_until("the hand-off", lambda: bench.xdg_open_calls() or None, timeout=10)
    check(calls == [[f"{OTHER}/main-away"]], f"hand-offs {calls}")
    shot = bench.screenshot_showing("frames", window, PAGE_COLOUR)
    check(program.process.poll() is None, "the program ended")
    program.stop()
    print(f"screenshot: {shot}")
