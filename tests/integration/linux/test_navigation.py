"""The main window's navigation rule in the real program: the application
host stays in the window, other web, mail and telephone addresses are
refused and handed to the system once (the fake xdg-open records them),
other schemes are refused and handed to nobody, and the opener's click
script takes over links that ask for a new window."""

from harness import SITE_PORT, check, wait_until

# Another host serving the same site: the certificate also names 127.0.0.1,
# so a navigation the rule let through would reach the site.
OTHER = f"https://127.0.0.1:{SITE_PORT}"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body style="background:#2a6f97;color:white;font:32px sans-serif;height:100vh;margin:0">
<h1>Navigation</h1>
<form id="away" method="post" action="OTHER/form-target"><input name="secret" value="kept"></form>
<script>
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const report = (step, text) => fetch('/report/' + step, {method: 'POST', body: String(text)});
function link(href, target) {
  const a = document.createElement('a');
  a.href = href;
  if (target) a.target = target;
  a.textContent = href;
  document.body.appendChild(a);
  return a;
}
// A primary click; false when a handler prevented its default action.
function click(a, modifiers) {
  return a.dispatchEvent(new MouseEvent('click', Object.assign(
      {bubbles: true, cancelable: true, composed: true, button: 0}, modifiers || {})));
}
async function steps() {
  await report('start', location.href);
  link('OTHER/other-host?q=1#frag').click();
  await pause(800);
  await report('after-other-host', location.href);
  await report('blank', click(link('OTHER/blank-target', '_blank')));
  await report('ctrl', click(link('/ctrl-target'), {ctrlKey: true}));
  await report('shift', click(link('/shift-target'), {shiftKey: true}));
  await pause(500);
  document.getElementById('away').submit();
  await pause(800);
  link('mailto:someone@example.com?subject=Hi').click();
  await pause(800);
  link('tavrino-test:launch?program=x').click();
  await pause(800);
  location.href = '/redirect-away';
  await pause(1500);
  await report('before-next', location.href);
  link('/next').click();
}
steps();
</script>
</body></html>
""".replace("OTHER", OTHER)

NEXT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>fetch('/report/next', {method: 'POST', body: location.href});</script>
</body></html>
"""


def run(bench):
    site = bench.site
    site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    site.pages["/next"] = ("text/html; charset=utf-8", NEXT_PAGE)
    site.redirects["/redirect-away"] = f"{OTHER}/redirected"
    program = bench.start("main", "tavrino-kuv-site")
    bench.find_window("KUV Dorvane")

    site.wait_for("/report/next", timeout=60)
    home = bench.site.bodies("/report/start")
    check(len(home) == 1, f"the first page loaded {len(home)} times")
    check(site.bodies("/report/after-other-host") == home, "the page moved to the other host")
    check(site.bodies("/report/before-next") == home, "the page moved before the last link")
    # The click script cancelled the three clicks that ask for a new window.
    for step in ("blank", "ctrl", "shift"):
        check(site.bodies(f"/report/{step}") == ["false"], f"{step} click was not taken over")
    check(site.bodies("/report/next") == [home[0] + "next"], "the app-host link did not proceed")

    paths = site.paths()
    # The redirect's first hop is on the application host; its second is not.
    check("/redirect-away" in paths, f"the redirect was not requested: {paths}")
    for refused in ("/other-host", "/blank-target", "/ctrl-target", "/shift-target",
                    "/form-target", "/redirected"):
        check(not any(p.startswith(refused) for p in paths), f"{refused} was loaded: {paths}")

    expected = [
        [f"{OTHER}/other-host?q=1#frag"],
        [f"{OTHER}/form-target"],
        ["mailto:someone@example.com?subject=Hi"],
        [f"{OTHER}/redirected"],
    ]
    calls = wait_until("the hand-offs", lambda: bench.xdg_open_calls()
                       if len(bench.xdg_open_calls()) >= len(expected) else None, timeout=10)
    check(calls == expected, f"hand-offs {calls}")

    program.stop()
