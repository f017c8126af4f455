"""The page channel in the real program: the page's commands go through the
custom protocol "ipc" (and, when that cannot be reached, a posted message),
the access decision answers each with its text, a request with a wrong key
gets no answer it could read (it fails as a network error, released at once),
and none of the opener's three commands runs."""

import json

from harness import check

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body><h1>Page channel</h1>
<script>
const report = (step, value) =>
  fetch('/report/' + step, {method: 'POST', body: JSON.stringify(value)});
const pause = (ms) => new Promise((done) => setTimeout(done, ms, 'no answer'));
// The settled value of an invocation, or "no answer" after two seconds.
async function outcome(promise) {
  try {
    return await Promise.race([promise.then((v) => ({ok: v})), pause(2000)]);
  } catch (e) {
    return {error: e};
  }
}
async function raw(method, command, headers) {
  const answer = await Promise.race([
    fetch('ipc://localhost/' + command, {method: method, headers: headers || {},
                                         body: method === 'POST' ? '{}' : undefined})
      .catch(() => 'network error'),
    pause(2000)]);
  if (typeof answer === 'string') return answer;
  return {status: answer.status, kind: answer.headers.get('Shell-Response'),
          type: answer.headers.get('Content-Type'), body: await answer.text()};
}
async function steps() {
  const shell = window.__SHELL__;
  await report('bridge', {os: shell.os, frozen: Object.isFrozen(shell),
                          ipc: typeof ipc.postMessage});
  const openUrl = shell.invoke('plugin:opener|open_url', {url: 'https://example.com/'});
  await report('open_url', await outcome(openUrl));
  await report('open_path', await outcome(shell.invoke('plugin:opener|open_path', {path: '/'})));
  await report('reveal', await outcome(shell.invoke('plugin:opener|reveal_item_in_dir',
                                                   {paths: ['/']})));
  await report('anything', await outcome(shell.invoke('anything')));
  await report('state', await outcome(shell.invoke('plugin:window-state|filename')));
  await report('fetch', await outcome(shell.invoke('plugin:__shell_channel__|fetch')));
  await report('channel_id', await outcome(shell.invoke('plugin:__shell_channel__|fetch', {},
                                                      {headers: {'Shell-Channel-Id': '4'}})));
  await report('wrong_key', await raw('POST', 'anything', {
    'Content-Type': 'application/json', 'Shell-Invoke-Key': 'not the key',
    'Shell-Callback': '1', 'Shell-Error': '2'}));
  await report('get', await raw('GET', 'anything'));
  await report('no_callback', await raw('POST', 'anything', {
    'Content-Type': 'application/json', 'Shell-Invoke-Key': 'x'}));
  // The posted-message road, taken when the custom protocol cannot be reached.
  const own = window.fetch;
  window.fetch = () => Promise.reject(new TypeError('blocked'));
  const posted = shell.invoke('plugin:opener|open_url', {url: 'https://example.com/'});
  const postedBare = shell.invoke('anything');
  window.fetch = own;
  await report('posted_open_url', await outcome(posted));
  await report('posted_anything', await outcome(postedBare));
  const logged = [];
  console.error = (text) => logged.push(text);
  ipc.postMessage(JSON.stringify({callback: 1, error: 2, payload: {}, invokeKey: 'x'}));
  await pause(800);
  await report('posted_malformed', logged);
  await report('done', true);
}
steps();
</script>
</body></html>
"""


def run(bench):
    site = bench.site
    site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    program = bench.start("main", "tavrino-kuv-site")
    bench.find_window("KUV Dorvane")
    site.wait_for("/report/done", timeout=90)

    def answer(step):
        bodies = site.bodies(f"/report/{step}")
        check(len(bodies) == 1, f"{step}: {bodies}")
        return json.loads(bodies[0])

    check(answer("bridge") == {"os": "linux", "frozen": True, "ipc": "function"},
          f"bridge {answer('bridge')}")
    acl = " not allowed by ACL"
    expected = {
        "open_url": {"error": "Command plugin:opener|open_url" + acl},
        "open_path": {"error": "Command plugin:opener|open_path" + acl},
        "reveal": {"error": "Command plugin:opener|reveal_item_in_dir" + acl},
        "anything": {"error": "Command anything not found"},
        "state": {"error": "Command plugin:window-state|filename" + acl},
        "fetch": {"error": "missing channel id header"},
        "channel_id": {"error": "data not found"},
        # Released at once: the fetch fails with nothing to read.
        "wrong_key": "network error",
        "get": {"status": 405, "kind": None, "type": "text/plain",
                "body": "only POST and OPTIONS are allowed"},
        "no_callback": {"status": 500, "kind": None, "type": "text/plain",
                        "body": "missing Shell-Callback header"},
        "posted_open_url": {"error": "Command plugin:opener|open_url" + acl},
        "posted_anything": {"error": "Command anything not found"},
        "posted_malformed": ["missing field `cmd`"],
    }
    for step, value in expected.items():
        got = answer(step)
        check(got == value, f"{step}: {got!r}, expected {value!r}")

    # The wrong key was reported without either key.
    program.stop()
    errors = program.stderr()
    check("wrong invoke key" in errors, f"no report of the wrong key: {errors!r}")
    check("not the key" not in errors, "the presented key was written out")
    check(bench.xdg_open_calls() == [], f"the opener ran: {bench.xdg_open_calls()}")
