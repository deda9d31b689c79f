// browser.js -- headless Chromium for the page's browser test and its idle benchmark: started
// on a private profile with the DevTools port on 127.0.0.1, and ended with its whole group.

'use strict';

const childProcess = require('child_process');
const fs = require('fs');

const sleep = ms => new Promise(r => setTimeout(r, ms));

// Starts Chromium at about:blank; port resolves to its DevTools port.  extraArgs go before
// the page (a window size, device scale flags).
function launchChromium(bin, profile, extraArgs = []) {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
    '--user-data-dir=' + profile, '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1',
    ...extraArgs, 'about:blank'];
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

// Closed through the protocol, Chromium ends its helpers and lets go of the profile;
// whatever is left of its process group after that is ended by the group's id.
async function closeChromium(chrome, client, profile) {
  const gone = chrome.proc.exitCode === null ? new Promise(r => chrome.proc.once('exit', r)) : null;
  if (client) {
    await client.send('Browser.close').catch(() => {});
    await client.close().catch(() => {});
  }
  if (gone) await Promise.race([gone, sleep(10000)]);
  try { process.kill(-chrome.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
  // Chromium's helpers may still be letting go of the profile.
  if (profile) fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

module.exports = { launchChromium, closeChromium, sleep };
