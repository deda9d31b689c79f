// e2e.js -- grapher's web page end to end: served on 127.0.0.1, opened in headless Chromium,
// typed at with real key events over the DevTools protocol (and, as a phone, through its
// on-screen input and keys with touch), its canvas checked against the program's own
// screenshot of the same frame and its place on the screen against screenshots of the page,
// its exit report and end notice read off the page.
//
// node e2e.js --page DIR --grapher BIN --run-files DIR [--chromium PATH] [--shots DIR]
//   DIR/grapher.html is the page; BIN (the native grapher) runs the same keys headless in a
//   scratch directory for the reference plot and report; the page's screenshots of each
//   screen size tried are kept in --shots DIR (default: beside the page).

'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const CDP = require('chrome-remote-interface');
const { launchChromium, closeChromium } = require('./browser.js');

function parseArgs(argv) {
  const opt = { chromium: 'chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '').replace(/-(.)/g, (_, c) => c.toUpperCase());
    opt[key] = argv[i + 1];
  }
  for (const k of ['page', 'grapher', 'runFiles'])
    if (!opt[k]) throw new Error('missing --' + k.replace(/[A-Z]/g, c => '-' + c.toLowerCase()));
    else opt[k] = path.resolve(opt[k]);
  opt.shots = path.resolve(opt.shots || path.join(opt.page, 'e2e-shots'));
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

// ---- the page's screenshots, as Chromium takes them: 8-bit RGB or RGBA PNG -------------
function readPng(buf) {
  assert.strictEqual(buf.readUInt32BE(0), 0x89504e47, 'a PNG');
  let off = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (off + 8 <= buf.length) {
    const len = buf.readUInt32BE(off), kind = buf.toString('latin1', off + 4, off + 8);
    const data = buf.subarray(off + 8, off + 8 + len);
    if (kind === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      type = data[9];
      assert.ok(data[8] === 8 && (type === 2 || type === 6) && data[12] === 0, 'an 8-bit RGB(A) PNG, not interlaced');
    } else if (kind === 'IDAT') {
      idat.push(data);
    } else if (kind === 'IEND') {
      break;
    }
    off += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3, stride = w * bpp;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(w * h * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const cur = Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const q = a + b - c, qa = Math.abs(q - a), qb = Math.abs(q - b), qc = Math.abs(q - c);
        p = qa <= qb && qa <= qc ? a : qb <= qc ? b : c;
      }
      cur[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < w; ++x) cur.copy(rgb, (y * w + x) * 3, x * bpp, x * bpp + 3);
    prev = cur;
  }
  return { w, h, rgb };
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

// ---- what the sections after the first share: the page as the frame, a phone's screen ------
const kFrameW = 320, kFrameH = 200;  // mode 13h, where the plot is
const kTop = 32;  // the one-line console and its edge end above this row

// The canvas's pixels as the frame's own, RGB, sampled once per frame pixel.
async function canvasFrame(t) {
  const c = await t.evaluate(`(function () {
    var c = document.getElementById('screen');
    var px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    var s = '';
    for (var i = 0; i < px.length; i += 0x8000) s += String.fromCharCode.apply(null, px.subarray(i, i + 0x8000));
    return { w: c.width, h: c.height, pixels: btoa(s) };
  })()`);
  assert.ok(c.w % kFrameW === 0 && c.h % kFrameH === 0, `canvas ${c.w}x${c.h} holds the plot's frame`);
  const px = Buffer.from(c.pixels, 'base64'), fx = c.w / kFrameW, fy = c.h / kFrameH;
  const rgb = Buffer.alloc(kFrameW * kFrameH * 3);
  for (let y = 0; y < kFrameH; ++y)
    for (let x = 0; x < kFrameW; ++x) px.copy(rgb, (y * kFrameW + x) * 3, (y * fy * c.w + x * fx) * 4, (y * fy * c.w + x * fx) * 4 + 3);
  return rgb;
}

// Pixels of the plot (below the console's rows, or from row `from`) that differ.
function plotDiffers(a, b, from = kTop) {
  let n = 0;
  for (let i = from * kFrameW * 3; i < a.length; i += 3) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  return n;
}

function blackPixels(f) {
  let n = 0;
  for (let i = kTop * kFrameW * 3; i < f.length; i += 3) if (f[i] + f[i + 1] + f[i + 2] === 0) ++n;
  return n;
}

// A screen of w x h CSS pixels, in the browser of its device pixel ratio; a phone's is a
// touch screen.
async function useScreen(t, w, h, scale, touch) {
  t.use(scale === 1 ? t.desktop : t.phone);
  await t.Emulation.setDeviceMetricsOverride({ width: w, height: h, deviceScaleFactor: 0, mobile: touch });
  await t.Emulation.setTouchEmulationEnabled({ enabled: touch, maxTouchPoints: touch ? 5 : 1 });
}

// A finger's tap in the middle of an element, as the touch screen reports it.
async function tapOn(t, selector) {
  const b = await t.evaluate(`(function () { var r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  await t.Input.dispatchTouchEvent({ type: 'touchStart', touchPoints: [{ x: b.x, y: b.y }] });
  await t.Input.dispatchTouchEvent({ type: 'touchEnd', touchPoints: [] });
}

const onScreenKey = usage => '#touchkeys button[data-usage="' + usage + '"]';

// ---- an idle page draws nothing, while the machine's frames go on --------------------
// Every frame the page draws is counted, with whether it is the one drawn before, and every
// frame the machine presents (each asks the page for its room once).
async function idlePageDrawsNothing(t) {
  const { evaluate, load, waitFrames, press } = t;
  await load('#e=sin(x)*x');
  await waitFrames(60);
  await evaluate(`(function () {
    var show = grapherPage.showFrame, last = null;
    window.__draws = 0; window.__redraws = 0;
    grapherPage.showFrame = function (rgba) {
      var h = 0;
      for (var i = 0; i < rgba.length; i += 4) h = (h * 31 + rgba[i] + rgba[i + 1] * 7 + rgba[i + 2] * 13) | 0;
      ++window.__draws;
      if (h === last) ++window.__redraws;
      last = h;
      return show.apply(this, arguments);
    };
    var room = grapherPage.areaWidth;
    window.__presented = 0;
    grapherPage.areaWidth = function () { ++window.__presented; return room.apply(this, arguments); };
    return 1;
  })()`);
  const counts = () => evaluate('({ draws: window.__draws, redraws: window.__redraws, presented: window.__presented, ticks: window.__ticks })');
  const over = async n => {
    const a = await counts();
    await waitFrames(n);
    const b = await counts();
    const ticks = b.ticks - a.ticks;
    return { draws: b.draws - a.draws, redraws: b.redraws - a.redraws, ticks, machine: b.presented - a.presented };
  };
  await press(kNamed.Backquote);  // the console closes: the plot alone
  await waitFrames(60);
  const idle = await over(120);
  assert.strictEqual(idle.draws, 0, "an idle plot is never drawn again: " + JSON.stringify(idle));
  assert.ok(Math.abs(idle.machine - idle.ticks) <= idle.ticks / 10 + 2,
    "the machine still runs a frame each display frame: " + JSON.stringify(idle));
  await press(kNamed.Backquote);  // open again: its cursor blinks
  await waitFrames(60);
  const blink = await over(120);
  assert.ok(blink.draws >= 5 && blink.draws <= blink.ticks / 2, 'the blinking cursor is drawn when it changes: ' + JSON.stringify(blink));
  assert.strictEqual(blink.redraws, 0, 'no frame drawn is the one drawn before it');

  // Behind another tab the page is hidden: the browser gives it no display frames, and the
  // machine waits for them (no timer of the page's keeps it going); back in front, it runs.
  const cover = await CDP.New({ port: t.devPort, host: '127.0.0.1', url: 'about:blank' });
  await until('the page hidden', () => evaluate('document.hidden'), 10000);
  await sleep(300);
  const hiddenFrom = await counts();
  await sleep(2000);
  const hiddenTo = await counts();
  assert.strictEqual(hiddenTo.presented - hiddenFrom.presented, 0, 'a hidden page runs no frames');
  assert.strictEqual(hiddenTo.draws - hiddenFrom.draws, 0, 'a hidden page draws nothing');
  await CDP.Close({ port: t.devPort, host: '127.0.0.1', id: cover.id });
  await until('the page shown again', async () => !(await evaluate('document.hidden')), 10000);
  const shown = await over(30);
  assert.ok(shown.machine >= 20, 'shown again, the machine runs on: ' + JSON.stringify(shown));
}

// ---- the frame on every screen: the largest whole factor beside the keys ---------------
// Each screen size's page is kept as a screenshot, and checked on it: the canvas at the
// largest whole factor of the frame that fits the room left beside the header and the
// keys, centred in it, on the screen, every device pixel its frame pixel (crisp).
async function theFrameOnEveryScreen(t) {
  const { evaluate, load, waitFrames } = t;
  fs.mkdirSync(t.opt.shots, { recursive: true });
  const screens = [
    { name: 'phone-upright-390x844', w: 390, h: 844, scale: 3, touch: true },
    { name: 'phone-sideways-844x390', w: 844, h: 390, scale: 3, touch: true },
    { name: 'desktop-1280x1024', w: 1280, h: 1024, scale: 1, touch: false },
    { name: 'desktop-1920x1080', w: 1920, h: 1080, scale: 1, touch: false },
  ];
  for (const sc of screens) {
    await useScreen(t, sc.w, sc.h, sc.scale, sc.touch);
    await load('#e=sin(x)*x');
    await waitFrames(60);
    const geo = await evaluate(`(function () {
      function r(el) { var b = el.getBoundingClientRect(); return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height }; }
      var t = document.getElementById('touch');
      return { area: r(document.getElementById('area')), canvas: r(document.getElementById('screen')),
        keys: t.hidden ? null : r(t), dpr: devicePixelRatio };
    })()`);
    const png = Buffer.from((await t.Page.captureScreenshot({ format: 'png' })).data, 'base64');
    fs.writeFileSync(path.join(t.opt.shots, sc.name + '.png'), png);
    const img = readPng(png), frame = await canvasFrame(t), d = sc.scale;
    const what = sc.name + ' ' + JSON.stringify(geo);
    assert.strictEqual(geo.dpr, d, what);
    assert.ok(img.w === sc.w * d && img.h === sc.h * d, `${sc.name}: screenshot ${img.w}x${img.h}`);
    const aw = Math.floor(geo.area.width * d + 0.01), ah = Math.floor(geo.area.height * d + 0.01);
    const k = Math.min(Math.floor(aw / kFrameW), Math.floor(ah / kFrameH));
    assert.ok(k >= 1, what);
    const x0 = Math.round(geo.canvas.left * d), y0 = Math.round(geo.canvas.top * d);
    const cw = Math.round(geo.canvas.width * d), ch = Math.round(geo.canvas.height * d);
    assert.ok(cw === kFrameW * k && ch === kFrameH * k, `${sc.name}: shown ${cw}x${ch} device pixels, want x${k}: ${what}`);
    assert.ok(Math.abs(x0 - (geo.area.left * d + (aw - cw) / 2)) <= 1 && Math.abs(y0 - (geo.area.top * d + (ah - ch) / 2)) <= 1,
      `${sc.name}: centred in the room for it: ${what}`);
    assert.ok(x0 >= 0 && y0 >= 0 && x0 + cw <= img.w && y0 + ch <= img.h, `${sc.name}: on the screen: ${what}`);
    if (sc.touch) {
      assert.ok(geo.keys, `${sc.name}: a touch screen shows the on-screen keys`);
      assert.ok(geo.area.bottom <= geo.keys.top + 0.5 && geo.keys.bottom <= sc.h + 0.5, `${sc.name}: the keys below the frame, on the screen: ${what}`);
    } else {
      assert.strictEqual(geo.keys, null, `${sc.name}: a screen with a keyboard does not show the on-screen keys`);
    }
    let bad = 0, firstBad = '';
    for (let y = kTop; y < kFrameH; ++y)
      for (let x = 0; x < kFrameW; ++x) {
        const want = frame.subarray((y * kFrameW + x) * 3, (y * kFrameW + x) * 3 + 3);
        for (let j = 0; j < k; ++j)
          for (let i = 0; i < k; ++i) {
            const o = ((y0 + y * k + j) * img.w + x0 + x * k + i) * 3;
            if (img.rgb[o] !== want[0] || img.rgb[o + 1] !== want[1] || img.rgb[o + 2] !== want[2]) {
              if (!bad) firstBad = `frame (${x},${y}) at (${x0 + x * k + i},${y0 + y * k + j}): ${[...img.rgb.subarray(o, o + 3)]}, want ${[...want]}`;
              ++bad;
            }
          }
      }
    assert.strictEqual(bad, 0, `${sc.name}: screen pixels not their frame pixel (crisp x${k}): ${bad}, first ${firstBad}`);
  }
}

// ---- a phone: typing through the on-screen input, the on-screen keys, the end ----------
async function typingOnAPhone(t) {
  const { evaluate, load, ended, endNotice, waitFrames } = t;
  await useScreen(t, 390, 844, 3, true);
  await load('#e=sin(x)*x');
  await waitFrames(60);
  const linkedOnPhone = await canvasFrame(t);
  await load();
  await waitFrames(40);
  const phone = await evaluate(`({ help: document.getElementById('keys').textContent.replace(/\\s+/g, ' '),
    keys: !document.getElementById('touch').hidden,
    labels: Array.from(document.querySelectorAll('#touchkeys button')).map(function (b) { return b.textContent; }) })`);
  assert.ok(phone.keys, 'the phone shows the on-screen input and keys');
  assert.deepStrictEqual(phone.labels, ['Esc', '~', 'F12', 'Enter', '\u2190', '\u2192', '\u2191', '\u2193']);
  for (const word of ['Tap', 'type', 'console', 'F12', 'screenshot', 'Esc', 'ends'])
    assert.ok(phone.help.includes(word), 'the phone\'s help mentions ' + word + ': ' + phone.help);
  assert.ok(!phone.help.includes('left of 1'), 'the phone\'s help names no key it lacks: ' + phone.help);
  await tapOn(t, '#typein');
  assert.strictEqual(await evaluate('document.activeElement && document.activeElement.id'), 'typein',
    'a tap on the input gives it the focus, and with it the system keyboard');
  // Markup typed there is only key presses: nothing of it enters the page.
  const elements = await evaluate('document.getElementsByTagName("*").length');
  await t.Input.insertText({ text: '<b>i</b>' });
  assert.strictEqual(await evaluate('document.getElementsByTagName("*").length'), elements, 'typed markup adds nothing to the page');
  assert.strictEqual(await evaluate('document.getElementById("typein").value'), '', 'the input keeps nothing');
  await tapOn(t, onScreenKey(41));  // Esc, the console open: the line is emptied
  assert.strictEqual(await evaluate('document.activeElement && document.activeElement.id'), 'typein',
    'an on-screen key leaves the focus (and the system keyboard) with the input');
  // An input method composing a word sends it as it grows, then commits it; then single
  // characters as a phone keyboard sends them, one too many, and its Backspace.
  for (const word of ['s', 'si', 'sin']) await t.Input.imeSetComposition({ text: word, selectionStart: word.length, selectionEnd: word.length });
  await t.Input.insertText({ text: 'sin' });
  for (const ch of '(x)*xx') await t.Input.insertText({ text: ch });
  assert.strictEqual(await evaluate('document.getElementById("typein").value'), '', 'the input keeps nothing');
  for (const type of ['keyDown', 'keyUp'])
    await t.Input.dispatchKeyEvent({ type, key: 'Backspace', code: '', windowsVirtualKeyCode: 8, nativeVirtualKeyCode: 8 });
  await waitFrames(40);
  const typedOnPhone = await canvasFrame(t);
  assert.strictEqual(plotDiffers(typedOnPhone, linkedOnPhone), 0, 'sin(x)*x typed on the phone draws the share link\'s curve');
  assert.ok(blackPixels(typedOnPhone) > 400, 'the curve is drawn');
  await tapOn(t, onScreenKey(40));  // Enter: the line is entered and comes back
  await waitFrames(10);
  await tapOn(t, onScreenKey(53));  // the console key: the console closes
  await waitFrames(45);
  const lastOnPhone = await canvasFrame(t);
  await tapOn(t, onScreenKey(41));  // Esc with the console closed ends the program
  assert.strictEqual(await ended(), 'ended with status 0', 'the on-screen Esc with the console closed ends');
  const phoneEnd = await endNotice();
  assert.ok(phoneEnd.shown && phoneEnd.status === 'grapher ended with status 0' && /^\d+,[0-9a-f]+$/.test(phoneEnd.report),
    'the end notice: ' + JSON.stringify(phoneEnd));
  assert.ok(phoneEnd.box.left >= 0 && phoneEnd.box.right <= 390 && phoneEnd.box.top >= 0 && phoneEnd.box.bottom <= 844,
    'the notice is on the phone\'s screen');
  assert.strictEqual(plotDiffers(await canvasFrame(t), lastOnPhone, 0), 0, 'the notice stands over the last frame');
  // Start again: a fresh program (its history holds nothing, so Up brings nothing back
  // before exit(4) is typed).
  await tapOn(t, '#again');
  await until('a running program again', async () => /^grapher - \d+x\d+ /.test(await evaluate('document.title')) &&
    await evaluate('document.getElementById("ended").hidden'), 30000);
  await waitFrames(40);
  await tapOn(t, '#typein');
  await tapOn(t, onScreenKey(82));
  for (const ch of 'exit(4)') await t.Input.insertText({ text: ch });
  assert.strictEqual(await ended(), 'ended with status 4', 'the program started again ends with its exit(4)');
  assert.strictEqual((await endNotice()).status, 'grapher ended with status 4');
  await useScreen(t, 1280, 1024, 1, false);
}

// ---- Record and Save keys: the display as a WebM video, the keys as a key script --------
// Both buttons clicked as a user clicks them.  The keys saved after the run has ended are a
// key script that the native program replays to the same end.
async function recordingAndSavedKeys(t) {
  const { evaluate, load, ended, waitFrames, press, type } = t;
  const click = async id => {
    const b = await evaluate(`(function () { var e = document.getElementById(${JSON.stringify(id)}),
        r = e.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, shown: !e.hidden && r.width > 0,
        label: e.textContent }; })()`);
    assert.ok(b.shown, id + ' is shown');
    for (const kind of ['mousePressed', 'mouseReleased'])
      await t.Input.dispatchMouseEvent({ type: kind, x: b.x, y: b.y, button: 'left', clickCount: 1 });
    return b.label;
  };
  await load();
  await waitFrames(40);
  assert.strictEqual(await click('record'), 'Record');
  await until('the recording', () => evaluate('document.getElementById("record").getAttribute("aria-pressed") === "true"'), 5000);
  assert.notStrictEqual(await evaluate('document.activeElement && document.activeElement.id'), 'record',
    'the Record button lets go of the focus');
  await type('cos(x)');
  await waitFrames(20);
  assert.strictEqual(await click('record'), 'Stop recording');
  const video = path.join(t.downloads, 'grapher.webm');
  await until('the WebM download', () => fs.existsSync(video) && fs.statSync(video).size > 0, 20000);
  const head = fs.readFileSync(video);
  assert.strictEqual(head.subarray(0, 4).toString('hex'), '1a45dfa3', 'the download is a WebM (EBML) file');
  assert.ok(head.includes(Buffer.from('webm')), 'its document type is webm');
  assert.strictEqual(await evaluate('document.getElementById("record").textContent'), 'Record');

  // The keys: Esc, then exit(9), ends the run; the saved script replays it natively.
  await press(kNamed.Escape);
  await type('exit(9)');
  assert.strictEqual(await ended(), 'ended with status 9');
  await click('savekeys');
  const keys = path.join(t.downloads, 'grapher.keys');
  await until('the keys download', () => fs.existsSync(keys) && fs.statSync(keys).size > 0, 20000);
  const script = fs.readFileSync(keys, 'latin1');
  assert.ok(script.startsWith('# keys recorded by grapher'), 'a recorded key script: ' + script.slice(0, 80));
  for (const step of ['down c\n', 'down lshift\n', 'down 9\n', 'down esc\n', 'down 0\n'])
    assert.ok(script.includes(step), 'the key script holds ' + JSON.stringify(step));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'grapher-web-keys-'));
  for (const f of ['c.cf', 'a.cfg', 'a2.cfg']) fs.copyFileSync(path.join(t.opt.runFiles, f), path.join(dir, f));
  const r = childProcess.spawnSync(t.opt.grapher, ['--headless', '--keys', keys], { cwd: dir, encoding: 'latin1' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.strictEqual(r.status, 9, 'the saved keys replayed natively end as the page did: ' + (r.error || r.signal || '') + r.stderr);
}

// ---- Start again keeps the share link's text ------------------------------------------
async function startAgainTypesTheLinkAgain(t) {
  const { evaluate, ended, send } = t;
  await t.Page.navigate({ url: 'about:blank' });
  await t.Page.navigate({ url: 'http://127.0.0.1:' + t.port + '/grapher.html#e=exit(5)' });
  assert.strictEqual(await ended(), 'ended with status 5', 'the share link exit(5)');
  await evaluate(`window.__notices = 0; new MutationObserver(function () {
      if (!document.getElementById('ended').hidden) ++window.__notices;
    }).observe(document.getElementById('ended'), { attributes: true, attributeFilter: ['hidden'] }); 1`);
  assert.strictEqual(await evaluate('document.activeElement && document.activeElement.id'), 'again', 'Start again has the focus');
  // Enter, as the keyboard sends it (with its character), presses the focused button.
  await t.Input.dispatchKeyEvent({ type: 'keyDown', code: 'Enter', key: 'Enter', text: '\r',
    windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 });
  await send('keyUp', kNamed.Enter, 0);
  await until('the second run\'s end', () => evaluate('window.__notices >= 1'), 30000);
  assert.strictEqual(await ended(), 'ended with status 5', 'started again, the share link is typed again');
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
  // A desktop browser, and a phone's: one with three device pixels to a CSS pixel for real
  // (lays out in device pixels, as a phone's browser does; an emulated ratio does not).
  const chrome = launchChromium(opt.chromium, path.join(tmp, 'profile'),
    ['--window-size=1280,1024', '--force-device-scale-factor=1']);
  const phoneChrome = launchChromium(opt.chromium, path.join(tmp, 'phone-profile'),
    ['--window-size=390,844', '--force-device-scale-factor=3']);
  let client, phoneClient;
  try {
    client = await CDP({ port: await chrome.port, host: '127.0.0.1' });
    phoneClient = await CDP({ port: await phoneChrome.port, host: '127.0.0.1' });

    const problems = [];
    const foreign = [];
    let Page, Runtime, Network, Input, Emulation;
    // The browser the steps below talk to; each one's page is watched from the start.
    const watch = async c => {
      c.Runtime.exceptionThrown(e => problems.push(e.exceptionDetails.text + ' ' +
        (e.exceptionDetails.exception ? e.exceptionDetails.exception.description : '')));
      c.Network.requestWillBeSent(e => {
        if (!e.request.url.startsWith('http://127.0.0.1:' + port + '/') && !e.request.url.startsWith('blob:') &&
            !e.request.url.startsWith('data:'))
          foreign.push(e.request.url);
      });
      await Promise.all([c.Page.enable(), c.Runtime.enable(), c.Network.enable()]);
    };
    const use = c => ({ Page, Runtime, Network, Input, Emulation } = c);
    await watch(client);
    await watch(phoneClient);
    use(client);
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
      // Null-safe: a page still being replaced (a load, a reload under load) has no status yet.
      const s = await evaluate('(document.getElementById("status") || {}).textContent || ""');
      return /^ended/.test(s) ? s : null;
    }, 20000);
    // The notice over the last frame: its lines, its button, and where it and the canvas are.
    const endNotice = () => evaluate(`(function () {
      var e = document.getElementById('ended'), r = function (el) { var b = el.getBoundingClientRect();
        return { left: b.left, top: b.top, right: b.right, bottom: b.bottom }; };
      return { shown: !e.hidden && e.getBoundingClientRect().width > 0,
        status: document.getElementById('endstatus').textContent,
        report: document.getElementById('endreport').textContent.trim(),
        button: document.getElementById('again').textContent,
        box: r(e), canvas: r(document.getElementById('screen')) };
    })()`);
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

    // The canvas holds the frame itself and is shown at a whole multiple of it, the same
    // across and down, with crisp pixels (the browser blows it up, nearest-neighbour).
    assert.ok(shot.w === bmp.w && shot.h === bmp.h, `canvas ${shot.w}x${shot.h} holds the ${bmp.w}x${bmp.h} frame`);
    const sx = shot.w / bmp.w, sy = shot.h / bmp.h;
    const shown = shot.cssW / bmp.w;
    assert.ok(shown === Math.floor(shown) && shown === shot.cssH / bmp.h && shown >= 2,
      `the 1280x1024 page shows the frame scaled by the same whole factor across and down: ${shot.cssW}x${shot.cssH}`);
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
    const notice = await endNotice();
    assert.ok(notice.shown, 'the end is said over the frame');
    assert.strictEqual(notice.status, 'grapher ended with status 0');
    assert.strictEqual(notice.button, 'Start again');
    const output = notice.report;
    assert.ok(/^\d+,[0-9a-f]+$/.test(output), 'the exit report under the notice: ' + JSON.stringify(output));
    // The limit is the region's, the same everywhere; the bytes in use are not, since the
    // heap's records hold addresses, 4 bytes wide in wasm32 and 8 in the native build.
    const [used, limit] = output.split(',');
    assert.strictEqual(limit, ref.report.trim().split(',')[1], 'the region limit of the native run');
    assert.ok(Number(used) > 0 && Number(used) <= Number(ref.report.split(',')[0]), 'bytes in use: ' + used);
    // The last picture the program drew stays under the notice (the exit handler's text
    // screen, a lone cursor, is not shown), and the notice stands inside it.
    const last = await evaluate(`(function () { var c = document.getElementById('screen');
      return { w: c.width, h: c.height, mode: grapherPage.mode() }; })()`);
    assert.ok(last.w === bmp.w && last.h === bmp.h, `the last frame's canvas ${last.w}x${last.h}`);
    assert.strictEqual(last.mode, '320x200 mode 13h', 'the page still names the plot\'s mode');
    assert.ok(notice.box.left >= notice.canvas.left && notice.box.right <= notice.canvas.right &&
      notice.box.top >= notice.canvas.top && notice.box.bottom <= notice.canvas.bottom, 'the notice stands over the frame');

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
    const report2 = (await endNotice()).report;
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

    // The page at rest, on every screen and on a phone, and started again.
    const t = { evaluate, load, ended, endNotice, waitFrames, press, send, type, opt, port, downloads, use,
      desktop: client, phone: phoneClient, client, devPort: await chrome.port,
      get Page() { return Page; }, get Input() { return Input; }, get Emulation() { return Emulation; } };
    await idlePageDrawsNothing(t);
    await theFrameOnEveryScreen(t);
    await typingOnAPhone(t);
    await startAgainTypesTheLinkAgain(t);
    await recordingAndSavedKeys(t);

    // Three F12 taps in one go, all sent before the page's next frame: three screenshots,
    // three names, each downloaded as itself.
    await load();
    await waitFrames(40);
    await evaluate(`window.__names = []; (function () { var offer = grapherPage.offerShot;
      grapherPage.offerShot = function (n, b) { window.__names.push(n); return offer.call(this, n, b); }; })(), 1`);
    const taps = [];
    for (let i = 0; i < 3; ++i) taps.push(send('rawKeyDown', kNamed.F12, 0), send('keyUp', kNamed.F12, 0));
    await Promise.all(taps);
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
    await closeChromium(phoneChrome, phoneClient, null);
    await closeChromium(chrome, client, tmp);
    server.close();
  }
}

main().then(() => process.exit(0), e => {
  console.error('web e2e: FAIL: ' + (e && e.stack ? e.stack : e));
  process.exit(1);
});
