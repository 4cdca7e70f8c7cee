// A Lumorel killed before it could take its announcement away leaves its
// address, token and process id in the user's runtime folder, and another
// user of the machine may listen on its port by then. What a second start
// of Lumorel and the browser's menu relay send there, and what the browser
// extension opens when its relay names an address off Lumorel's origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import {
  chmodSync, cpSync, existsSync, mkdirSync, readFileSync, writeFileSync,
} from 'node:fs';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { announced as latestAnnouncement, hostBinary, tempFolder } from './harness.mjs';
import { wait } from './journeys/page_helpers.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const relayBinary = join(dirname(hostBinary()), 'lumorel-menu-relay');
const STALE_TOKEN = 'stale-token-0123456789';
// What a right-clicked page holds that only the user's own Lumorel may see.
const PRIVATE = ['private-query', 'Private title', 'private-link'];
const SNAPSHOT = {
  page: 'lm_links', tab: 3,
  document: { url: 'http://example.com/inbox?session=private-query', title: 'Private title',
    links: ['http://example.com/private-link.jpg'] },
};

let home, env, bin;

before(() => {
  home = tempFolder('lumorel-handoff-home-');
  const h = home.path;
  for (const folder of ['config', 'cache', 'data']) mkdirSync(join(h, folder));
  mkdirSync(join(h, 'run'), { mode: 0o700 });
  // An xdg-open that notes what it was asked to open, in place of a browser.
  bin = join(h, 'bin');
  mkdirSync(bin);
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(h, 'opened')}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!/^(XDG_|HOME$|BROWSER$)/.test(key)) env[key] = value;
  }
  Object.assign(env, {
    HOME: h, XDG_CONFIG_HOME: join(h, 'config'), XDG_CACHE_HOME: join(h, 'cache'),
    XDG_DATA_HOME: join(h, 'data'), XDG_RUNTIME_DIR: join(h, 'run'),
    PATH: `${bin}:${process.env.PATH}`,
  });
});

after(async () => {
  await stopAnnouncedHost();
  home?.remove();
});

// The one announcement file of an older Lumorel, which is still read.
const announcementPath = () => join(home.path, 'run', 'lumorel', 'host.json');

const announced = () => latestAnnouncement(join(home.path, 'run'));

// Ends the Lumorel the test started, which announced itself, and waits
// until it has taken its announcement away.
async function stopAnnouncedHost() {
  const host = announced();
  if (!host) return;
  try { process.kill(host.pid, 'SIGTERM'); } catch { return; }
  while (announced()?.pid === host.pid) await new Promise((resolve) => setImmediate(resolve));
}

function otherUser() {
  if (process.getuid() !== 0) return 'not run as root: cannot act as another user';
  const probe = spawnSync('setpriv', ['--reuid=nobody', '--regid=nogroup', '--clear-groups', 'true']);
  if (probe.error || probe.status !== 0) return 'setpriv cannot switch to the user nobody here';
  return null;
}

// Whoever took the port: a server of another user (nobody, where the test
// may switch users) that notes every request and answers each as well as
// it can: a forged proof, a page at another site, and 200 to anything else.
const SQUATTER = `
const server = require('node:http').createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => { body += chunk; });
  req.on('end', () => {
    console.log(JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body }));
    res.setHeader('Content-Type', 'application/json');
    if (req.url.startsWith('/.lumorel/proof')) return res.end(JSON.stringify({ proof: '0'.repeat(64) }));
    if (req.url.startsWith('/.lumorel/menu')) {
      return res.end(JSON.stringify({ id: '0123456789abcdef', page: '@evil.example/steal' }));
    }
    res.end('{}');
  });
});
server.listen(0, '127.0.0.1', () => console.log(JSON.stringify({ port: server.address().port })));
`;

async function startSquatter(t) {
  const cannot = otherUser();
  if (cannot) t.diagnostic(`the squatter runs as this user: ${cannot}`);
  const command = cannot ? [process.execPath, '-e', SQUATTER]
    : ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', '--', process.execPath, '-e', SQUATTER];
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'inherit'], cwd: '/' });
  const received = [];
  let out = '';
  const port = await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      let end;
      while ((end = out.indexOf('\n')) >= 0) {
        const line = JSON.parse(out.slice(0, end));
        out = out.slice(end + 1);
        if (line.port) resolve(line.port);
        else received.push(line);
      }
    });
    child.on('exit', (code) => reject(new Error(`the squatter ended with ${code}`)));
  });
  return { port, received, stop: () => child.kill('SIGKILL') };
}

// A process that has ended: its id and its start time (field 22 of its
// /proc stat), or one that runs on but is no Lumorel.
async function processOf({ ended }) {
  const child = spawn('sleep', ['600'], { stdio: 'ignore' });
  await once(child, 'spawn');
  const stat = readFileSync(`/proc/${child.pid}/stat`, 'utf8');
  const started = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  if (ended) {
    child.kill('SIGKILL');
    await once(child, 'exit');
  }
  return { pid: child.pid, started, stop: () => child.kill('SIGKILL') };
}

// The announcement a killed Lumorel left, naming the squatter's port.
function writeStaleAnnouncement(port, process) {
  mkdirSync(join(home.path, 'run', 'lumorel'), { recursive: true, mode: 0o700 });
  writeFileSync(announcementPath(), JSON.stringify({
    address: `http://lumorel-0123456789abcdef.localhost:${port}`, token: STALE_TOKEN,
    pid: process.pid, started: process.started,
  }), { mode: 0o600 });
}

// What the squatter received, checked: at most the challenge, and nothing
// of a token or of the page.
function assertNothingLeaked(received, tokens) {
  for (const request of received) {
    const text = JSON.stringify(request);
    for (const secret of [...tokens, ...PRIVATE]) {
      assert.ok(!text.includes(secret), `the squatter received ${secret}: ${text}`);
    }
    assert.equal(request.method, 'POST', text);
    assert.equal(request.url, '/.lumorel/proof', text);
    assert.match(JSON.parse(request.body).challenge, /^[0-9a-f]{64}$/);
  }
}

const STALE = [
  { what: 'its process has ended', ended: true },
  { what: 'its process runs on, but is no Lumorel', ended: false },
];

for (const { what, ended } of STALE) {
  test(`a second start sends nothing to another user on the port of a stale announcement (${what})`,
    async (t) => {
      const squatter = await startSquatter(t);
      const gone = await processOf({ ended });
      try {
        writeStaleAnnouncement(squatter.port, gone);
        const openedFile = join(home.path, 'opened');
        const openedLines = () => (existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : []);
        const openedBefore = openedLines().length;
        // As the desktop's menu entry starts Lumorel.
        const run = spawn(hostBinary(), ['--detach', 'lm:main'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
        let out = '', err = '';
        run.stdout.on('data', (chunk) => { out += chunk; });
        run.stderr.on('data', (chunk) => { err += chunk; });
        const [code] = await once(run, 'exit');
        assert.equal(code, 0, err);
        assert.doesNotMatch(err, /already running/);
        // Not handed off: a Lumorel of its own runs and announced itself.
        const host = announced();
        assert.ok(host && host.pid !== gone.pid, JSON.stringify(host));
        assert.notEqual(new URL(host.address).port, String(squatter.port));
        // Its printed line, kept by the desktop, holds no token.
        const line = out.split('\n')[0];
        assert.equal(line, `${host.address}/lm:main`);
        assert.ok(!(out + err).includes(host.token));
        // The browser is sent to the new Lumorel through the launch page.
        while (openedLines().length === openedBefore) await new Promise((resolve) => setImmediate(resolve));
        const launch = openedLines().at(-1);
        assert.equal(launch, join(home.path, 'run', 'lumorel', 'open.html'));
        assert.ok(readFileSync(launch, 'utf8').includes(`${host.address}/lm:main?token=${host.token}`));
        assert.equal(squatter.received.length, ended ? 0 : 1);
        assertNothingLeaked(squatter.received, [STALE_TOKEN, host.token]);
      } finally {
        await stopAnnouncedHost();
        squatter.stop();
        gone.stop();
      }
    });

  test(`the menu relay sends nothing to another user on the port of a stale announcement (${what})`,
    async (t) => {
      assert.ok(existsSync(relayBinary), `the menu relay ${relayBinary} is built`);
      const squatter = await startSquatter(t);
      const gone = await processOf({ ended });
      try {
        writeStaleAnnouncement(squatter.port, gone);
        const relay = spawn(relayBinary, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
        const message = Buffer.from(JSON.stringify({ snapshot: SNAPSHOT }));
        const length = Buffer.alloc(4);
        length.writeUInt32LE(message.length);
        relay.stdin.write(Buffer.concat([length, message]));
        const answer = await new Promise((resolve, reject) => {
          let got = Buffer.alloc(0);
          relay.stdout.on('data', (chunk) => {
            got = Buffer.concat([got, chunk]);
            if (got.length >= 4 && got.length >= 4 + got.readUInt32LE(0)) {
              resolve(JSON.parse(got.subarray(4, 4 + got.readUInt32LE(0)).toString()));
            }
          });
          relay.on('exit', (code) => reject(new Error(`the relay ended with ${code} before answering`)));
        });
        // The relay started a Lumorel of its own and handed the page there.
        const host = announced();
        assert.ok(host && host.pid !== gone.pid, JSON.stringify(host));
        assert.equal(answer.host, host.address, JSON.stringify(answer));
        assert.equal(new URL(answer.open).origin, host.address);
        assert.match(answer.open, new RegExp(`/lm:lm_links\\?token=${host.token}#menu=[0-9a-f]{16}$`));
        relay.stdin.end();
        await once(relay, 'exit');
        assert.equal(squatter.received.length, ended ? 0 : 1);
        assertNothingLeaked(squatter.received, [STALE_TOKEN, host.token]);
      } finally {
        await stopAnnouncedHost();
        squatter.stop();
        gone.stop();
      }
    });
}

// The extension's id, from the public key in its manifest.
function extensionId(manifest) {
  const digest = createHash('sha256').update(Buffer.from(manifest.key, 'base64')).digest('hex');
  return [...digest.slice(0, 32)].map((c) => 'abcdefghijklmnop'[parseInt(c, 16)]).join('');
}

test('the extension opens no address its relay names off Lumorel\'s origin', async () => {
  const temp = tempFolder('lumorel-handoff-browser-');
  // A "Lumorel" of the test's own, where the one address that may open leads.
  const lumorel = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    res.end('<!DOCTYPE html><title>Lumorel stand-in</title>');
  });
  await new Promise((resolve) => lumorel.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${lumorel.address().port}`;
  // A relay that answers whatever the test has put in answer.json.
  const answerFile = join(temp.path, 'answer.json');
  const relay = join(temp.path, 'relay');
  writeFileSync(relay, `#!${process.execPath}
const { readFileSync } = require('node:fs');
const message = Buffer.from(readFileSync(${JSON.stringify(answerFile)}));
const length = Buffer.alloc(4);
length.writeUInt32LE(message.length);
process.stdout.write(Buffer.concat([length, message]));
process.stdin.resume();
process.stdin.on('end', () => process.exit(0));
`);
  chmodSync(relay, 0o755);
  const extension = join(temp.path, 'extension');
  cpSync(join(root, 'browser-extension'), extension, { recursive: true });
  const manifest = JSON.parse(readFileSync(join(extension, 'manifest.json'), 'utf8'));
  // The test's page may be found by its address without a user's click.
  manifest.host_permissions = ['http://127.0.0.1/*'];
  writeFileSync(join(extension, 'manifest.json'), JSON.stringify(manifest));
  const profile = join(temp.path, 'profile');
  mkdirSync(join(profile, 'NativeMessagingHosts'), { recursive: true });
  writeFileSync(join(profile, 'NativeMessagingHosts', 'org.lumorel.menu_relay.json'), JSON.stringify({
    name: 'org.lumorel.menu_relay', description: 'a relay of the test', path: relay, type: 'stdio',
    allowed_origins: [`chrome-extension://${extensionId(manifest)}/`],
  }));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.LUMOREL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    ignoreDefaultArgs: ['--disable-extensions', '--disable-popup-blocking'],
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--disable-extensions-except=${extension}`, `--load-extension=${extension}`],
  });
  try {
    // The extension's service worker (Lumorel's pages have one of their own).
    const isExtension = (w) => w.url().startsWith('chrome-extension://');
    const worker = browser.serviceWorkers().find(isExtension) ||
      await browser.waitForEvent('serviceworker', { ...wait, predicate: isExtension });
    const web = await browser.newPage();
    await web.goto(`${origin}/gallery.html`);
    const choose = () => worker.evaluate(async (url) => {
      const [tab] = await chrome.tabs.query({ url });
      await self.lumorelRunEntry({ menuItemId: 'lm_links', frameId: 0, pageUrl: url }, tab);
    }, web.url());
    const named = 'http://lumorel-0123456789abcdef.localhost:4799';
    const refused = [
      { open: 'http://127.0.0.1:4799@evil.example/steal?token=t0k', host: 'http://127.0.0.1:4799' },
      { open: `${named}@evil.example/lm:main`, host: named },
      { open: 'http://evil.example/lm:main', host: 'http://evil.example' },
      { open: `${named}/lm:main?token=t0k` },
      { open: `${named}.evil.example/lm:main`, host: named },
      { open: `${named}/elsewhere`, host: named },
      { open: 'javascript:alert(1)', host: named },
    ];
    for (const answer of refused) {
      writeFileSync(answerFile, JSON.stringify(answer));
      const told = browser.waitForEvent('page', { ...wait, predicate: (p) => p.url().includes('problem.html') });
      await choose();
      const problem = await told;
      await problem.getByText('not one of Lumorel\'s pages').waitFor(wait);
      await problem.close();
      for (const page of browser.pages()) {
        assert.doesNotMatch(page.url(), /evil|elsewhere|javascript/, JSON.stringify(answer));
      }
    }
    // An address of Lumorel's own origin opens: the refusals above were the
    // check's, not a relay the browser could not use.
    writeFileSync(answerFile, JSON.stringify({ open: `${origin}/lm:lm_links?token=t0k`, host: origin }));
    const opened = browser.waitForEvent('page', {
      ...wait, predicate: (p) => p.url().startsWith(`${origin}/lm:lm_links`),
    });
    await choose();
    await opened;
  } finally {
    await browser.close();
    lumorel.close();
    temp.remove();
  }
});
