"""Main-frame navigations to an address that is not trustworthy (plain http
to a host that is not loopback), whose requests carry no fetch-metadata
headers: the page's link and a server redirect to it are still refused
before any request reaches that host, and handed over once each; the page
stays and its next link on the application host proceeds."""

import http.server
import os
import subprocess
import threading

from harness import check, wait_until

# An address of the documentation range, put on the private network's
# loopback interface: plain http to it is not trustworthy.
PLAIN_HOST = "192.0.2.10"
PLAIN = f"http://{PLAIN_HOST}:8080"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body><h1>Plain http</h1>
<script>
const pause = (ms) => new Promise((done) => setTimeout(done, ms));
const report = (step, text) => fetch('/report/' + step, {method: 'POST', body: String(text)});
function follow(href) {
  const a = document.createElement('a');
  a.href = href;
  document.body.appendChild(a);
  a.click();
}
async function steps() {
  await report('start', location.href);
  follow('PLAIN/plain-away');
  await pause(1000);
  await report('after-link', location.href);
  location.href = '/redirect-plain';
  await pause(1500);
  await report('after-redirect', location.href);
  follow('/next');
}
steps();
</script>
</body></html>
""".replace("PLAIN", PLAIN)

NEXT_PAGE = """<!doctype html><html><body>
<script>fetch('/report/next', {method: 'POST', body: location.href});</script>
</body></html>
"""


def plain_server():
    """A plain-http server on PLAIN_HOST that records the paths asked for."""
    seen = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            seen.append(self.path)
            self.send_response(200)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

    server = http.server.ThreadingHTTPServer((PLAIN_HOST, 8080), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, seen


def run(bench):
    check(os.environ.get("TAVRINO_IT_PRIVATE_NETWORK"), "this test needs a private network")
    subprocess.run(["ip", "addr", "add", f"{PLAIN_HOST}/32", "dev", "lo"], check=True)
    server, seen = plain_server()
    try:
        site = bench.site
        site.pages["/"] = ("text/html; charset=utf-8", PAGE)
        site.pages["/next"] = ("text/html; charset=utf-8", NEXT_PAGE)
        site.redirects["/redirect-plain"] = f"{PLAIN}/plain-redirected"
        program = bench.start("main", "tavrino-kuv-site")
        bench.find_window("KUV Dorvane")

        site.wait_for("/report/next", timeout=60)
        home = site.bodies("/report/start")
        check(len(home) == 1, f"the first page loaded {len(home)} times")
        for step in ("after-link", "after-redirect"):
            check(site.bodies(f"/report/{step}") == home, f"the page moved ({step})")
        check(site.bodies("/report/next") == [home[0] + "next"], "the app-host link did not proceed")
        check("/redirect-plain" in site.paths(), "the redirect was not requested")
        check(seen == [], f"requests reached the plain host: {seen}")
        expected = [[f"{PLAIN}/plain-away"], [f"{PLAIN}/plain-redirected"]]
        calls = wait_until("the hand-offs", lambda: bench.xdg_open_calls()
                           if len(bench.xdg_open_calls()) >= len(expected) else None, timeout=10)
        check(calls == expected, f"hand-offs {calls}")
        program.stop()
    finally:
        server.shutdown()
        server.server_close()
