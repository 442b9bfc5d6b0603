// The installed designer page, opened from disk in Chromium: it starts,
// draws the coil, and its facts are those of the installed spyr.
// SPYR_DESIGNER and SPYR_PROGRAM name the installed page and program.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { DESKTOP, coilPixels, launch, openPage, parseInfo, spyrInfo } from '../../web/tests/harness.mjs';

// The page as shipped hands out nothing to a test: its facts are read where
// a user reads them.
test('the installed page makes the installed spyr\'s coil', async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, DESKTOP, process.env.SPYR_DESIGNER);
    const shown = parseInfo(await page.textContent('#info'));
    const info = spyrInfo(['--scale', '10']);
    for (const line of ['grid', 'vertices', 'triangles', 'closed', 'volume']) assert.equal(shown[line], info[line], line);
    assert.ok(await coilPixels(page, 'installed-page') > 200, 'the coil is drawn');
    assert.deepEqual(page.errors, []);
  } finally {
    await browser.close();
  }
});
