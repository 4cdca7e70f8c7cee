// The browser extension's icons: its manifest names one for each size the
// icon script draws, and each file is the application's drawing at that
// size, as the script draws it.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { decodePng } = require('./png_decode');

const SCRIPT = path.join(__dirname, '..', '..', 'resources', 'artwork', 'make_icons.js');
const { EXTENSION_ICONS, DRAWINGS, extensionIconPath, desktopIconFile } = require(SCRIPT);
const MANIFEST = JSON.parse(fs.readFileSync(path.join(EXTENSION_ICONS.folder, 'manifest.json')));

test('the manifest names an icon for each size, and only those', () => {
  const expected = Object.fromEntries(
    EXTENSION_ICONS.sizes.map((size) => [String(size), extensionIconPath(size)]));
  assert.deepStrictEqual(MANIFEST.icons, expected);
  const files = fs.readdirSync(path.join(EXTENSION_ICONS.folder, 'icons')).sort();
  assert.deepStrictEqual(files, Object.values(expected).map((f) => path.basename(f)).sort());
});

test('each icon is the application drawn at its size', () => {
  for (const size of EXTENSION_ICONS.sizes) {
    const file = path.join(EXTENSION_ICONS.folder, extensionIconPath(size));
    const bytes = fs.readFileSync(file);
    const { width, height } = decodePng(bytes);
    assert.deepStrictEqual([width, height], [size, size], file);
    assert.ok(bytes.equals(desktopIconFile(DRAWINGS[EXTENSION_ICONS.drawing], size)),
              `${file} is not what resources/artwork/make_icons.js draws; run it again`);
  }
});
