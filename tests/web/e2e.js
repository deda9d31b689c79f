// e2e.js -- grapher's web page end to end: served on 127.0.0.1, opened in headless Chromium,
// typed at with real key events over the DevTools protocol, its canvas checked against the
// program's own screenshot of the same frame, and its exit report read off the page.
//
// node e2e.js --page DIR --grapher BIN --run-files DIR [--chromium PATH]
//   DIR/grapher.html is the page; BIN (the native grapher) runs the same keys headless in a
//   scratch directory for the reference plot and report.

'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const CDP = require('chrome-remote-interface');

function parseArgs(argv) {
  const opt = { chromium: 'chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    opt[key] = argv[i + 1];
  }
  for (const k of ['page', 'grapher', 'runFiles'])
    if (!opt[k]) throw new Error('missing --' + k.replace(/[A-Z]/g, c => '-' + c.toLowerCase()));
    else opt[k] = path.resolve(opt[k]);
  return opt;
}

const sleep = ms => new Promise(r => setTimeout(r, ms));

async function until(what, fn, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}

// ---- keys: what a US keyboard sends for each character we type ----------------------------
const kShifted = { '(': 'Digit9', ')': 'Digit0', '*': 'Digit8', '+': 'Equal' };
function keyFor(ch) {
  if (/[a-z]/.test(ch)) return { code: 'Key' + ch.toUpperCase(), key: ch, vk: ch.toUpperCase().charCodeAt(0), shift: false };
  if (/[0-9]/.test(ch)) return { code: 'Digit' + ch, key: ch, vk: ch.charCodeAt(0), shift: false };
  if (kShifted[ch]) {
    const vk = kShifted[ch] === 'Equal' ? 187 : kShifted[ch].slice(5).charCodeAt(0);
    return { code: kShifted[ch], key: ch, vk, shift: true };
  }
  throw new Error('no key for ' + JSON.stringify(ch));
}
const kNamed = {
  Enter: { code: 'Enter', key: 'Enter', vk: 13 },
  Backspace: { code: 'Backspace', key: 'Backspace', vk: 8 },
  F12: { code: 'F12', key: 'F12', vk: 123 },
  ShiftLeft: { code: 'ShiftLeft', key: 'Shift', vk: 16 },
  Backquote: { code: 'Backquote', key: '`', vk: 192 },
  Escape: { code: 'Escape', key: 'Escape', vk: 27 },
  ArrowUp: { code: 'ArrowUp', key: 'ArrowUp', vk: 38 },
  ArrowLeft: { code: 'ArrowLeft', key: 'ArrowLeft', vk: 37 },
};

// ---- the BMP the program writes: 8-bit, palette as c * 4, rows bottom-up ------------------
function readBmp(buf) {
  assert.strictEqual(buf.toString('latin1', 0, 2), 'BM', 'screenshot is a BMP');
  const dataOff = buf.readUInt32LE(10);
  const w = buf.readInt32LE(18), h = buf.readInt32LE(22), bpp = buf.readUInt16LE(28);
  assert.strictEqual(bpp, 8, 'screenshot is 8-bit');
  assert.ok(w > 0 && h > 0 && w <= 4096 && h <= 4096, 'sane screenshot size');
  const stride = (w + 3) & ~3;
  assert.ok(buf.length >= dataOff + stride * h, 'screenshot holds all its rows');
  const palOff = 14 + buf.readUInt32LE(14);
  const index = new Uint8Array(w * h);
  for (let y = 0; y < h; ++y)
    buf.copy(index, y * w, dataOff + (h - 1 - y) * stride, dataOff + (h - 1 - y) * stride + w);
  // On screen a 6-bit DAC component c is (c * 255 + 31) / 63; the BMP stores c * 4.
  const dac8 = v => Math.floor(((v >> 2) * 255 + 31) / 63);
  const rgb = [];
  for (let i = 0; i < 256; ++i)
    rgb.push([dac8(buf[palOff + 4 * i + 2]), dac8(buf[palOff + 4 * i + 1]), dac8(buf[palOff + 4 * i])]);
  return { w, h, index, rgb };
}

// ---- the page's server: the one file, and a log of everything asked for --------------------
function serve(pageFile) {
  const asked = [];
  const body = fs.readFileSync(pageFile);
  const server = http.createServer((req, res) => {
    asked.push(req.url);
    if (req.url.split('?')[0] === '/grapher.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(body);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve({ server, asked, port: server.address().port })));
}

function launchChromium(bin, profile) {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
    '--user-data-dir=' + profile, '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
    '--window-size=1280,1024', '--force-device-scale-factor=1', 'about:blank'];
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  const proc = childProcess.spawn(bin, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  let log = '';
  const port = new Promise((resolve, reject) => {
    proc.stderr.on('data', d => {
      log += d;
      const m = /DevTools listening on ws:\/\/[^:]+:(\d+)\//.exec(log);
      if (m) resolve(Number(m[1]));
    });
    proc.on('exit', code => reject(new Error('chromium ended (' + code + ') before it listened:\n' + log)));
    setTimeout(() => reject(new Error('chromium did not start listening:\n' + log)), 30000);
  });
  return { proc, port };
}

// The native program on the same keys, headless, for the reference plot and report.
function nativeRun(opt, keys) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'grapher-web-ref-'));
  for (const f of ['c.cf', 'a.cfg', 'a2.cfg']) fs.copyFileSync(path.join(opt.runFiles, f), path.join(dir, f));
  fs.writeFileSync(path.join(dir, 'ref.keys'), keys);
  const r = childProcess.spawnSync(opt.grapher, ['--headless', '--keys', 'ref.keys', '--max-frames', '3000'],
    { cwd: dir, encoding: 'latin1' });
  const shots = fs.readdirSync(dir).filter(n => n.startsWith('screenshoot(') && n.endsWith('.bmp'));
  assert.strictEqual(r.status, 0, 'native reference run ends with exit(0): ' + (r.error || r.signal || '') + ' ' + r.stderr);
  assert.strictEqual(shots.length, 1, 'native reference run wrote one screenshot');
  const bmp = readBmp(fs.readFileSync(path.join(dir, shots[0])));
  fs.rmSync(dir, { recursive: true, force: true });
  return { report: r.stdout, bmp };
}

async function main() {
  const opt = parseArgs(process.argv.slice(2));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'grapher-web-e2e-'));
  const downloads = path.join(tmp, 'downloads');
  fs.mkdirSync(downloads);

  const ref = nativeRun(opt,
    'wait 40\ntype sin(x)*x\nwait 3\nkey f12\nwait 3\n' + 'key bcksp\n'.repeat(8) +
    'type exit(0)\nkey enter\nwait 5\n');
  // The same curve with the console closed and settled (F12 with the console closed takes
  // the frame before the console opens again).
  const refClosed = nativeRun(opt,
    'wait 40\ntype sin(x)*x\nkey ~\nwait 70\nkey f12\nwait 40\nkey esc\ntype exit(0)\nkey enter\nwait 5\n');

  const { server, asked, port } = await serve(path.join(opt.page, 'grapher.html'));
  const chrome = launchChromium(opt.chromium, path.join(tmp, 'profile'));
  let client;
  try {
    const devPort = await chrome.port;
    client = await CDP({ port: devPort, host: '127.0.0.1' });
    const { Page, Runtime, Network, Input } = client;

    const problems = [];
    const foreign = [];
    Runtime.exceptionThrown(e => problems.push(e.exceptionDetails.text + ' ' +
      (e.exceptionDetails.exception ? e.exceptionDetails.exception.description : '')));
    Network.requestWillBeSent(e => {
      if (!e.request.url.startsWith('http://127.0.0.1:' + port + '/') && !e.request.url.startsWith('blob:') &&
          !e.request.url.startsWith('data:'))
        foreign.push(e.request.url);
    });
    await Promise.all([Page.enable(), Runtime.enable(), Network.enable()]);
    try {
      await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    } catch (e) {
      await Page.setDownloadBehavior({ behavior: 'allow', downloadPath: downloads });
    }

    const evaluate = async expr => {
      const r = await Runtime.evaluate({ expression: expr, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error('page: ' + expr + ': ' + r.exceptionDetails.text);
      return r.result.value;
    };

    // A fresh page and program; animation frames are counted in the page (the program
    // presents and yields once per each), and every keydown's fate is recorded after the
    // page's own listeners have seen it.
    const load = async (query = '') => {
      // A hash alone would only move within the page: a blank page in between reloads it.
      if (query) await Page.navigate({ url: 'about:blank' });
      await Page.navigate({ url: 'http://127.0.0.1:' + port + '/grapher.html' + query });
      await until('the plot mode', async () => /^grapher - \d+x\d+ (VESA )?mode /.test(await evaluate('document.title')), 30000);
      await evaluate(`window.__ticks = 0; (function t() { ++window.__ticks; requestAnimationFrame(t); })();
        window.__prevented = {};
        window.addEventListener('keydown', function (e) { window.__prevented[e.code] = e.defaultPrevented; });
        1`);
    };
    const ended = () => until('the end', async () => {
      const s = await evaluate('document.getElementById("status").textContent');
      return /^ended/.test(s) ? s : null;
    }, 20000);
    await load();
    const ticks = () => evaluate('window.__ticks');
    const waitFrames = async n => { const t0 = await ticks(); await until(n + ' frames', async () => (await ticks()) >= t0 + n, 20000); };
    // The page names the keys.
    const keysLine = await evaluate('document.getElementById("keys").textContent.replace(/\\s+/g, " ")');
    for (const word of ['left of 1', 'console', 'F12', 'screenshot', 'Esc', 'ends'])
      assert.ok(keysLine.includes(word), 'the key line mentions ' + word + ': ' + keysLine);

    await waitFrames(40);  // the console slides open

    // A key is held over a few frames, as a hand does, so the once-a-frame sweep sees it.
    const send = (type, k, modifiers) => Input.dispatchKeyEvent({
      type, code: k.code, key: k.key, windowsVirtualKeyCode: k.vk, nativeVirtualKeyCode: k.vk, modifiers });
    const press = async (k, modifiers = 0) => {
      await send('rawKeyDown', k, modifiers);
      await waitFrames(3);
      await send('keyUp', k, modifiers);
      await waitFrames(3);
    };
    const type = async text => {
      for (const ch of text) {
        const k = keyFor(ch);
        if (k.shift) {
          await send('rawKeyDown', kNamed.ShiftLeft, 8);
          await waitFrames(2);
          await press(k, 8);
          await send('keyUp', kNamed.ShiftLeft, 0);
          await waitFrames(2);
        } else {
          await press(k);
        }
      }
    };

    await type('sin(x)*x');
    await waitFrames(5);

    // The canvas as it stands when the page is handed the screenshot is the frame the
    // screenshot was taken of: both come out of the same present.
    await evaluate(`(function () {
      var offer = grapherPage.offerShot;
      grapherPage.offerShot = function (name, bytes) {
        var c = document.getElementById('screen');
        var px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        var s = '';
        for (var i = 0; i < px.length; i += 0x8000) s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
        var box = c.getBoundingClientRect();
        window.__shot = { name: name, size: bytes.length, w: c.width, h: c.height, pixels: btoa(s),
          cssW: box.width, cssH: box.height, crisp: c.classList.contains('crisp'),
          rendering: getComputedStyle(c).imageRendering };
        return offer.call(this, name, bytes);
      };
      return 1;
    })()`);
    await press(kNamed.F12);
    const shot = await until('the screenshot offer', () => evaluate('window.__shot || null'), 20000);
    assert.ok(/^screenshoot\(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)\.bmp$/.test(shot.name), 'screenshot name ' + shot.name);

    // The download: the program's own BMP, as the user gets it.
    const file = path.join(downloads, shot.name);
    await until('the download of ' + shot.name, () => fs.existsSync(file) && fs.statSync(file).size === shot.size, 20000);
    const bmp = readBmp(fs.readFileSync(file));

    // The canvas is a whole-number blow-up of the frame, shown 1:1 with crisp pixels.
    assert.ok(shot.w % bmp.w === 0 && shot.h % bmp.h === 0, `canvas ${shot.w}x${shot.h} is a whole multiple of ${bmp.w}x${bmp.h}`);
    const sx = shot.w / bmp.w, sy = shot.h / bmp.h;
    assert.ok(sx === sy && sx >= 2, 'the 1280x1024 page shows the frame scaled by the same whole factor across and down, got ' + sx + 'x' + sy);
    assert.strictEqual(shot.cssW, shot.w, 'shown at the canvas size');
    assert.strictEqual(shot.cssH, shot.h, 'shown at the canvas size');
    assert.ok(shot.crisp && /^(pixelated|crisp-edges)$/.test(shot.rendering), 'crisp pixels: ' + shot.rendering);

    // Every canvas pixel is its frame pixel through the palette.
    const px = Buffer.from(shot.pixels, 'base64');
    assert.strictEqual(px.length, shot.w * shot.h * 4);
    let bad = 0, firstBad = '';
    for (let y = 0; y < shot.h; ++y)
      for (let x = 0; x < shot.w; ++x) {
        const want = bmp.rgb[bmp.index[Math.floor(y / sy) * bmp.w + Math.floor(x / sx)]];
        const o = (y * shot.w + x) * 4;
        if (px[o] !== want[0] || px[o + 1] !== want[1] || px[o + 2] !== want[2] || px[o + 3] !== 255) {
          if (!bad) firstBad = `(${x},${y}) is ${[px[o], px[o + 1], px[o + 2], px[o + 3]]}, want ${want}`;
          ++bad;
        }
      }
    assert.strictEqual(bad, 0, 'canvas pixels differing from the screenshot: ' + bad + ', first ' + firstBad);

    // The plot is the native program's for the same keys: below the console the frames agree.
    assert.strictEqual(bmp.w, ref.bmp.w);
    assert.strictEqual(bmp.h, ref.bmp.h);
    const top = 32;  // the one-line console and its edge end above this row
    let plotDiff = 0, plotColours = new Set();
    for (let i = top * bmp.w; i < bmp.w * bmp.h; ++i) {
      const a = bmp.rgb[bmp.index[i]], b = ref.bmp.rgb[ref.bmp.index[i]];
      if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) ++plotDiff;
      plotColours.add(a.join());
    }
    assert.strictEqual(plotDiff, 0, 'plot pixels differing from the native run');
    assert.ok(plotColours.size >= 3, 'the plot has its background, cross and graph');

    // The 4:3 option shows the same frame taller, smoothed only in the last step.
    await evaluate('document.getElementById("aspect").click(), 1');
    await waitFrames(3);
    const tall = await evaluate(`(function () { var c = document.getElementById('screen'), b = c.getBoundingClientRect();
      return { w: b.width, h: b.height, crisp: c.classList.contains('crisp') }; })()`);
    assert.ok(Math.abs(tall.h - tall.w * 3 / 4) <= 1, `4:3 shows ${tall.w}x${tall.h}`);
    assert.ok(!tall.crisp, 'the 4:3 fit is smoothed');
    await evaluate('document.getElementById("aspect").click(), 1');
    await waitFrames(3);

    // The Full screen button, clicked as a user does: the display area alone fills the
    // screen, the frame fitted to it as to the page (whole multiples, centred, crisp), and
    // the button lets go of the focus so Space and Enter still go to the program.
    const button = await evaluate(`(function () { var e = document.getElementById('fullscreen'), b = e.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2, disabled: e.disabled, label: e.textContent }; })()`);
    assert.strictEqual(button.label, 'Full screen');
    assert.ok(!button.disabled, 'the Full screen button is enabled');
    for (const type of ['mousePressed', 'mouseReleased'])
      await Input.dispatchMouseEvent({ type, x: button.x, y: button.y, button: 'left', clickCount: 1 });
    await until('full screen', () => evaluate('document.fullscreenElement === document.getElementById("area")'), 10000);
    await waitFrames(5);
    const full = await evaluate(`(function () { var c = document.getElementById('screen'), b = c.getBoundingClientRect(),
        a = document.getElementById('area');
      return { w: b.width, h: b.height, x: b.left, y: b.top, aw: a.clientWidth, ah: a.clientHeight,
        vw: window.innerWidth, vh: window.innerHeight, crisp: c.classList.contains('crisp'),
        focus: document.activeElement ? document.activeElement.id : '' }; })()`);
    assert.ok(full.aw === full.vw && full.ah === full.vh, `the area fills the screen: ${full.aw}x${full.ah} of ${full.vw}x${full.vh}`);
    const k = Math.min(Math.floor(full.aw / bmp.w), Math.floor(full.ah / bmp.h));
    assert.ok(full.w === bmp.w * k && full.h === bmp.h * k, `full screen shows ${full.w}x${full.h}, want ${bmp.w * k}x${bmp.h * k}`);
    assert.ok(Math.abs(full.x - (full.aw - full.w) / 2) <= 1 && Math.abs(full.y - (full.ah - full.h) / 2) <= 1,
      `the frame is centred at ${full.x},${full.y}`);
    assert.ok(full.crisp, 'full screen shows crisp pixels');
    assert.notStrictEqual(full.focus, 'fullscreen', 'the button let go of the focus');
    await evaluate('document.exitFullscreen().then(function () { return 1; })');
    await until('the page again', () => evaluate('document.fullscreenElement === null'), 10000);
    await waitFrames(5);
    const back = await evaluate(`(function () { var b = document.getElementById('screen').getBoundingClientRect();
      return { w: b.width, h: b.height }; })()`);
    assert.ok(back.w === shot.cssW && back.h === shot.cssH, `back in the page at ${back.w}x${back.h}`);

    for (let i = 0; i < 8; ++i) await press(kNamed.Backspace);
    await type('exit(0)');
    await press(kNamed.Enter);
    const status = await ended();
    assert.strictEqual(status, 'ended with status 0');
    const output = (await evaluate('document.getElementById("output").textContent')).trim();
    assert.ok(/^\d+,[0-9a-f]+$/.test(output), 'the exit report on the page: ' + JSON.stringify(output));
    // The limit is the region's, the same everywhere; the bytes in use are not, since the
    // heap's records hold addresses, 4 bytes wide in wasm32 and 8 in the native build.
    const [used, limit] = output.split(',');
    assert.strictEqual(limit, ref.report.trim().split(',')[1], 'the region limit of the native run');
    assert.ok(Number(used) > 0 && Number(used) <= Number(ref.report.split(',')[0]), 'bytes in use: ' + used);
    // The text screen is shown in place of the last plot.
    const last = await evaluate(`(function () { var c = document.getElementById('screen');
      return { w: c.width, h: c.height, mode: grapherPage.mode() }; })()`);
    assert.ok(last.w % 640 === 0 && last.h % 400 === 0, `text screen canvas ${last.w}x${last.h}`);
    assert.strictEqual(last.mode, '80x25 text mode 03h', 'the page names the text mode');

    // Keys after the end go nowhere and break nothing.
    await send('rawKeyDown', kNamed.Escape, 0);
    await send('keyUp', kNamed.Escape, 0);
    await sleep(300);

    // Defaults the page must not act on: the screenshot key (the browser's tools), the
    // editing keys.  (Enter came after the end: the plot evaluates the edit line every
    // frame, so exit(0) ends the program as its closing parenthesis is typed.)
    const prevented = await evaluate('window.__prevented');
    for (const code of ['F12', 'Backspace', 'KeyS', 'Digit9', 'ShiftLeft'])
      assert.strictEqual(prevented[code], true, code + "'s default action is prevented");

    // Again from the start: the key left of 1 closes the console, the arrows (which
    // would scroll the page) go to the program, and Esc with the console closed ends it.
    await load();
    await waitFrames(40);
    await press(kNamed.Backquote);
    await waitFrames(40);
    await press(kNamed.ArrowUp);
    await press(kNamed.ArrowLeft);
    await press(kNamed.Escape);
    assert.strictEqual(await ended(), 'ended with status 0', 'Esc with the console closed ends');
    const report2 = (await evaluate('document.getElementById("output").textContent')).trim();
    assert.strictEqual(report2.split(',')[1], limit, 'the exit report after Esc: ' + report2);
    const prevented2 = await evaluate('window.__prevented');
    for (const code of ['Backquote', 'ArrowUp', 'ArrowLeft', 'Escape'])
      assert.strictEqual(prevented2[code], true, code + "'s default action is prevented");

    // Taps as tools send them: each key down and up again with no pause, many in one
    // animation frame.  The page hands the program one typed key a frame, so none is lost.
    const tap = async (k, modifiers = 0) => {
      await send('rawKeyDown', k, modifiers);
      await send('keyUp', k, modifiers);
    };
    const quickType = async text => {
      for (const ch of text) {
        const k = keyFor(ch);
        const mods = k.shift ? 8 : 0;
        if (k.shift) await send('rawKeyDown', kNamed.ShiftLeft, 8);
        await Input.dispatchKeyEvent({ type: 'keyDown', code: k.code, key: k.key, text: k.key,
          windowsVirtualKeyCode: k.vk, nativeVirtualKeyCode: k.vk, modifiers: mods });
        await send('keyUp', k, mods);
        if (k.shift) await send('keyUp', kNamed.ShiftLeft, 0);
      }
    };
    await load();
    await waitFrames(40);
    await quickType('exit(12+34+56+78)');
    assert.strictEqual(await ended(), 'ended with status 180', 'quick taps of exit(12+34+56+78)');

    // One F12 tap is one screenshot; one Esc tap empties the line; one Backspace tap takes
    // one character (lost: exit(12+34+56+778), twice: exit(12+34+5678)).
    await load();
    await waitFrames(40);
    await evaluate(`window.__offers = 0; (function () { var offer = grapherPage.offerShot;
      grapherPage.offerShot = function (n, b) { ++window.__offers; return offer.call(this, n, b); }; })(), 1`);
    await tap(kNamed.F12);
    await until('the F12 screenshot', async () => (await evaluate('window.__offers')) >= 1, 20000);
    await quickType('sin(x)');
    await tap(kNamed.Escape);
    await quickType('exit(12+34+56+7');
    await tap(kNamed.Backspace);
    await quickType('78)');
    assert.strictEqual(await ended(), 'ended with status 180', 'F12, sin(x), Esc, Backspace taps');
    assert.strictEqual(await evaluate('window.__offers'), 1, 'one F12 tap, one screenshot');

    // A French keyboard as the page sees it: the key's code is its US position, key the
    // character it typed.  The page types the characters: exit(4).
    const french = [['KeyE', 'e', 0], ['KeyX', 'x', 0], ['KeyI', 'i', 0], ['KeyT', 't', 0],
      ['Digit5', '(', 0], ['Digit4', '4', 8], ['Minus', ')', 0]];
    const typeKeys = async keys => {
      for (const [code, key, mods] of keys) {
        if (mods) await send('rawKeyDown', kNamed.ShiftLeft, 8);
        await Input.dispatchKeyEvent({ type: 'keyDown', code, key, text: key, modifiers: mods });
        await Input.dispatchKeyEvent({ type: 'keyUp', code, key, modifiers: mods });
        if (mods) await send('keyUp', kNamed.ShiftLeft, 0);
      }
    };
    await load();
    await waitFrames(40);
    await typeKeys(french);
    assert.strictEqual(await ended(), 'ended with status 4', 'exit(4) typed on a French layout');
    // With ?keymap=us the same keys are their US positions (exit54-, then Shift+4 is $):
    // nothing ends until Esc empties the line and exit(6) is typed the US way.
    await load('?keymap=us');
    await waitFrames(40);
    await typeKeys(french);
    await waitFrames(20);
    const still = await evaluate('document.getElementById("status").textContent');
    assert.ok(!/^ended/.test(still), 'by US positions the French keys typed no exit: ' + still);
    await tap(kNamed.Escape);
    await quickType('exit(6)');
    assert.strictEqual(await ended(), 'ended with status 6', '?keymap=us');
    // A share link types its text at start, with no key pressed: the plot below the console
    // is the native run's sin(x)*x.  Its Link button gives the address back with the line.
    await load('#e=sin(x)*x');
    await waitFrames(60);
    const linked = await evaluate(`(function () {
      var c = document.getElementById('screen');
      var px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      var s = '';
      for (var i = 0; i < px.length; i += 0x8000) s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
      return { w: c.width, h: c.height, pixels: btoa(s) };
    })()`);
    assert.ok(linked.w % ref.bmp.w === 0 && linked.h % ref.bmp.h === 0, `share-link canvas ${linked.w}x${linked.h}`);
    const lx = linked.w / ref.bmp.w, ly = linked.h / ref.bmp.h;
    const lpx = Buffer.from(linked.pixels, 'base64');
    let linkDiff = 0, linkBlack = 0;
    for (let y = top; y < ref.bmp.h; ++y)
      for (let x = 0; x < ref.bmp.w; ++x) {
        const want = ref.bmp.rgb[ref.bmp.index[y * ref.bmp.w + x]];
        const o = (y * ly * linked.w + x * lx) * 4;
        if (lpx[o] !== want[0] || lpx[o + 1] !== want[1] || lpx[o + 2] !== want[2]) ++linkDiff;
        if (lpx[o] + lpx[o + 1] + lpx[o + 2] === 0) ++linkBlack;
      }
    assert.strictEqual(linkDiff, 0, 'share-link plot pixels differing from the native sin(x)*x');
    assert.ok(linkBlack > 400, 'the share link drew the curve: ' + linkBlack + ' black pixels');
    await evaluate('document.getElementById("linkbutton").click(), 1');
    const linkState = await until('the link', async () => {
      const st = await evaluate('document.getElementById("status").textContent');
      return /^(link copied|copy the link by hand)$/.test(st) ? st : null;
    }, 10000);
    const linkUrl = await evaluate('document.getElementById("link").value');
    assert.strictEqual(linkUrl, 'http://127.0.0.1:' + port + '/grapher.html#e=sin(x)*x', 'the link (' + linkState + ')');

    // A share link with a character no key types types nothing and says so.
    await load('#e=sin(x)%C2%B2');
    await waitFrames(40);
    const refused = await evaluate('document.getElementById("output").textContent');
    assert.ok(/the share link's text: character '\u00b2' \(U\+00B2\) cannot be typed/.test(refused), 'refused share link: ' + refused);

    // -e's rule: the edit line holds 63 characters, and a ~ is the console key, only at the
    // end.  A link that breaks it types nothing and the status line says why.
    const statusText = () => evaluate('document.getElementById("status").textContent');
    const canvasNow = async () => {
      const c = await evaluate(`(function () {
        var c = document.getElementById('screen');
        var px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        var s = '';
        for (var i = 0; i < px.length; i += 0x8000) s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
        return { w: c.width, h: c.height, pixels: btoa(s) };
      })()`);
      c.px = Buffer.from(c.pixels, 'base64');
      return c;
    };
    await load('#e=' + 'x'.repeat(64));
    await waitFrames(40);
    const tooLong = await statusText();
    assert.ok(/^\d+x\d+ (VESA )?mode .*the share link's text: 64 characters, more than the 63 the edit line holds; nothing typed$/.test(tooLong),
      'a 64-character link: ' + tooLong);
    await load('#e=~1');
    await waitFrames(40);
    const tilde = await statusText();
    assert.ok(/the share link's text: character '~' is the console key: a text may only end with ~ \(to close the console\); nothing typed$/.test(tilde),
      '#e=~1: ' + tilde);
    // Nothing was typed, so the console is still open: Esc empties the line, and exit(7) runs.
    await tap(kNamed.Escape);
    await quickType('exit(7)');
    assert.strictEqual(await ended(), 'ended with status 7', '#e=~1, then Esc and exit(7)');
    // A ~ ending the link closes the console last: the whole frame is the native run's plot
    // with the console closed.
    await load('#e=sin(x)*x~');
    await waitFrames(90);
    assert.ok(!/nothing typed/.test(await statusText()), 'sin(x)*x~ is typed');
    const clean = await canvasNow();
    const cx = clean.w / refClosed.bmp.w, cy = clean.h / refClosed.bmp.h;
    assert.ok(Number.isInteger(cx) && Number.isInteger(cy), `canvas ${clean.w}x${clean.h}`);
    let cleanDiff = 0;
    for (let y = 0; y < refClosed.bmp.h; ++y)
      for (let x = 0; x < refClosed.bmp.w; ++x) {
        const want = refClosed.bmp.rgb[refClosed.bmp.index[y * refClosed.bmp.w + x]];
        const o = (y * cy * clean.w + x * cx) * 4;
        if (clean.px[o] !== want[0] || clean.px[o + 1] !== want[1] || clean.px[o + 2] !== want[2]) ++cleanDiff;
      }
    assert.strictEqual(cleanDiff, 0, '#e=sin(x)*x~ pixels differing from the native plot with the console closed');

    // Three F12 taps in one go: three screenshots, three names, each downloaded as itself.
    await load();
    await waitFrames(40);
    await evaluate(`window.__names = []; (function () { var offer = grapherPage.offerShot;
      grapherPage.offerShot = function (n, b) { window.__names.push(n); return offer.call(this, n, b); }; })(), 1`);
    for (let i = 0; i < 3; ++i) await tap(kNamed.F12);
    const names = await until('three screenshots', async () => {
      const n = await evaluate('window.__names');
      return n.length >= 3 ? n : null;
    }, 20000);
    await waitFrames(10);
    assert.strictEqual((await evaluate('window.__names')).length, 3, 'three taps, three screenshots: ' + names);
    assert.strictEqual(new Set(names).size, 3, 'three names: ' + names.join(', '));
    for (const n of names) {
      assert.ok(/^screenshoot\(\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\)( \d+)?\.bmp$/.test(n), 'screenshot name ' + n);
      await until('the download of ' + n, () => fs.existsSync(path.join(downloads, n)) &&
        fs.statSync(path.join(downloads, n)).size > 1078, 20000);
    }

    assert.deepStrictEqual(problems, [], 'no uncaught exceptions in the page');
    assert.deepStrictEqual(foreign, [], 'the page asks for nothing but itself');
    assert.ok(asked.every(u => /^\/grapher\.html(\?keymap=us)?$/.test(u) || u === '/favicon.ico'), 'asked for: ' + asked.join(' '));
    console.log('web e2e: ok (' + bmp.w + 'x' + bmp.h + ' at ' + sx + 'x, report ' + output + ')');
  } finally {
    // Closed through the protocol, Chromium ends its helpers and lets go of the profile;
    // whatever is left of its process group after that is ended by the group's id.
    const gone = chrome.proc.exitCode === null ? new Promise(r => chrome.proc.once('exit', r)) : null;
    if (client) {
      await client.send('Browser.close').catch(() => {});
      await client.close().catch(() => {});
    }
    if (gone) await Promise.race([gone, sleep(10000)]);
    try { process.kill(-chrome.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    server.close();
    // Chromium's helpers may still be letting go of the profile.
    fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
}

main().then(() => process.exit(0), e => {
  console.error('web e2e: FAIL: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
