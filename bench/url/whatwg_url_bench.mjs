// Rate of the reference JavaScript URL parser on a list of URLs, one per line
// (a leading byte-order mark is dropped). Prints one JSON object:
// {"urls": N, "failures": F, "seconds": S, "urls_per_second": R}.
//
// Usage: node whatwg_url_bench.mjs FILE [ROUNDS]

import { readFileSync } from "node:fs";
import { URL } from "whatwg-url";

const [file, roundsText] = process.argv.slice(2);
if (!file) {
  console.error("usage: node whatwg_url_bench.mjs FILE [ROUNDS]");
  process.exit(2);
}
let text = readFileSync(file, "utf8");
if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
const urls = text.split("\n").filter((line) => line.length > 0);
const rounds = Number(roundsText ?? 5);

function parseAll() {
  let failures = 0;
  let length = 0;
  for (const input of urls) {
    try {
      length += new URL(input).href.length;
    } catch {
      failures += 1;
    }
  }
  return { failures, length };
}

parseAll(); // warm-up: let the JIT compile the parser
let best = Infinity;
let result;
for (let i = 0; i < rounds; i++) {
  const start = process.hrtime.bigint();
  result = parseAll();
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  best = Math.min(best, seconds);
}
console.log(JSON.stringify({
  urls: urls.length,
  failures: result.failures,
  seconds: best,
  urls_per_second: urls.length / best,
}));
