// idle_page.js -- what grapher's page costs left alone: the CPU of its renderer process over
// a stretch of wall time with a plot shown, against an empty page that only animates (a
// requestAnimationFrame loop), both open side by side in one headless Chromium over the
// same seconds, so the machine's load weighs on both alike.
//
// node bench/idle_page.js --page DIR [--chromium PATH] [--seconds N] [--rounds N]
//   DIR/grapher.html is the page scripts/web.sh builds; bench/idle_page.sh builds it and runs
//   this with the browser test's DevTools client.  Prints one "ratio CASE X" line per case.

'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');
const { launchChromium, closeChromium, sleep } = require('../tests/web/browser.js');

function parseArgs(argv) {
  const opt = { chromium: 'chromium', seconds: '20', rounds: '1' };
  for (let i = 0; i < argv.length; i += 2) opt[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!opt.page) throw new Error('missing --page DIR');
  opt.page = path.resolve(opt.page);
  opt.seconds = Number(opt.seconds);
  opt.rounds = Number(opt.rounds);
  if (!(opt.seconds > 0) || !(opt.rounds >= 1)) throw new Error('--seconds and --rounds take positive numbers');
  return opt;
}

// The empty peer: nothing on it, and a callback at every animation frame, as the plot page has.
const kEmptyPage = '<!doctype html><meta charset="utf-8"><title>empty</title><body style="background:#111">' +
  '<script>(function tick() { requestAnimationFrame(tick); })();</script>';

// Each page from an address of its own (another site), so each has a renderer of its own.
function serve(pageFile, host) {
  const body = fs.readFileSync(pageFile);
  const server = http.createServer((req, res) => {
    const url = req.url.split('?')[0];
    const page = url === '/grapher.html' ? body : url === '/empty.html' ? kEmptyPage : null;
    res.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page || '');
  });
  return new Promise(resolve => server.listen(0, host, () => resolve({ server, base: `http://${host}:${server.address().port}` })));
}

// CPU seconds so far of each renderer process in Chromium's process group, by pid.
const kTicks = 100;  // USER_HZ, what /proc/PID/stat counts in on Linux
function rendererCpu(pgid) {
  const cpu = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat, cmdline;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'latin1');
      cmdline = fs.readFileSync('/proc/' + name + '/cmdline', 'latin1');
    } catch (e) {
      continue;  // ended meanwhile
    }
    // The command name is in parentheses and may hold blanks: the fields follow the last ')'.
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(f[2]) !== pgid || !cmdline.includes('--type=renderer')) continue;
    cpu.set(Number(name), (Number(f[11]) + Number(f[12])) / kTicks);
  }
  return cpu;
}

async function main() {
  const opt = parseArgs(process.argv.slice(2));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'grapher-idle-bench-'));
  const servers = [];
  for (const host of ['127.0.0.1', '127.0.0.2', '127.0.0.3']) servers.push(await serve(path.join(opt.page, 'grapher.html'), host));
  const chrome = launchChromium(opt.chromium, profile, ['--window-size=1280,1024', '--force-device-scale-factor=1']);
  let browser;
  const pages = [];
  try {
    const port = await chrome.port;
    const version = await CDP.Version({ port, host: '127.0.0.1' });
    browser = await CDP({ port, host: '127.0.0.1', target: version.webSocketDebuggerUrl });
    // Both pages' animation frames are counted where they ask for them, so the rates can be
    // compared without adding work to either.
    const counter = `window.__ticks = 0; (function () { var ask = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = function (f) { ++window.__ticks; return ask(f); }; })();`;
    const open = async (what, url) => {
      // A window of its own: a tab behind another would not be shown, nor animate.
      const { targetId } = await browser.Target.createTarget({ url: 'about:blank', newWindow: true });
      const c = await CDP({ port, host: '127.0.0.1', target: targetId });
      await Promise.all([c.Page.enable(), c.Runtime.enable()]);
      await c.Page.addScriptToEvaluateOnNewDocument({ source: counter });
      await c.Page.navigate({ url });
      const page = {
        what, c,
        evaluate: async expr => {
          const r = await c.Runtime.evaluate({ expression: expr, returnByValue: true, awaitPromise: true });
          if (r.exceptionDetails) throw new Error(what + ': ' + expr + ': ' + r.exceptionDetails.text);
          return r.result.value;
        },
      };
      pages.push(page);
      return page;
    };
    const empty = await open('empty page', servers[0].base + '/empty.html');
    const consoleOpen = await open('plot, console open', servers[1].base + '/grapher.html#e=sin(x)*x');
    const consoleClosed = await open('plot, console closed', servers[2].base + '/grapher.html#e=sin(x)*x');
    for (const p of [consoleOpen, consoleClosed]) {
      const end = Date.now() + 30000;
      while (!/^grapher - \d+x\d+ /.test(await p.evaluate('document.title'))) {
        if (Date.now() > end) throw new Error(p.what + ': the page did not reach its plot');
        await sleep(100);
      }
    }
    await sleep(1500);  // the share link's keys typed, the console slid open
    // The console key closes one console: the plot alone, nothing blinking.
    const k = { code: 'Backquote', key: '`', windowsVirtualKeyCode: 192, nativeVirtualKeyCode: 192 };
    await consoleClosed.c.Input.dispatchKeyEvent({ type: 'rawKeyDown', ...k });
    await sleep(100);
    await consoleClosed.c.Input.dispatchKeyEvent({ type: 'keyUp', ...k });
    await sleep(1500);

    // Which renderer is whose: each page in turn keeps its main thread busy for a moment.
    for (const p of pages) {
      const before = rendererCpu(chrome.proc.pid);
      await p.evaluate('(function () { var t = performance.now(); while (performance.now() - t < 600) {} return 1; })()');
      const after = rendererCpu(chrome.proc.pid);
      let best = -1, most = 0;
      for (const [pid, cpu] of after) {
        const grew = cpu - (before.get(pid) || 0);
        if (grew > most) { most = grew; best = pid; }
      }
      if (best < 0 || pages.some(q => q.pid === best)) throw new Error(p.what + ': no renderer of its own found');
      p.pid = best;
    }
    await sleep(2000);

    const rounds = [];
    for (let round = 0; round < opt.rounds; ++round) {
      const t0 = await Promise.all(pages.map(p => p.evaluate('window.__ticks')));
      const c0 = rendererCpu(chrome.proc.pid), w0 = Date.now();
      await sleep(opt.seconds * 1000);
      const t1 = await Promise.all(pages.map(p => p.evaluate('window.__ticks')));
      const c1 = rendererCpu(chrome.proc.pid), w1 = Date.now();
      const wall = (w1 - w0) / 1000;
      const got = pages.map((p, i) => ({ fps: (t1[i] - t0[i]) / wall, cpu: (c1.get(p.pid) - c0.get(p.pid)) / wall }));
      pages.forEach((p, i) => console.log(`measured ${p.what}: ${got[i].fps.toFixed(1)} frames/s, ` +
        `renderer ${(100 * got[i].cpu).toFixed(2)} % of a core`));
      rounds.push(got);
    }
    const median = xs => { const s = xs.slice().sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
    for (const [i, name] of [[1, 'plot_console_open'], [2, 'plot_console_closed']]) {
      console.log(`ratio ${name} ${median(rounds.map(r => r[i].cpu / r[0].cpu)).toFixed(2)}`);
      console.log(`frame_rate ${name} ${median(rounds.map(r => r[i].fps / r[0].fps)).toFixed(2)}`);
    }
  } finally {
    for (const p of pages) await p.c.close().catch(() => {});
    await closeChromium(chrome, browser, profile);
    for (const s of servers) s.server.close();
  }
}

main().then(() => process.exit(0), e => {
  console.error('idle_page: FAIL: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
