/*
 * Builds the JavaScript that gives a page its side of the page channel. In the page, invoke stores
 * a resolve and a reject callback under two random 32-bit ids, then POSTs the command with the key
 * and both ids in headers. The response settles one of the two through deliver. When fetch itself
 * rejects, the same ids and arguments go out as a posted message, and the answer comes back as a
 * script that calls deliver. Settling either id removes both from the map.
 */
#include "shell/page_channel/bridge_script.hpp"

#include "base/json.hpp"

namespace tavrino::shell::page_channel {
namespace {

// @KEY@, @OS@ and @BASE@ are replaced by JSON strings. The bridge holds the
// page channel's key, so it stays out of frames, whatever the web view runs
// its document scripts in: a frame of another origin never holds the key.
constexpr std::string_view TEMPLATE = R"js((function () {
  if (window.__SHELL__ || window.top !== window) return;
  var KEY = @KEY@, OS = @OS@, BASE = @BASE@;
  var callbacks = new Map();
  function host() {
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc)
      return function (text) { window.webkit.messageHandlers.ipc.postMessage(text); };
    if (window.chrome && window.chrome.webview)
      return function (text) { window.chrome.webview.postMessage(text); };
    return null;
  }
  var ipc = Object.freeze({
    postMessage: function (text) {
      var send = host();
      if (send) send(String(text));
    }
  });
  function newId() {
    var id = new Uint32Array(1);
    window.crypto.getRandomValues(id);
    return id[0];
  }
  function isBytes(args) {
    return args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  }
  function viaMessage(command, args, headers, callback, error) {
    ipc.postMessage(JSON.stringify({
      cmd: command, callback: callback, error: error,
      payload: isBytes(args) ? Array.from(new Uint8Array(args.buffer || args)) : args,
      options: { headers: headers, customProtocolIpcBlocked: true },
      invokeKey: KEY
    }));
  }
  function invoke(command, args, options) {
    if (args === undefined) args = {};
    var headers = Object.assign({}, options && options.headers);
    return new Promise(function (resolve, reject) {
      var callback = newId(), error = newId();
      var settle = function (fn) {
        return function (value) { callbacks.delete(callback); callbacks.delete(error); fn(value); };
      };
      callbacks.set(callback, settle(resolve));
      callbacks.set(error, settle(reject));
      var sent = Object.assign({}, headers, {
        'Content-Type': isBytes(args) ? 'application/octet-stream' : 'application/json',
        'Shell-Invoke-Key': KEY,
        'Shell-Callback': String(callback),
        'Shell-Error': String(error)
      });
      fetch(BASE + encodeURIComponent(command), {
        method: 'POST', headers: sent, body: isBytes(args) ? args : JSON.stringify(args)
      }).then(function (response) {
        var ok = response.headers.get('Shell-Response') === 'ok';
        var type = response.headers.get('Content-Type') || '';
        var read = type.indexOf('application/json') === 0
          ? response.json()
          : type.indexOf('application/octet-stream') === 0
            ? response.arrayBuffer().then(function (b) { return new Uint8Array(b); })
            : response.text();
        return read.then(function (value) {
          if (response.status !== 200) deliver(error, value);
          else deliver(ok ? callback : error, value);
        });
      }, function () {
        viaMessage(command, args, headers, callback, error);
      });
    });
  }
  function deliver(id, value) {
    var fn = callbacks.get(id);
    if (fn) fn(value);
  }
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ invoke: invoke, deliver: deliver, os: OS }),
    writable: false, configurable: false, enumerable: false
  });
  Object.defineProperty(window, 'ipc', {
    value: ipc, writable: false, configurable: false, enumerable: false
  });
})();
)js";

// Swaps each occurrence of `mark` for the value as a JSON string literal, quotes included, which
// is why the template writes its marks bare: with the value linux, `OS = @OS@` becomes `OS =
// "linux"`.
void replace(std::string& text, std::string_view mark, std::string_view value) {
    // Serialising escapes quotes, backslashes and control characters, so the value stays one
    // literal and cannot end the string early.
    const std::string quoted = json::serialize(json::Value(value));
    // The search resumes behind the inserted literal, so a value that contains its own mark is not
    // expanded again and the loop ends.
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + quoted.size()))
        text.replace(at, mark.size(), quoted);
}

}  // namespace

std::string page_bridge_script(std::string_view invoke_key, std::string_view os_name,
                               std::string_view ipc_base_address) {
    // The marks are replaced in place, so each call works on its own copy of the constant
    // template.
    std::string script(TEMPLATE);
    replace(script, "@OS@", os_name);
    replace(script, "@BASE@", ipc_base_address);
    // The key last: its alphabet has "@", so a mark inside it must never be
    // replaced again.
    replace(script, "@KEY@", invoke_key);
    return script;
}

}  // namespace tavrino::shell::page_channel
