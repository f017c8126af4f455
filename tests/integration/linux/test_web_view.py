"""The web view in the real program behaves as the product's: a frame of
another host gets none of the shell's page scripts, and when a page hands
it the key its commands are decided with its own address; a flood of refused requests leaves the memory where it was, a
middle click opens nothing and hands nothing over, sound starts without a
click, F5 and Ctrl+R reload, and the process keeps the program's name."""

import json
import time
from pathlib import Path

from harness import SITE_PORT, check, wait_until

OTHER = f"https://127.0.0.1:{SITE_PORT}"

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Tavrino test site</title></head>
<body style="background:#2a6f97;margin:0;height:100vh">
<a id="link" href="OTHER/middle-target"
   style="display:block;position:fixed;inset:0;color:white;font:48px sans-serif">middle</a>
<script>
const report = (step, value) =>
  fetch('/report/' + step, {method: 'POST', body: JSON.stringify(value)});
const pause = (ms) => new Promise((done) => setTimeout(done, ms, 'no answer'));
async function outcome(promise) {
  try {
    return await Promise.race([promise.then((v) => ({ok: v})), pause(3000)]);
  } catch (e) {
    return {error: String(e)};
  }
}
// One second of an unmuted 440 Hz tone as a WAV file.
function tone() {
  const rate = 8000, samples = rate, bytes = new DataView(new ArrayBuffer(44 + samples * 2));
  const text = (at, s) => [...s].forEach((c, i) => bytes.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF'); bytes.setUint32(4, 36 + samples * 2, true); text(8, 'WAVEfmt ');
  bytes.setUint32(16, 16, true); bytes.setUint16(20, 1, true); bytes.setUint16(22, 1, true);
  bytes.setUint32(24, rate, true); bytes.setUint32(28, rate * 2, true);
  bytes.setUint16(32, 2, true); bytes.setUint16(34, 16, true);
  text(36, 'data'); bytes.setUint32(40, samples * 2, true);
  for (let i = 0; i < samples; ++i)
    bytes.setInt16(44 + i * 2, Math.round(8000 * Math.sin(2 * Math.PI * 440 * i / rate)), true);
  return URL.createObjectURL(new Blob([bytes], {type: 'audio/wav'}));
}
async function flood(count) {
  const body = new Uint8Array(1 << 20);
  for (let i = 0; i < count; i += 10) {
    const batch = [];
    for (let j = 0; j < 10; ++j)
      batch.push(fetch('ipc://localhost/anything', {method: 'POST', body: body, headers: {
        'Content-Type': 'application/octet-stream', 'Shell-Invoke-Key': 'not the key',
        'Shell-Callback': '1', 'Shell-Error': '2'}}).then(() => 'answered', () => 'failed'));
    const got = await Promise.race([Promise.all(batch), pause(5000)]);
    if (got === 'no answer' || got.some((g) => g !== 'failed')) return got;
  }
  return 'all failed';
}
async function steps() {
  await report('load', performance.getEntriesByType('navigation')[0].type);
  const loads = Number(sessionStorage.getItem('loads') || '0') + 1;
  sessionStorage.setItem('loads', String(loads));
  if (loads === 4) {
    // A page that keeps F5 for itself: the key is not taken from it.
    window.addEventListener('keydown', (event) => {
      if (event.key !== 'F5') return;
      event.preventDefault();
      report('kept-f5', true);
    });
    await report('keeps-f5', true);
  }
  if (sessionStorage.getItem('done')) return;
  sessionStorage.setItem('done', '1');
  // Sound, without any click.
  const audio = new Audio(tone());
  audio.loop = true;
  await report('audio', await outcome(audio.play().then(() => ({muted: audio.muted,
                                                                paused: audio.paused}))));
  audio.pause();
  // The same command from this page and from a frame of another host.
  await report('own', await outcome(window.__SHELL__.invoke('anything')));
  // The key as the bridge sends it, read off its request: a page may hand it
  // to a frame, whose commands are still decided with the frame's address.
  const own = window.fetch;
  let key = null;
  window.fetch = (address, init) => {
    key = init.headers['Shell-Invoke-Key'];
    return own(address, init);
  };
  await outcome(window.__SHELL__.invoke('anything'));
  window.fetch = own;
  const frame = document.createElement('iframe');
  frame.src = 'OTHER/frame';
  document.body.appendChild(frame);
  window.addEventListener('message', async (event) => {
    if (event.data === 'frame ready') frame.contentWindow.postMessage(key, '*');
    if (event.data === 'frame done') {
      // A frame that posts and is removed before its answer comes.
      const gone = document.createElement('iframe');
      gone.src = 'OTHER/frame-gone';
      document.body.appendChild(gone);
      await pause(1000);
      gone.remove();
      await pause(500);
      await report('warm-up', await flood(30));
      await report('before-flood', true);
      await pause(1500);
      await report('flooded', await flood(300));
      await pause(1500);
      await report('ready', true);
    }
  });
}
steps();
</script>
</body></html>
""".replace("OTHER", OTHER)

FRAME = """<!doctype html><html><body><script>
const report = (step, value) =>
  fetch('/report/' + step, {method: 'POST', body: JSON.stringify(value)});
const pause = (ms) => new Promise((done) => setTimeout(done, ms, 'no answer'));
async function outcome(promise) {
  try {
    return await Promise.race([promise.then((v) => ({ok: v})), pause(3000)]);
  } catch (e) {
    return {error: String(e)};
  }
}
async function steps() {
  // The shell's page scripts, and with them the page channel's key, stay in
  // the main frame: a frame of another host has no bridge to call.
  await report('frame-bridge', typeof window.__SHELL__);
  // Handed the key, the frame is answered as what it is: another origin.
  const key = await new Promise((done) => {
    window.addEventListener('message', (event) => done(event.data), {once: true});
    parent.postMessage('frame ready', '*');
  });
  const delivered = new Promise((done) => {
    window.__SHELL__ = {deliver: (id, value) => done({id: id, value: value})};
  });
  window.webkit.messageHandlers.ipc.postMessage(JSON.stringify(
    {cmd: 'anything', callback: 1, error: 2, payload: {}, invokeKey: key}));
  await report('frame-posted', await Promise.race([delivered, pause(3000)]));
  const answer = await fetch('ipc://localhost/anything', {method: 'POST', body: '{}', headers: {
    'Content-Type': 'application/json', 'Shell-Invoke-Key': key,
    'Shell-Callback': '1', 'Shell-Error': '2'}}).then((r) => r.json(), (e) => String(e));
  await report('frame-protocol', answer);
  parent.postMessage('frame done', '*');
}
steps();
</script></body></html>
"""

# Posts, then goes before the answer is back.
FRAME_GONE = """<!doctype html><html><body><script>
setInterval(() => window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({
  cmd: 'anything', callback: 1, error: 2, payload: {}, invokeKey: 'x'})), 5);
</script></body></html>
"""


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    raise AssertionError("no VmRSS")


def run(bench):
    site = bench.site
    site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    site.pages["/frame"] = ("text/html; charset=utf-8", FRAME)
    site.pages["/frame-gone"] = ("text/html; charset=utf-8", FRAME_GONE)
    program = bench.start("main", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    pid = program.process.pid

    def answer(step):
        bodies = site.bodies(f"/report/{step}")
        check(len(bodies) == 1, f"{step}: {bodies}")
        return json.loads(bodies[0])

    # The process is named after the program (the system keeps 15 bytes).
    comm = Path(f"/proc/{pid}/comm").read_text().strip()
    check(comm == "tavrino-kuv-site"[:15], f"the process is named {comm!r}")
    threads = [p.read_text().strip() for p in Path(f"/proc/{pid}/task").glob("*/comm")]
    check("main" not in threads, f"threads named main: {threads}")

    site.wait_for("/report/before-flood", timeout=60)
    audio = answer("audio")
    check(audio == {"ok": {"muted": False, "paused": False}}, f"audio {audio}")
    check(answer("own") == {"error": "Command anything not found"}, f"own {answer('own')}")
    check(answer("frame-bridge") == "undefined", f"frame bridge {answer('frame-bridge')}")
    acl = "Command anything not allowed by ACL"
    check(answer("frame-posted") == {"id": 2, "value": acl},
          f"frame posted {answer('frame-posted')}")
    check(answer("frame-protocol") == acl, f"frame protocol {answer('frame-protocol')}")

    # 300 refused requests of 1 MiB: the memory is back where it was.
    check(answer("warm-up") == "all failed", f"warm-up {answer('warm-up')}")
    time.sleep(1)
    before = resident_kib(pid)
    site.wait_for("/report/ready", timeout=120)
    after = resident_kib(pid)
    check(answer("flooded") == "all failed", f"flood {answer('flooded')}")
    print(f"resident memory before the flood {before} KiB, after {after} KiB")
    check(after - before < 4 * 1024, f"the flood kept {after - before} KiB")

    # A middle click on a link to another host: nothing opens, nothing is
    # handed over, the page stays.
    bench.wait_active(window)
    width, height = bench.client_size(window)
    bench.xdotool("mousemove", "--window", str(window), str(width // 2), str(height // 2))
    bench.xdotool("click", "2")
    time.sleep(1.5)
    check(not any(p.startswith("/middle-target") for p in site.paths()),
          "the middle click followed the link")
    check(bench.xdg_open_calls() == [], f"hand-offs {bench.xdg_open_calls()}")
    check(len(site.bodies("/report/load")) == 1, "the page moved")

    # The reload keys.
    for number, keys in enumerate(("F5", "ctrl+r", "ctrl+shift+r"), start=2):
        bench.xdotool("key", keys)
        wait_until(f"the reload by {keys}",
                   lambda: len(site.bodies("/report/load")) >= number, timeout=10)
    check(site.bodies("/report/load")[1:] == ['"reload"'] * 3,
          f"loads {site.bodies('/report/load')}")
    site.wait_for("/report/keeps-f5")
    bench.xdotool("key", "F5")
    site.wait_for("/report/kept-f5", timeout=10)
    time.sleep(1.5)
    check(len(site.bodies("/report/load")) == 4, "F5 reloaded a page that kept the key")
    check(program.process.poll() is None, "the program ended")
    check(bench.xdg_open_calls() == [], f"hand-offs {bench.xdg_open_calls()}")
    program.stop()
