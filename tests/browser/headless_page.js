// What every browser check of the exported pages shares: opening a local page in headless
// Chromium with the network off and giving back what the page shows, with every console error,
// uncaught exception and request that tried to leave the machine; the command line of a check,
// orva-batch runs and the workbook makers, and the frame of a check (skip without Chromium, a
// working folder, the failures listed at the end).
//
// Chromium is driven through the DevTools protocol over a pipe (--remote-debugging-pipe), so
// nothing but Node's standard library is needed.
'use strict';

const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

// The exit status ctest reports as a skip (SKIP_RETURN_CODE).
const SKIP = 77;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function isExecutable(p) {
  try {
    fs.accessSync(p, fs.constants.X_OK);
    return true;
  } catch (e) {
    return false;
  }
}

// A DevTools protocol connection over Chromium's pipe: messages are JSON texts ended by a NUL byte.
class Cdp {
  constructor(child) {
    this.next = 1;
    this.pending = new Map();
    this.listeners = [];
    this.out = child.stdio[3];
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const msg = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(msg);
      }
    });
  }
  dispatch(msg) {
    if (msg.id && this.pending.has(msg.id)) {
      const { resolve, reject, method } = this.pending.get(msg.id);
      this.pending.delete(msg.id);
      if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
      else resolve(msg.result);
      return;
    }
    for (const l of this.listeners) l(msg);
  }
  send(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    const msg = { id, method, params };
    if (sessionId) msg.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.out.write(JSON.stringify(msg) + '\0');
    });
  }
  on(listener) {
    this.listeners.push(listener);
  }
  waitFor(method, sessionId) {
    return new Promise((resolve) => {
      const l = (msg) => {
        if (msg.method === method && msg.sessionId === sessionId) {
          this.listeners.splice(this.listeners.indexOf(l), 1);
          resolve(msg.params);
        }
      };
      this.on(l);
    });
  }
}

// Opens `pageFile` with its own profile in `profileDir`. With `figure` (the default) it waits until
// plotly has drawn (an svg.main-svg exists), for at most `drawWithinMs`; a page without a figure
// is only given time to load. 300 ms later (late errors of the first draw) `what` gives the
// summary: an expression evaluated in the page, or an async function `steps(evaluate)` that may
// evaluate expressions in the page (promises are awaited) and returns the summary.
// Resolves to {summary, problems, outside, drawMs} (drawMs: from navigation until the figure was
// there).
async function inspectPage(chromium, pageFile, profileDir, what, { figure = true, drawWithinMs = 20000 } = {}) {
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-extensions', '--mute-audio',
    // The network is off: no name resolves, and the page is also emulated offline below.
    '--host-resolver-rules=MAP * ~NOTFOUND',
    `--user-data-dir=${profileDir}`, '--remote-debugging-pipe',
  ];
  // Chromium will not run as root with its sandbox on.
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const child = spawn(chromium, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d.toString(); });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const cdp = new Cdp(child);

  const problems = [];
  const outside = [];
  try {
    const { targetId } = await cdp.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await cdp.send('Target.attachToTarget', { targetId, flatten: true });
    cdp.on((msg) => {
      if (msg.sessionId !== sessionId) return;
      const p = msg.params || {};
      if (msg.method === 'Runtime.consoleAPICalled' && (p.type === 'error' || p.type === 'assert'))
        problems.push(`console.${p.type}: ${(p.args || []).map((a) => a.value ?? a.description).join(' ')}`);
      else if (msg.method === 'Runtime.exceptionThrown')
        problems.push(`exception: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`);
      else if (msg.method === 'Log.entryAdded' && p.entry.level === 'error')
        problems.push(`log: ${p.entry.text} ${p.entry.url ?? ''}`);
      else if (msg.method === 'Network.requestWillBeSent' && !/^(file|data|blob|about):/.test(p.request.url))
        outside.push(p.request.url);
    });
    for (const m of ['Runtime.enable', 'Log.enable', 'Page.enable', 'Network.enable'])
      await cdp.send(m, {}, sessionId);
    await cdp.send('Network.emulateNetworkConditions',
      { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 }, sessionId);

    const started = Date.now();
    const loaded = cdp.waitFor('Page.loadEventFired', sessionId);
    await cdp.send('Page.navigate', { url: pathToFileURL(pageFile).href }, sessionId);
    await loaded;

    const evaluate = async (expression) => {
      const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true }, sessionId);
      if (r.exceptionDetails) throw new Error(`evaluate: ${r.exceptionDetails.text}`);
      return r.result.value;
    };
    if (figure) {
      let svgs = 0;
      for (let i = 0; i < drawWithinMs / 100 && svgs === 0; ++i) {
        svgs = await evaluate("document.querySelectorAll('svg.main-svg').length");
        if (svgs === 0) await sleep(100);
      }
    }
    const drawMs = Date.now() - started;
    await sleep(300);  // late errors from the first draw, anything that would run late
    const summary = typeof what === 'function' ? await what(evaluate) : await evaluate(what);
    await cdp.send('Browser.close').catch(() => {});
    return { summary, problems, outside, drawMs };
  } finally {
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    if (process.env.ORVA_BROWSER_DEBUG) process.stderr.write(stderr);
  }
}

// inspectPage on `page` with a fresh profile in the working folder `work`, given up (an error)
// after `timeoutMs`; the other options go to inspectPage.
function openPage(opt, work, page, what, { timeoutMs = 90000, ...inspect } = {}) {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  return Promise.race([
    inspectPage(opt.chromium, page, profile, what, inspect),
    sleep(timeoutMs).then(() => { throw new Error(`timed out: ${page}`); }),
  ]);
}

// Zooms the x axis of the page's first chart to `range` and returns the tick labels shown then,
// once they differ in number from the `before` ones (or after ten seconds).
async function zoomedTicks(evaluate, range, before) {
  await evaluate(`Plotly.relayout(document.getElementById('orva-chart-0'), {'xaxis.range': [${range}]}).then(() => 0)`);
  for (let i = 0; i < 100; ++i) {
    await sleep(100);
    const shown = await evaluate("document.querySelectorAll('.xtick text').length");
    if (shown !== before.length) break;
  }
  return evaluate("Array.from(document.querySelectorAll('.xtick text')).map((t) => t.textContent)");
}

// The check's command line: --name value pairs, `required` ones present.
function options(required) {
  const out = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const k of required)
    if (!out[k]) throw new Error(`missing --${k}`);
  return out;
}

// Runs orva-batch with `args` (the caller asks for --json) and returns its JSON.
function runBatch(opt, args) {
  return JSON.parse(execFileSync(opt.batch, args,
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 512 << 20 }));
}

// Writes the generated workbook of `patients` patients with the check's workbook maker.
function makeWorkbook(opt, workbook, patients) {
  execFileSync(opt.fixture, [workbook, String(patients)], { stdio: 'inherit' });
}

// A check function that adds `label: what` to `failures` where `ok` is false.
function checker(failures, label) {
  return (ok, what) => { if (!ok) failures.push(`${label}: ${what}`); };
}

// The checks every opened page passes: no console error or exception, no request leaving the
// machine (`prefix` starts each failure).
function checkQuiet(check, { problems, outside }, prefix = '') {
  check(problems.length === 0, `${prefix}no console errors: ${problems.join('; ')}`);
  check(outside.length === 0, `${prefix}no network requests: ${outside.join(', ')}`);
}

// The frame of a check: reads the command line (`required` options besides --chromium), skips
// without Chromium, runs `body(opt, work)` in a fresh working folder (named after `prefix`) and
// exits 1 with the failures it returned, 0 without.
function runCheck(required, prefix, body) {
  const main = async () => {
    const opt = options([...required, 'chromium']);
    if (!isExecutable(opt.chromium)) {
      console.log(`SKIP: no Chromium at ${opt.chromium}`);
      return SKIP;
    }
    const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    try {
      const failures = await body(opt, work);
      if (failures.length) {
        console.error('FAILED:\n  ' + failures.join('\n  '));
        return 1;
      }
      return 0;
    } finally {
      fs.rmSync(work, { recursive: true, force: true });
    }
  };
  main().then((code) => process.exit(code), (e) => {
    console.error(e.stack || String(e));
    process.exit(1);
  });
}

module.exports = {
  checkQuiet, checker, inspectPage, isExecutable, makeWorkbook, openPage, runBatch, runCheck, same, sleep,
  zoomedTicks,
};
