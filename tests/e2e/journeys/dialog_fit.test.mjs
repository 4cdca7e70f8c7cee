// Each dialog of the main window fits its content in this browser, with the
// fonts this machine has: nothing cut at its right or bottom edge, and no
// large empty area below or beside the content.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, startHost, stopHost, tempFolder } from '../harness.mjs';
import { dialogFrame, dialogGone, pressButton, screenshot, wait } from './page_helpers.mjs';

let home, profile, host, browser, main;

before(async () => {
  home = tempFolder('lumorel-fit-home-');
  profile = tempFolder('lumorel-fit-profile-');
  host = await startHost(home.path, { builtInPages: true });
  browser = await launchBrowser(profile.path);
  main = await browser.newPage();
  await main.setViewportSize({ width: 800, height: 700 });
  await main.goto(host.address);
  await main.waitForFunction(() => window.lm && document.readyState === 'complete');
});

after(async () => {
  if (browser) await browser.close();
  if (host) {
    const { code, signal } = await stopHost(host);
    assert.equal(code, 0, `lumorel ended with ${code} ${signal}`);
  }
  for (const folder of [home, profile]) if (folder) folder.remove();
});

// Where the dialog's content ends, and the size of the frame it shows in,
// in the frame's pixels; every shown element of the body counts.
function measure(frame) {
  return frame.evaluate(() => {
    let right = 0;
    let bottom = 0;
    for (const el of document.body.getElementsByTagName('*')) {
      const shown = getComputedStyle(el);
      if (shown.display === 'none' || shown.visibility === 'hidden') continue;
      const box = el.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      right = Math.max(right, box.right);
      bottom = Math.max(bottom, box.bottom);
    }
    return {
      right: Math.ceil(right), bottom: Math.ceil(bottom),
      width: innerWidth, height: innerHeight,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
    };
  });
}

const dialogs = [
  { name: 'about', open: () => pressButton(main, 'help'), close: (f) => f.locator('#ok').click() },
  { name: 'options', open: () => pressButton(main, 'options'), close: (f) => f.locator('body').press('Escape') },
  { name: 'keys', open: () => main.keyboard.press('F1'), close: (f) => f.locator('body').press('Escape') },
];

// Room the content may leave free at the frame's right and bottom edges:
// a margin, not an empty area.
const SLACK = 24;

for (const d of dialogs) {
  test(`the ${d.name} dialog fits its content`, async () => {
    await d.open();
    const frame = await dialogFrame(main, d.name);
    // The fonts have loaded and the frame has taken its size.
    await frame.evaluate(() => document.fonts.ready.then(() => true));
    await main.waitForFunction(() => {
      const f = document.querySelector('.lumorel-modal iframe');
      return f && f.style.height !== '';
    }, undefined, wait);
    const m = await measure(frame);
    await screenshot(main.locator('.lumorel-modal iframe'), `dialog-${d.name}.png`);
    assert.ok(m.right <= m.width && m.scrollWidth <= m.width, `cut at the right: ${JSON.stringify(m)}`);
    assert.ok(m.bottom <= m.height && m.scrollHeight <= m.height, `cut at the bottom: ${JSON.stringify(m)}`);
    assert.ok(m.width - m.right <= SLACK, `empty at the right: ${JSON.stringify(m)}`);
    assert.ok(m.height - m.bottom <= SLACK, `empty below: ${JSON.stringify(m)}`);
    await d.close(frame);
    await dialogGone(main);
  });
}
