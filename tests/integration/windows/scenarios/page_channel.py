"""The page channel through the runtime's events: a request to
http://ipc.localhost/ with the right key gets the command's answer, in a
response the environment made, with the channel's headers; with a wrong key
it gets none; a posted text message is answered by a script run in the page
that posted it, a message that is not a text by nothing."""

import json
import re
from pathlib import Path

from wine_session import APP_HOST, WINDOW_CLASS, check, wait_until

NOT_FOUND = "Command anything not found"


def invoke_key(s):
    """The key the bridge script carries."""
    for script in sorted(Path(s.runtime_log.parent).glob(s.runtime_log.name + ".script-*")):
        found = re.search(r'var KEY = ("[^"]*")', script.read_text("utf-8"))
        if found:
            return json.loads(found.group(1))
    raise AssertionError("no bridge script among the page scripts")


def run(s):
    s.install_runtime()
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    s.wait_for_call(f"navigation https://{APP_HOST}/ proceeds")
    key = invoke_key(s)

    headers = (f"|Origin: https://{APP_HOST}|Content-Type: application/json"
               "|Shell-Callback: 1|Shell-Error: 2")
    right = s.drive(5, f"http://ipc.localhost/anything|Shell-Invoke-Key: {key}{headers}")
    responses = [c for c in s.runtime_calls() if c.startswith("response ")]
    check(right.get("answer") not in (None, "0") and len(responses) == 1,
          f"answer {right}, responses {responses}")
    check(NOT_FOUND in responses[0] and "Content-Type: " in responses[0],
          f"the command's answer {responses[0]}")

    wrong = s.drive(5, f"http://ipc.localhost/anything|Shell-Invoke-Key: not the key{headers}")
    check(wrong.get("answer") == "0", f"a wrong key was answered: {wrong}")
    check([c for c in s.runtime_calls() if c.startswith("response ")][1:] == ["response none"],
          f"responses {s.runtime_calls()[-3:]}")
    elsewhere = s.drive(5, f"http://ipc.other/anything|Shell-Invoke-Key: {key}")
    check(elsewhere.get("answer") == "0" and
          "request http://ipc.other/anything unfiltered" in s.runtime_calls(),
          f"a request outside the filter: {elsewhere}")

    message = json.dumps({"cmd": "anything", "callback": 1, "error": 2, "payload": {},
                          "invokeKey": key})
    s.drive(4, message)
    wait_until(lambda: any(c.startswith("ExecuteScript ") and NOT_FOUND in c
                           for c in s.runtime_calls()), "the posted message's answer", 20)
    s.drive(4, "not a command")  # answered with a console message, nothing else
    scripts = sum(c.startswith("ExecuteScript ") for c in s.runtime_calls())
    s.drive(8, message)  # not a text: no command of the page channel
    check(sum(c.startswith("ExecuteScript ") for c in s.runtime_calls()) == scripts,
          f"a message that is not a text was answered: {s.runtime_calls()[-3:]}")

    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
    check("not the key" not in stderr, "the presented key was written out")
    check(s.hand_offs() == [], f"hand-offs {s.hand_offs()}")
    check(s.runtime_calls()[-1] == "live_objects 0", f"references left {s.runtime_calls()[-3:]}")
