// Starts a host on loopback with the test page set and a headless Chromium
// against it; both end with the test file.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const TOKEN = 'e2e-token-0123456789';

// The host binary: $LUMOREL_HOST, else the plain build's.
export function hostBinary() {
  return process.env.LUMOREL_HOST || join(here, '..', '..', 'build', 'host', 'lumorel');
}

// Starts a host with its user folders below `home`, serving the test page set,
// or the compiled-in one when `builtInPages` is true; with `token` null, the
// host makes its own token, as when a user starts it, and the token is read
// from its announcement (a host prints its token only
// to a terminal). `args` go after the usual ones.
export async function startHost(home, { builtInPages = false, token = TOKEN, args = [] } = {}) {
  // The user's own folders: preferences, the files of "+" preferences, and
  // the cache that holds offline copies of web pages.
  mkdirSync(join(home, 'config'), { recursive: true, mode: 0o700 });
  mkdirSync(join(home, 'run'), { recursive: true, mode: 0o700 });
  const pages = builtInPages ? [] : ['--pages', join(here, 'pages')];
  const child = spawn(hostBinary(),
    ['--port', '0', ...(token === null ? ['--announce'] : ['--token', token]), '--no-browser', ...pages,
      ...args], {
      env: { ...process.env, XDG_CONFIG_HOME: join(home, 'config'), XDG_RUNTIME_DIR: join(home, 'run'),
             XDG_CACHE_HOME: join(home, 'cache') },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
  const printed = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve(line.trim());
    });
    child.on('exit', (code) => reject(new Error(`lumorel exited with ${code} before serving`)));
  });
  if (/[?&]token=/.test(printed)) throw new Error(`lumorel printed its token to a pipe: ${printed}`);
  // A host announces itself before it prints its address.
  const secret = token ?? announced(join(home, 'run')).token;
  // The address with the token, as the user opens it: its first visit
  // trades the token for the cookie that lets the browser in. `base` is the
  // pages' origin, under the run's own name, which the browser resolves to
  // loopback; scripts of the tests go to `api`, the bare address, with the
  // token in a header.
  const address = `${printed}${printed.includes('?') ? '&' : '?'}token=${encodeURIComponent(secret)}`;
  return { child, address, token: secret, base: new URL(address).origin, api: loopbackOrigin(address) };
}

// The announcements of the Lumorels running for the user whose
// XDG_RUNTIME_DIR is `runFolder`, the latest started first: each host's own
// file, and the one file an older host wrote. A host that ends takes its
// file away at any moment.
export function announcements(runFolder) {
  const folder = join(runFolder, 'lumorel');
  let names;
  try {
    names = readdirSync(folder);
  } catch (failure) {
    if (failure.code === 'ENOENT') return [];
    throw failure;
  }
  const hosts = [];
  for (const name of names.filter((n) => /^host(-[1-9][0-9]*)?\.json$/.test(n))) {
    try {
      hosts.push({ ...JSON.parse(readFileSync(join(folder, name), 'utf8')), file: name });
    } catch (failure) {
      if (failure.code !== 'ENOENT') throw failure;
    }
  }
  return hosts.sort((a, b) => (b.started ?? 0) - (a.started ?? 0));
}

// The latest started of them, or null when none runs.
export function announced(runFolder) {
  return announcements(runFolder)[0] ?? null;
}

// The origin of `address` at 127.0.0.1 (where Node.js finds it: it does
// not resolve the host's "*.localhost" name), for requests with the token.
export function loopbackOrigin(address) {
  return `http://127.0.0.1:${new URL(address).port}`;
}

export async function stopHost(host) {
  const ended = new Promise((resolve) => host.child.on('exit', (code, signal) => resolve({ code, signal })));
  host.child.kill('SIGTERM');
  return ended;
}

export async function launchBrowser(profile) {
  return chromium.launchPersistentContext(profile, {
    executablePath: process.env.LUMOREL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Does `act` (a key press, a click), on which `page` closes its window, and
// waits until the window has gone. A page may close its window before the
// browser has finished the input (a key's release, the end of a click): the
// input then fails for want of a page, and the closed window is what the user
// sees. Any other failure stands.
export async function closesWindow(page, act, { timeout = 10000 } = {}) {
  const closed = page.waitForEvent('close', { timeout });
  try {
    await act();
  } catch (failure) {
    await closed.catch(() => {});
    if (!page.isClosed()) throw failure;
  }
  await closed;
}

// A temporary folder, removed by the returned function.
export function tempFolder(prefix) {
  const path = mkdtempSync(join(tmpdir(), prefix));
  return { path, remove: () => rmSync(path, { recursive: true, force: true }) };
}
