// The coil designer in a real browser: the same coils as the native plug-in,
// a session a person would have, and files that break things.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  SHOTS, coilPixels, download, facts, floatStep, fullScreenshot, launch, messages, numbers, openPage,
  openSettings, readStl, runSpyr, setScale, setValue, spyrInfo, tempDir,
} from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const close = (a, b) => Math.abs(a - b) <= 1e-9 * Math.max(1, Math.abs(a), Math.abs(b));

// The page's facts against `spyr --info` for the same settings.
function expectSameFacts(f, info, what) {
  assert.equal(f.ok, true, `${what}: ${f.error}`);
  assert.equal(`${f.grid[0]} x ${f.grid[1]} (profile points x rows)`, info.grid, what);
  assert.equal(String(f.vertices), info.vertices, what);
  assert.equal(String(f.triangles), info.triangles, what);
  assert.equal(f.closed ? 'yes' : 'no', info.closed, what);
  const box = numbers(info['bounding box']);
  const mine = [f.min[0], f.max[0], f.min[1], f.max[1], f.min[2], f.max[2]];
  mine.forEach((v, i) => assert.ok(close(v, box[i]), `${what}: box ${i}: ${v} vs ${box[i]}`));
  if (f.closed) assert.ok(close(f.volume, numbers(info.volume)[0]), `${what}: volume ${f.volume} vs ${info.volume}`);
}

function expectSameStl(mine, theirs, what) {
  const a = readStl(mine), b = readStl(theirs);
  assert.equal(a.length, b.length, `${what}: triangle count`);
  for (let i = 0; i < a.length; ++i) {
    assert.ok(Math.abs(a[i] - b[i]) <= floatStep(Math.max(Math.abs(a[i]), Math.abs(b[i]))),
      `${what}: coordinate ${i}: ${a[i]} vs ${b[i]}`);
  }
}

const setArgs = (set) => Object.entries(set).flatMap(([k, v]) => ['--set', `${k}=${v}`]);

test('the page makes the same coil as the native plug-in', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  const cases = [
    { what: 'defaults', set: {} },
    { what: 'cylinder, 17 x 65', set: { isCylinder: 1, CoilAR: 4 } },
    { what: 'crystallized square, 65 x 17', set: { ShapeNum: 2, ShapeCrystallized: 1, CoilAR: 1 } },
    { what: 'rotated triangle, arranged rows', set: { ShapeNum: 1, ShapeRotated: 1, ShapeArranged: 1, TotalCoils: 70 } },
    { what: 'conical, turned the other way', set: { WidthTop: 60, WidthBtm: 8, DemtTop: 170, DemtBtm: 40,
      TotalCoils: 50, Clockwize: -1, CoilAR: 5 } },
    { what: 'octagon, 5 x 257, clamped', set: { ShapeNum: 6, CoilAR: 6, WidthTop: 300, ZPosTop: -40 } },
    { what: 'decimal turns, 257 x 5', set: { TotalCoils: '45.5', CoilAR: 3 } },
  ];
  try {
    for (const c of cases) {
      await page.click('#reset');
      await setScale(page, 10);
      for (const [key, value] of Object.entries(c.set)) await setValue(page, key, value);
      const f = await facts(page);
      expectSameFacts(f, spyrInfo(['--scale', '10', ...setArgs(c.set)]), c.what);

      runSpyr(['--scale', '10', ...setArgs(c.set), '-o', tmp.file('native.stl')]);
      expectSameStl(await download(page, '#save-stl'), readFileSync(tmp.file('native.stl')), c.what);
      assert.ok(await coilPixels(page, `same-${c.set.CoilAR ?? 0}-${c.set.ShapeNum ?? 0}`) > 200, c.what);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Drags a slider's thumb to `value`, in small steps, as a hand would.
async function drag(page, key, value) {
  const slider = page.locator(`#range-${key}`);
  await slider.scrollIntoViewIfNeeded();
  const box = await slider.boundingBox();
  const [min, max, now] = await slider.evaluate((s) => [Number(s.min), Number(s.max), Number(s.value)]);
  const thumb = 16;
  const x = (v) => box.x + thumb / 2 + ((v - min) / (max - min)) * (box.width - thumb);
  const y = box.y + box.height / 2;
  await page.mouse.move(x(now), y);
  await page.mouse.down();
  await page.mouse.move(x(value), y, { steps: 12 });
  await page.mouse.up();
  assert.equal(await slider.inputValue(), String(value), `${key} dragged to ${value}`);
}

test('a session: drag to a square of the finest rows, scale to millimetres, download', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    const before = await page.evaluate(() => Object.values(window.spyrDesigner.timings).flat().length);
    await drag(page, 'ShapeNum', 2);
    await drag(page, 'CoilAR', 6);
    const during = await page.evaluate(() => Object.values(window.spyrDesigner.timings).flat().length);
    assert.ok(during - before >= 4, 'the coil regenerates while a slider is dragged');
    assert.equal(await page.locator('#name-ShapeNum').textContent(), 'square');
    assert.equal(await page.locator('#name-CoilAR').textContent(), '5 × 257');
    await setScale(page, 10);
    const f = await facts(page);
    assert.deepEqual(f.grid, [5, 257]);

    const ini = await download(page, '#save-ini');
    const stl = await download(page, '#save-stl');
    writeFileSync(tmp.file('coil.ini'), ini);
    assert.match(ini.toString(), /^\[Setup\]\n(\w+=[^\n]*\n){14}$/);
    // The settings file, read by spyr, gives that same mesh.
    expectSameFacts(f, spyrInfo([tmp.file('coil.ini'), '--scale', '10']), 'downloaded settings');
    runSpyr([tmp.file('coil.ini'), '--scale', '10', '-o', tmp.file('native.stl')]);
    expectSameStl(stl, readFileSync(tmp.file('native.stl')), 'downloaded STL');
    // Millimetres: the default coil is two model units tall, 19.8 mm here.
    const coords = readStl(stl);
    let zMin = Infinity, zMax = -Infinity;
    for (let i = 2; i < coords.length; i += 3) { zMin = Math.min(zMin, coords[i]); zMax = Math.max(zMax, coords[i]); }
    assert.ok(Math.abs(zMax - zMin - (f.max[2] - f.min[2])) < 1e-4 && zMax - zMin > 15, `height ${zMax - zMin} mm`);
    assert.match(await page.locator('#info').textContent(), /unit: +mm \(10 mm per model unit\)/);

    for (const [button, head] of [['#save-obj', '# spyr coil'], ['#save-ply', 'ply\n'], ['#save-svg', '<svg']]) {
      assert.equal((await download(page, button)).toString('latin1').slice(0, head.length), head, button);
    }
    assert.ok(await coilPixels(page, 'session') > 200);
    await fullScreenshot(page, join(SHOTS, 'designer.png'));
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

test('files that break things leave the page alive with the documented outcome', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  const utf16 = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
  try {
    // A comma file opened with the comma choice reads as the host in a comma
    // locale reads it; with the point choice it says why 45,5 is unreadable.
    writeFileSync(tmp.file('comma.ini'), '[Setup]\r\nTotalCoils=45,5\r\nCoilAR=4\r\n');
    await openSettings(page, tmp.file('comma.ini'), ',');
    assert.equal(await page.inputValue('#value-TotalCoils'), '45.5');
    expectSameFacts(await facts(page), spyrInfo(['--scale', '10', '--set', 'TotalCoils=45.5', '--set', 'CoilAR=4']),
      'comma file, comma choice');
    assert.equal((await messages(page)).filter((m) => /cannot be read/.test(m)).length, 0);
    // ... and a file written with the comma choice opens again with it.
    await page.selectOption('#separator', ',');
    const written = await download(page, '#save-ini');
    assert.match(written.toString(), /\nTotalCoils=45,5\n/);

    await openSettings(page, tmp.file('comma.ini'), '.');
    assert.equal(await page.inputValue('#value-TotalCoils'), '40');
    const said = (await messages(page)).join('\n');
    assert.match(said, /TotalCoils=45,5 cannot be read/);
    assert.match(said, /“,” as the decimal separator/);

    writeFileSync(tmp.file('utf16.ini'), utf16('; wide\r\n[Setup]\r\nCoilAR=5\r\nShapeNum=3\r\n'));
    await openSettings(page, tmp.file('utf16.ini'));
    assert.deepEqual((await facts(page)).grid, [9, 129]);
    assert.equal(await page.locator('#name-ShapeNum').textContent(), 'pentagon');
    assert.match((await messages(page)).join('\n'), /UTF-16LE/);

    // 50 MB of comments with the section at the end: read whole, as the
    // host reads it.
    const big = Buffer.alloc(50 << 20, ';');
    for (let i = 120; i < big.length; i += 121) big[i] = 0x0a;
    const tail = Buffer.from('\n[Setup]\nCoilAR=1\n');
    tail.copy(big, big.length - tail.length);
    writeFileSync(tmp.file('big.ini'), big);
    await openSettings(page, tmp.file('big.ini'));
    assert.deepEqual((await facts(page)).grid, [65, 17]);
    assert.match((await messages(page)).join('\n'), /50\.0 MB/);
    assert.ok(await coilPixels(page, 'big-file') > 200);

    // Random bytes are not UTF-8: the file reads as empty, every key its
    // default, and the page says so.
    writeFileSync(tmp.file('random.ini'), Buffer.concat([Buffer.from([0xc3, 0x28]), randomBytes(64 << 10)]));
    await openSettings(page, tmp.file('random.ini'));
    assert.match((await messages(page)).join('\n'), /not valid UTF-8 text/);
    assert.deepEqual((await facts(page)).grid, [33, 33]);
    assert.equal(await page.inputValue('#value-WidthTop'), '20');
    assert.ok(await coilPixels(page, 'random-bytes') > 200);

    writeFileSync(tmp.file('empty.ini'), '');
    await openSettings(page, tmp.file('empty.ini'));
    assert.match((await messages(page)).join('\n'), /empty: every key takes its default/);

    // Dropped on the page, a file is read the same way.
    const dropped = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['[Setup]\nShapeNum=4\nCoilAR=2\n'], 'dropped.ini'));
      return dt;
    });
    await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => window.spyrDesigner.facts.grid[0] === 129);
    assert.equal(await page.locator('#name-ShapeNum').textContent(), 'hexagon');

    // The module is still whole: an edit regenerates.
    await setValue(page, 'CoilAR', 6);
    assert.deepEqual((await facts(page)).grid, [5, 257]);
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Measured, not asserted: the time from an input event to the frame with the
// new mesh at each resolution, and generation in WebAssembly.
test('speed in the browser (reported, not judged)', async () => {
  const page = await openPage(browser);
  try {
    const rows = [];
    for (let coilAR = 0; coilAR <= 6; ++coilAR) {
      await setValue(page, 'CoilAR', coilAR);
      await page.evaluate((r) => {
        window.spyrDesigner.timings[r] = [];
        window.spyrDesigner.generation[r] = [];
      }, String(coilAR));
      const slider = page.locator('#range-TotalCoils');
      await slider.focus();
      for (let i = 0; i < 30; ++i) {
        await slider.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      }
      const median = (v) => v.sort((a, b) => a - b)[v.length >> 1];
      const samples = await page.evaluate((r) => window.spyrDesigner.timings[r], String(coilAR));
      const generation = await page.evaluate((r) => window.spyrDesigner.generation[r], String(coilAR));
      assert.ok(samples.length >= 25 && generation.length >= 25, `samples at CoilAR ${coilAR}`);
      // Generation in WebAssembly alone: the fastest of five batches, once
      // the page has gone quiet.
      await page.waitForTimeout(200);
      const wasmExecute = await page.evaluate(() => Math.min(...[0, 1, 2, 3, 4].map(() =>
        window.spyrDesigner.module.ccall('spyr_time_execute', 'number', ['number'], [2000]))));
      const f = await facts(page);
      rows.push({ coilAR, grid: `${f.grid[0]} x ${f.grid[1]}`, inputToFrameMs: median(samples),
        generationMs: median(generation), wasmExecuteUs: wasmExecute * 1000 });
    }
    writeFileSync(join(SHOTS, 'timings.json'), JSON.stringify(rows, null, 2));
    for (const r of rows) {
      console.log(`CoilAR ${r.coilAR} ${r.grid}: input to frame ${r.inputToFrameMs.toFixed(1)} ms, ` +
        `generation ${r.generationMs.toFixed(2)} ms (medians); Execute in WebAssembly ${r.wasmExecuteUs.toFixed(1)} us`);
    }
  } finally {
    await page.context().close();
  }
});
