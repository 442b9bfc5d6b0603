// The installed designer page, opened from disk in Chromium: it starts,
// draws the coil, and its facts are those of the installed spyr.
// SPYR_DESIGNER and SPYR_PROGRAM name the installed page and program.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { coilPixels, facts, launch, openPage, spyrInfo } from '../../web/tests/harness.mjs';

test('the installed page makes the installed spyr\'s coil', async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser);
    const f = await facts(page);
    const info = spyrInfo([]);
    assert.equal(f.ok, true, f.error);
    assert.equal(`${f.grid[0]} x ${f.grid[1]} (profile points x rows)`, info.grid);
    assert.equal(String(f.vertices), info.vertices);
    assert.equal(String(f.triangles), info.triangles);
    assert.equal(f.closed ? 'yes' : 'no', info.closed);
    assert.ok(await coilPixels(page, 'installed-page') > 200, 'the coil is drawn');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});
