// The coil designer in a real browser: the same coils and the same readings
// of values and files as the native plug-in and spyr, a session a person
// would have, messages where the user looks, and a phone's screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PNG } from 'pngjs';

import {
  DESKTOP, PAGE, PHONE, SHIPPED_PAGE, SHOTS, SPYR, coilPixels, download, facts, fileMessages, floatStep, fullScreenshot,
  hasCommaLocale, launch, localeOf, messages, numbers, openPage, openSettings, parseInfo, readStl, rect, runSpyr,
  setScale, setValue, settled, spyrInfo, spyrVersion, tempDir, textOf,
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

// spyr reads "," decimals in a locale that writes them; without one here the
// comparison with spyr is left out, and said so.
const commaLocale = hasCommaLocale();
function nativeLocale(t, separator) {
  if (separator === ',' && !commaLocale) {
    t.diagnostic('no de_DE.UTF-8 locale (make locale): "," rows are not compared with spyr');
    return null;
  }
  return localeOf(separator);
}

// Wholly inside the window and inside every scrolling box around it; false
// where there is no such element.
function inView(page, selector) {
  return page.evaluate((s) => {
    const el = document.querySelector(s);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth) return false;
    for (let p = el.parentElement; p; p = p.parentElement) {
      if (p.scrollHeight <= p.clientHeight || getComputedStyle(p).overflowY === 'visible') continue;
      const box = p.getBoundingClientRect();
      if (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) return false;
    }
    return true;
  }, selector);
}

// The page's message beside a key's field (or the scale's): its text,
// whether it sits in that key's control and whether it is in sight.
async function fieldMessage(page, key) {
  const said = await page.evaluate((k) => {
    const m = document.getElementById(`message-${k}`);
    const visible = !!m && !m.hidden && m.textContent !== '';
    return { visible, text: visible ? m.textContent : '', beside: m?.closest('.control')?.id === `control-${k}` };
  }, key);
  return { ...said, inView: said.visible && await inView(page, `#message-${key}`) };
}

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

// The page as shipped: it works, and nothing of it is reachable from
// outside (the tests' hooks are only in the test build).
test('the shipped page makes spyr\'s coil and hands out no test hooks', async () => {
  const shipped = readFileSync(SHIPPED_PAGE, 'utf8');
  for (const hook of ['spyrDesigner', 'spyr_time_execute']) {
    assert.ok(readFileSync(PAGE, 'utf8').includes(hook), `the test build has ${hook}`);
    assert.ok(!shipped.includes(hook), `the shipped page has ${hook}`);
  }
  const page = await openPage(browser, DESKTOP, SHIPPED_PAGE);
  const tmp = tempDir();
  try {
    assert.equal(await page.evaluate(() => typeof window.spyrDesigner), 'undefined');
    const shown = parseInfo(await page.textContent('#info'));
    const native = spyrInfo(['--scale', '10']);
    for (const line of ['grid', 'unit', 'vertices', 'triangles', 'bounding box', 'closed', 'volume', 'turns']) {
      assert.equal(shown[line], native[line], line);
    }
    runSpyr(['--scale', '10', '-o', tmp.file('native.stl')]);
    expectSameStl(await download(page, '#save-stl'), readFileSync(tmp.file('native.stl')), 'shipped page');
    assert.ok(await coilPixels(page, 'shipped') > 200);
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
    // The footer names the version spyr gives.
    assert.equal(`spyr ${await textOf(page, '#version')}`, spyrVersion());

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
    assert.match(ini.toString(), /^\[Setup\]\n(\w+=[^\n]*\n){14}\n\[Spyr\]\nScale=10\n$/);
    assert.match(ini.toString(), /\nTotalCoils=40\n/);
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
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Every spelling the library reads: the field takes it, says what it read
// as, and the coil is the one spyr makes from `--set KEY=TEXT`.
const SPELLINGS = [
  // key, typed text, separator, what it reads as, the value's name
  ['WidthTop', '$28', '.', '40'],
  ['WidthTop', '0x28', '.', '40'],
  ['WidthTop', '0X28', '.', '40'],
  ['WidthTop', 'X28', '.', '40'],
  ['WidthTop', 'x28', '.', '40'],
  ['WidthTop', '+40', '.', '40'],
  ['WidthTop', ' 40\t', '.', '40'],
  ['WidthBtm', '-0x10', '.', '-16'],
  ['WidthBtm', '$FFFFFFFF', '.', '-1'],
  ['ZPosBtm', '-$80', '.', '-128'],
  ['DemtTop', '-2147483648', '.', '-2147483648'],
  ['TotalCoils', '45,5', ',', '45,5'],
  ['TotalCoils', '3.4028235e39', '.', '3.4028235e+39'],
  ['TotalCoils', '3e1', '.', '30'],
  ['TotalCoils', '.5', '.', '0.5'],
  ['TotalCoils', '+4.55E+1', '.', '45.5'],
  ['TotalCoils', '-25', '.', '-25'],
  ['CoilAR', '$6', '.', '6', '5 × 257'],
  ['CoilAR', '9', '.', '9', '33 × 33'],
  ['ShapeNum', '0x2', '.', '2', 'square'],
  ['ShapeNum', '40', '.', '40', 'octagon'],
  ['ShapeNum', '-3', '.', '-3', 'circle'],
];

test('every value spelling spyr reads is taken, with the value spyr reads', async (t) => {
  const page = await openPage(browser);
  try {
    for (const [key, text, separator, readsAs, name] of SPELLINGS) {
      const what = `${key}=${JSON.stringify(text)} with "${separator}"`;
      await page.click('#reset');
      await page.selectOption('#separator', separator);
      await setValue(page, key, text);
      assert.equal(await page.getAttribute(`#value-${key}`, 'aria-invalid'), null, what);
      const said = await fieldMessage(page, key);
      assert.equal(said.text, text === readsAs ? '' : `${text} → ${readsAs}`, what);
      if (name) assert.equal(await page.textContent(`#name-${key}`), name, what);
      const locale = nativeLocale(t, separator);
      if (locale) expectSameFacts(await facts(page), spyrInfo(['--scale', '10', '--set', `${key}=${text}`], locale), what);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// Spellings the library does not read: refused beside the field, the value
// before them kept; spyr takes the default for them.
const REFUSED = [
  // key, a good value first, typed text, separator
  ['WidthTop', '18', '40.0', '.'],
  ['WidthTop', '18', '2147483648', '.'],
  ['WidthTop', '18', '0x100000000', '.'],
  ['WidthTop', '18', '40 ; wide', '.'],
  ['WidthTop', '18', '"40"', '.'],
  ['WidthTop', '18', '', '.'],
  ['WidthTop', '18', '4 0', '.'],
  ['WidthTop', '18', '40\u00a0', '.'],
  ['WidthTop', '18', '--40', '.'],
  ['TotalCoils', '35', '45,5', '.'],
  ['TotalCoils', '35', '45.5', ','],
  ['TotalCoils', '35', '3.5e39', '.'],
  ['TotalCoils', '35', '1e400', '.'],
  ['TotalCoils', '35', 'abc', '.'],
  ['TotalCoils', '35', '1,000.5', '.'],
  ['CoilAR', '2', 'true', '.'],
  ['ShapeNum', '3', 'two', '.'],
  ['Clockwize', '-1', '1e0', '.'],
];

test('spellings spyr cannot read are refused beside the field, and the value stays', async (t) => {
  const page = await openPage(browser);
  try {
    for (const [key, good, text, separator] of REFUSED) {
      const what = `${key}=${JSON.stringify(text)} with "${separator}"`;
      await page.click('#reset');
      await page.selectOption('#separator', separator);
      await setValue(page, key, good);
      const kept = (await facts(page)).info;
      await setValue(page, key, text);
      assert.equal(await page.getAttribute(`#value-${key}`, 'aria-invalid'), 'true', what);
      const said = await fieldMessage(page, key);
      assert.ok(said.visible && said.beside && said.inView, `${what}: ${JSON.stringify(said)}`);
      assert.ok(said.text.includes(`“${text}”`) && said.text.includes(`${key} stays ${good}`), `${what}: ${said.text}`);
      assert.equal((await facts(page)).info, kept, `${what}: the coil is unchanged`);
      assert.equal((await messages(page)).length, 1, `${what}: one message`);
      // The library itself cannot read it: spyr takes the default.
      const locale = nativeLocale(t, separator);
      if (locale) {
        assert.deepEqual(spyrInfo(['--set', `${key}=${text}`], locale), spyrInfo([], locale), `${what}: spyr`);
      }
      // A good value clears the message and the mark.
      await setValue(page, key, good);
      assert.equal((await fieldMessage(page, key)).visible, false, what);
      assert.equal(await page.getAttribute(`#value-${key}`, 'aria-invalid'), null, what);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// The scale: a positive number read as the library reads a decimal, with
// the page's separator; a refusal keeps the last good scale, so the next STL
// is still at that scale.
const SCALES = [
  // typed text, separator, the scale taken (null: refused), what it reads as
  ['7,5', '.', null],
  ['abc', '.', null],
  ['-2', '.', null],
  ['1e400', '.', null],
  ['', '.', null],
  ['0', '.', null],
  [' 10', '.', null],
  ['7.5', ',', null],
  ['7,5', ',', 7.5, '7,5'],
  ['7.5', '.', 7.5, '7.5'],
  ['2.5e1', '.', 25, '25'],
  ['1e-3', '.', 0.001, '0.001'],
];

test('the scale field takes what the library reads as a positive number, and refuses the rest beside it', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    runSpyr(['--scale', '10', '-o', tmp.file('ten.stl')]);
    const tenStl = readFileSync(tmp.file('ten.stl'));
    for (const [text, separator, scale, readsAs] of SCALES) {
      const what = `scale ${JSON.stringify(text)} with "${separator}"`;
      await page.selectOption('#separator', '.');
      await setScale(page, '10');
      await page.selectOption('#separator', separator);
      await setScale(page, text);
      const said = await fieldMessage(page, 'scale');
      if (scale === null) {
        assert.equal(await page.getAttribute('#scale', 'aria-invalid'), 'true', what);
        assert.ok(said.visible && said.inView, what);
        assert.ok(said.text.includes(`“${text}”`) && said.text.includes('stays 10 mm'), `${what}: ${said.text}`);
        assert.match(await page.locator('#info').textContent(), /unit: +mm \(10 mm per model unit\)/, what);
        expectSameStl(await download(page, '#save-stl'), tenStl, what);
      } else {
        assert.equal(await page.getAttribute('#scale', 'aria-invalid'), null, what);
        assert.equal(said.text, text === readsAs ? '' : `${text} → ${readsAs}`, what);
        expectSameFacts(await facts(page), spyrInfo(['--scale', String(scale)]), what);
      }
    }
    // The fields show their numbers with the separator chosen.
    await page.selectOption('#separator', ',');
    await setScale(page, '7,5');
    await setValue(page, 'TotalCoils', '45,5');
    await page.selectOption('#separator', '.');
    assert.equal(await page.inputValue('#scale'), '7.5');
    assert.equal(await page.inputValue('#value-TotalCoils'), '45.5');
    assert.deepEqual(await messages(page), []);
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// The mesh's warnings as the page words them: what the scale does speaks of
// the page's scale field, never of spyr's options, with the same numbers as
// spyr's warning; what floats lose and what is wrong with the solid are the
// library's words, as spyr prints them.
const WARNINGS = [
  // what, the scale typed, keys set, what the page's words must say
  { what: 'floats lose a coil of 1e-40', scale: '1e-40',
    says: /^with the scale at 1e-40 mm per model unit the largest coordinate is [^:]+ mm: the float coordinates of STL, PLY and 3MF files lose precision or read 0/ },
  { what: 'the volume of a coil of 1e-105 underflows', scale: '1e-105',
    says: /: the float coordinates[^;]+; the volume falls below the smallest double and reads [\d.e-]+; choose at least [\d.e-]+ mm per model unit; STL, PLY and 3MF hold floats/ },
  { what: 'every number type of a coil of 1e-320', scale: '1e-320',
    says: /; the facts shown here and the coordinates of the files that hold doubles lose precision; the volume/ },
  { what: 'an open cylinder', scale: '10', set: { isCylinder: 1 } },
  { what: 'an open cylinder judged in model units', scale: '1e-320', set: { isCylinder: 1 },
    says: /so it encloses no volume until a slicer closes it \(measured in model units\); to mend it, set isCylinder to 0/ },
];

// spyr's warnings, in one line as the page shows them, for what the page
// holds: files of floats and of doubles.
function spyrWarning(args, dir) {
  const run = spawnSync(SPYR, [...args, '-o', join(dir, 'w.stl'), '-o', join(dir, 'w.obj')],
    { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' } });
  assert.equal(run.status, 0, run.stderr);
  const said = run.stderr.split('\n').filter((l) => l.startsWith('spyr: warning: '));
  return said.map((l) => l.slice('spyr: warning: '.length)).join('; ');
}

test('the mesh\'s warnings name the page\'s scale field and carry spyr\'s numbers', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    for (const w of WARNINGS) {
      await page.click('#reset');
      await setScale(page, w.scale);
      for (const [key, value] of Object.entries(w.set || {})) await setValue(page, key, value);
      const shown = await textOf(page, '#warning');
      assert.match(shown, /^Warning: /, w.what);
      const mine = shown.slice('Warning: '.length);
      const theirs = spyrWarning(['--scale', w.scale, ...setArgs(w.set || {})], tmp.dir);
      assert.deepEqual(numbers(mine), numbers(theirs), `${w.what}: ${mine} | ${theirs}`);
      // What floats lose and the solid's faults: the library's lines, whole.
      const f = await facts(page);
      const rest = f.warnings.filter((x) => x.code !== 'scale-precision').map((x) => x.message).join('; ');
      assert.ok(mine.endsWith(rest) && theirs.endsWith(rest), `${w.what}: ${mine}`);
      if (!theirs.includes('--scale')) assert.equal(mine, theirs, w.what);
      assert.doesNotMatch(mine, /--scale|--info|a scale of/, w.what);
      if (w.says) assert.match(mine, w.says, w.what);
    }
    // A good scale again: no warning.
    await page.click('#reset');
    await setScale(page, 10);
    assert.equal(await textOf(page, '#warning'), '');
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

test('messages sit beside what they concern, in sight, and go when they no longer hold', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    // A refusal for each of four fields, the lower ones too: each beside its
    // field and in sight when made; repeating one does not add another.
    const bad = { WidthTop: 'abc', Clockwize: '1.5', CoilAR: 'six', ShapeNum: '$' };
    for (const [key, text] of Object.entries(bad)) {
      await setValue(page, key, text);
      const said = await fieldMessage(page, key);
      assert.ok(said.visible && said.beside && said.inView, `${key}: ${JSON.stringify(said)}`);
    }
    await setValue(page, 'WidthTop', 'abd');
    await setValue(page, 'WidthTop', 'abe');
    assert.equal((await messages(page)).length, 4);
    assert.match((await fieldMessage(page, 'WidthTop')).text, /“abe”/);

    // Each goes when its field holds a good value again, however it got it.
    await setValue(page, 'WidthTop', '0x12');
    assert.equal((await fieldMessage(page, 'WidthTop')).text, '0x12 → 18');
    await drag(page, 'CoilAR', 4);
    assert.equal((await fieldMessage(page, 'CoilAR')).visible, false);
    assert.equal((await messages(page)).length, 3);
    await page.click('#reset');
    assert.deepEqual(await messages(page), []);

    // Messages about a file sit with the file controls and are in sight
    // even when the file is dropped while the panel shows its last control;
    // a new file or the defaults take them away.
    writeFileSync(tmp.file('thirty-mb.ini'), '[Setup]\nWidthTop=40.0\nCoilAR=3\n');
    writeFileSync(tmp.file('plain.ini'), '[Setup]\nCoilAR=1\n');
    await openSettings(page, tmp.file('thirty-mb.ini'));
    let said = await fileMessages(page);
    assert.equal(said.length, 2);
    assert.match(said.join('\n'), /Opened thirty-mb\.ini[^]*WidthTop=40\.0 cannot be read/);
    await openSettings(page, tmp.file('plain.ini'));
    said = await fileMessages(page);
    assert.equal(said.length, 1);
    assert.match(said[0], /^Opened plain\.ini/);
    await page.click('#reset');
    assert.deepEqual(await messages(page), []);

    await page.locator('#flag-isCylinder').scrollIntoViewIfNeeded();
    const dropped = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['[Setup]\nShapeNum=x4\nCoilAR=2\n'], 'dropped.ini'));
      return dt;
    });
    await page.evaluate(() => { window.spyrDesigner.lastRead = null; });
    await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => window.spyrDesigner.lastRead !== null);
    said = await fileMessages(page);
    assert.equal(said.length, 1, said.join('\n'));
    assert.ok(await inView(page, '#file-messages .message'), 'file messages in sight after a drop');
    assert.equal(await page.textContent('#name-ShapeNum'), 'hexagon');
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Every control a person can use, in sight when scrolled to and not covered
// by anything (the facts panel, the view) at its centre.
async function coveredControls(page) {
  const controls = page.locator('input, select, button, summary');
  const count = await controls.count();
  assert.ok(count > 30, `${count} controls`);
  const covered = [];
  for (let i = 0; i < count; ++i) {
    const control = controls.nth(i);
    await control.scrollIntoViewIfNeeded();
    const hit = await control.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      if (x < 0 || y < 0 || x > innerWidth || y > innerHeight) return 'out of the window';
      const at = document.elementFromPoint(x, y);
      return at === el || el.contains(at) ? null : `covered by ${at?.id || at?.className || at?.tagName}`;
    });
    if (hit) covered.push(`${await control.evaluate((el) => el.id || el.textContent.trim())}: ${hit}`);
  }
  return covered;
}

test('the layout: a large view and every control usable, on a desktop and on a phone', async () => {
  for (const [name, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
    const page = await openPage(browser, viewport);
    try {
      const view = await rect(page, '#canvas');
      assert.ok(view.width >= 0.9 * Math.min(viewport.width, 1000) && view.height >= 300,
        `${name}: view ${view.width} x ${view.height}`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth),
        `${name}: no sideways scrolling`);
      if (viewport === PHONE) {
        const open = await rect(page, '#open');
        assert.ok(open.y >= view.y + view.height - 1, `${name}: the controls below the view`);
      }
      assert.ok(await coilPixels(page, `${name}-view`) > 200, name);
      assert.deepEqual(await coveredControls(page), [], name);
      // The controls work there: an edit regenerates.
      await setValue(page, 'CoilAR', 4);
      assert.deepEqual((await facts(page)).grid, [17, 65], name);
      await page.evaluate(() => document.querySelectorAll('*').forEach((el) => { el.scrollTop = 0; }));
      await fullScreenshot(page, join(SHOTS, `layout-${name}.png`));
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  }
});

// Files that break things, as bytes: what the page reads from each (the
// grid, the fields, what it says beside the file controls) is what spyr
// reads from the same bytes.
const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
const utf16be = (text) => Buffer.from(utf16le(text).map((_, i, b) => b[i ^ 1]));
function fiftyMegabytesOfComments() {
  const big = Buffer.alloc(50 << 20, ';');
  for (let i = 120; i < big.length; i += 121) big[i] = 0x0a;
  const tail = Buffer.from('\n[Setup]\nCoilAR=1\n');
  tail.copy(big, big.length - tail.length);
  return big;
}
const COMMA_FILE = '[Setup]\r\nTotalCoils=45,5\r\nCoilAR=4\r\n';

const FILES = [
  { what: 'a comma file, "," chosen', bytes: COMMA_FILE, separator: ',', grid: [17, 65],
    says: /^Opened file-\d+\.ini \(\d+ bytes, UTF-8\) with “,” as the decimal separator\.$/,
    fields: { TotalCoils: '45,5' } },
  { what: 'a comma file, "." chosen', bytes: COMMA_FILE, separator: '.', grid: [17, 65],
    says: /TotalCoils=45,5 cannot be read, so the plug-in takes the default 40\. It reads as a number with “,” as the decimal separator/,
    fields: { TotalCoils: '40' } },
  { what: 'a point file, "," chosen', bytes: '[Setup]\nTotalCoils=45.5\n', separator: ',', grid: [33, 33],
    says: /TotalCoils=45\.5 cannot be read[^]*with “\.” as the decimal separator/ },
  { what: 'UTF-16LE with its mark', bytes: utf16le('; wide\r\n[Setup]\r\nCoilAR=5\r\nShapeNum=3\r\n'),
    separator: '.', grid: [9, 129], says: /UTF-16LE/, names: { ShapeNum: 'pentagon' } },
  { what: 'UTF-16BE with its mark', bytes: utf16be('[Setup]\nCoilAR=$2\n'), separator: '.', grid: [129, 9],
    says: /UTF-16BE/ },
  { what: 'UTF-8 with its mark', bytes: '\ufeff[Setup]\nCoilAR=6\n', separator: '.', grid: [5, 257],
    says: /UTF-8 with byte-order mark/ },
  { what: 'hexadecimal values', bytes: '[Setup]\nWidthTop=$28\nCoilAR=0x2\nShapeNum=X4\n', separator: '.',
    grid: [129, 9], fields: { WidthTop: '40', CoilAR: '2' }, names: { ShapeNum: 'hexagon' } },
  { what: 'lone CR line ends', bytes: '[Setup]\rCoilAR=5\rWidthTop = 60 \r', separator: '.', grid: [9, 129],
    fields: { WidthTop: '60' } },
  { what: 'only the first [Setup] counts', bytes: '[setup]\ncoilar=1\n[Setup]\nCoilAR=2\nShapeNum=3\n',
    separator: '.', grid: [65, 17], fields: { ShapeNum: '0' } },
  { what: 'unreadable values', bytes: '[Setup]\nWidthTop=40.0\nShapeRotated=true\nCoilAR=1\n', separator: '.',
    grid: [65, 17], says: /WidthTop=40\.0 cannot be read, so the plug-in takes the default 20\.\nShapeRotated=true cannot be read/,
    fields: { WidthTop: '20' } },
];

test('files that break things leave the page alive with what spyr reads from them', async (t) => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    for (const [i, f] of FILES.entries()) {
      // Values the file must replace.
      await page.click('#reset');
      await setValue(page, 'CoilAR', 6);
      await setValue(page, 'WidthTop', 70);
      const file = tmp.file(`file-${i}.ini`);
      writeFileSync(file, f.bytes);
      await openSettings(page, file, f.separator);
      const said = (await fileMessages(page)).join('\n');
      assert.match(said, /^Opened /, f.what);
      if (f.says) assert.match(said, f.says, f.what);
      if (f.separator === ',' && f.grid[0] === 17) assert.doesNotMatch(said, /cannot be read/, f.what);
      const mine = await facts(page);
      assert.deepEqual(mine.grid, f.grid, f.what);
      for (const [key, text] of Object.entries(f.fields || {})) {
        assert.equal(await page.inputValue(`#value-${key}`), text, `${f.what}: ${key}`);
      }
      for (const [key, name] of Object.entries(f.names || {})) {
        assert.equal(await page.textContent(`#name-${key}`), name, `${f.what}: ${key}`);
      }
      const locale = nativeLocale(t, f.separator);
      if (locale) expectSameFacts(mine, spyrInfo([file, '--scale', '10'], locale), f.what);
      assert.ok(await coilPixels(page, 'file') > 200, f.what);
    }

    // A file written with "," opens again with it.
    writeFileSync(tmp.file('comma.ini'), COMMA_FILE);
    await openSettings(page, tmp.file('comma.ini'), ',');
    writeFileSync(tmp.file('written.ini'), await download(page, '#save-ini'));
    assert.match(readFileSync(tmp.file('written.ini'), 'latin1'), /\nTotalCoils=45,5\n/);
    await openSettings(page, tmp.file('written.ini'), ',');
    assert.equal(await page.inputValue('#value-TotalCoils'), '45,5');

    // The module is still whole: an edit regenerates.
    await setValue(page, 'CoilAR', 6);
    assert.deepEqual((await facts(page)).grid, [5, 257]);
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Files that hold no settings: refused with the reason, by the picker and by
// a drop, and the design stays as it was, keys, scale and coil. The
// library's reading of each is what says so (its notes), except for size,
// which is not read at all.
const png = () => Buffer.concat([Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex'), randomBytes(152)]);
const REFUSED_FILES = [
  { what: 'a photo', name: 'holiday-photo.png', bytes: png(), says: /it is not UTF-8 text/ },
  { what: 'a shopping list', name: 'shopping.txt', bytes: 'milk\neggs\n2 lemons\n',
    says: /no \[Setup\] section with any of the fourteen keys/ },
  { what: 'random bytes', name: 'random.bin', bytes: Buffer.concat([Buffer.from([0xc3, 0x28]), randomBytes(64 << 10)]),
    says: /it is not UTF-8 text/ },
  { what: 'a Latin-1 byte in a comment', name: 'latin1.ini', bytes: Buffer.from('[Setup]\nCoilAR=6\n; caf\xe9\n', 'latin1'),
    says: /it is not UTF-8 text/ },
  { what: 'UTF-16 with a lone surrogate', name: 'surrogate.ini',
    bytes: Buffer.concat([utf16le('[Setup]\nCoilAR=3\n'), Buffer.from([0x00, 0xd8])]), says: /it is not UTF-16LE text/ },
  { what: 'an empty file', name: 'empty.ini', bytes: '', says: /it is empty/ },
  { what: 'no [Setup] section', name: 'other.ini', bytes: '[Other]\nCoilAR=3\n', says: /no \[Setup\] section/ },
  { what: '50 MB of comments, the section at the end', name: 'huge.ini', bytes: fiftyMegabytesOfComments(),
    says: /it is 50 MB, far larger than any settings file/ },
  { what: 'a 50 MB binary', name: 'movie.bin', bytes: randomBytes(50 << 20), says: /it is 50 MB/ },
  { what: 'a long name', name: `${'n'.repeat(200)}.png`, bytes: png(), says: /^n{59}… is not a settings file/ },
];

// Drops a file of `bytes` on the page, as a user drops one from a file
// manager, and waits until the page has read it.
async function dropFile(page, name, bytes) {
  const dropped = await page.evaluateHandle(([n, b]) => {
    const dt = new DataTransfer();
    dt.items.add(new File([new Uint8Array(b)], n));
    return dt;
  }, [name, [...bytes]]);
  await page.evaluate(() => { window.spyrDesigner.lastRead = null; });
  await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
  await page.waitForFunction(() => window.spyrDesigner.lastRead !== null);
}

const pickerName = (page) => page.$eval('#open', (p) => (p.files.length ? p.files[0].name : null));

test('a file that holds no settings is refused, and the design stays', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    writeFileSync(tmp.file('mine.ini'), '[Setup]\nTotalCoils=60\nCoilAR=5\n');
    await openSettings(page, tmp.file('mine.ini'));
    assert.equal(await pickerName(page), 'mine.ini', 'the picker names the file opened');
    await setValue(page, 'WidthTop', 70);
    await setScale(page, 16);
    const kept = (await facts(page)).info;
    for (const f of REFUSED_FILES) {
      const file = tmp.file(f.name);
      writeFileSync(file, f.bytes);
      // The small ones are dropped too.
      const ways = f.bytes.length < 1 << 20 ? ['picked', 'dropped'] : ['picked'];
      for (const way of ways) {
        const what = `${f.what}, ${way}`;
        if (way === 'picked') {
          await page.evaluate(() => { window.spyrDesigner.lastRead = null; });
          await page.setInputFiles('#open', file);
          await page.waitForFunction(() => window.spyrDesigner.lastRead !== null);
        } else {
          await dropFile(page, f.name, Buffer.from(f.bytes));
        }
        const said = await fileMessages(page);
        assert.equal(said.length, 1, `${what}: ${said.join('\n')}`);
        assert.match(said[0], /is not a settings file: .*\. It is not opened, and the design stays as it was\.$/, what);
        assert.match(said[0], f.says, what);
        assert.ok(said[0].length < 200, `${what}: ${said[0].length} characters`);
        assert.equal(await page.inputValue('#value-TotalCoils'), '60', what);
        assert.equal(await page.inputValue('#value-WidthTop'), '70', what);
        assert.equal(await page.inputValue('#value-CoilAR'), '5', what);
        assert.equal(await page.inputValue('#scale'), '16', what);
        assert.equal((await facts(page)).info, kept, `${what}: the coil is unchanged`);
        assert.equal(await pickerName(page), 'mine.ini', `${what}: the picker names the file open`);
      }
    }
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// The scale travels with the settings: written in the file's own section
// for Spyr, read back from it in another browser, where the page started at
// its own scale; a file that keeps none leaves the scale as it is, and one
// whose scale cannot be read says so and leaves it too.
test('the scale is saved in the settings file and read back from it', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    await setScale(page, 16);
    await setValue(page, 'WidthTop', 16);
    await setValue(page, 'WidthBtm', 16);
    const f = await facts(page);
    assert.ok(Math.abs(f.spring.wireTop - 2) < 1e-9, `wire ${f.spring.wireTop} mm`);
    writeFileSync(tmp.file('spring.ini'), await download(page, '#save-ini'));
    assert.match(readFileSync(tmp.file('spring.ini'), 'utf8'), /\n\[Spyr\]\nScale=16\n$/);
    const other = await openPage(browser);
    try {
      assert.equal(await other.inputValue('#scale'), '10');
      await openSettings(other, tmp.file('spring.ini'));
      assert.equal(await other.inputValue('#scale'), '16');
      assert.match((await fileMessages(other))[0], /at the scale it keeps: 16 mm per model unit\.$/);
      const g = await facts(other);
      assert.equal(g.info, f.info);
      assert.ok(Math.abs(g.spring.wireTop - 2) < 1e-9, `wire ${g.spring.wireTop} mm`);
      // No scale kept, or one that cannot be read: the scale stays 16.
      writeFileSync(tmp.file('plain.ini'), '[Setup]\nCoilAR=2\n');
      writeFileSync(tmp.file('bad.ini'), '[Setup]\nCoilAR=3\n[Spyr]\nScale=big\n');
      await openSettings(other, tmp.file('plain.ini'));
      assert.equal(await other.inputValue('#scale'), '16');
      assert.equal((await fileMessages(other)).length, 1);
      await openSettings(other, tmp.file('bad.ini'));
      assert.equal(await other.inputValue('#scale'), '16');
      const said = await fileMessages(other);
      assert.equal(said.length, 2, said.join('\n'));
      assert.match(said[1], /big/);
      assert.deepEqual((await facts(other)).grid, [257, 5]);
      assert.deepEqual(other.errors, []);
    } finally {
      await other.context().close();
    }
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// PrusaSlicer's --info of a mesh file, headless, as the native tests run
// it; null where there is no slicer (a failure under CI, where there must
// be one).
function slicerInfo(t, file) {
  const found = spawnSync('sh', ['-c', 'command -v prusa-slicer'], { encoding: 'utf8' }).stdout.trim();
  if (!found) {
    if (process.env.CI === 'true') assert.fail('prusa-slicer is not installed');
    t.diagnostic('no prusa-slicer: the STL is not measured by a slicer');
    return null;
  }
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(found, ['--loglevel', '1', '--info', file], { encoding: 'utf8', env });
  assert.equal(run.status, 0, run.stderr);
  return parseInfo(run.stdout.replaceAll(' = ', ': '));
}

// Types millimetre sizes into the spring's fields, as a maker does.
async function designSpring(page, sizes) {
  for (const [id, value] of Object.entries(sizes)) {
    const field = page.locator(`#${id}`);
    if (await field.evaluate((el) => el.tagName === 'SELECT')) {
      await field.selectOption(String(value));
    } else {
      await field.fill(String(value));
      await field.press('Enter');
      await field.dispatchEvent('change');
    }
    await settled(page);
  }
}

const mmRows = ['coil', 'wire', 'height', 'turns', 'resolution'];
const mmMessages = (page) => page.evaluate((rows) => Object.fromEntries(rows.map((r) => {
  const m = document.getElementById(`message-mm-${r}`);
  return [r, m.hidden ? '' : m.textContent];
})), mmRows);

test('a spring designed in millimetres alone: 20 mm outer, 30 mm free, 2 mm wire, 6 turns, measured by PrusaSlicer', async (t) => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    await designSpring(page, { 'mm-diameter': 'outer', 'mm-count': 'turns', 'mm-coil-top': 20, 'mm-coil-btm': 20,
      'mm-wire-top': 2, 'mm-wire-btm': 2, 'mm-height': 30, 'mm-turns': 6 });
    assert.deepEqual(await mmMessages(page), Object.fromEntries(mmRows.map((r) => [r, ''])));
    // The fields keep what was typed; the keys and the scale under them are
    // the library's design.
    for (const [id, v] of [['mm-coil-top', '20'], ['mm-wire-top', '2'], ['mm-height', '30'], ['mm-turns', '6']]) {
      assert.equal(await page.inputValue(`#${id}`), v, id);
    }
    assert.equal(await page.inputValue('#value-TotalCoils'), '60');
    const { step } = await page.evaluate(() => window.spyrDesigner.design.design);
    const f = await facts(page);
    const spring = f.spring;
    for (const [size, want] of [['outerTop', 20], ['outerBtm', 20], ['wireTop', 2], ['wireBtm', 2], ['freeHeight', 30],
      ['turns', 6]]) {
      assert.ok(Math.abs(spring[size] - want) <= step / 2, `${size}: ${spring[size]} for ${want} (step ${step})`);
    }
    writeFileSync(tmp.file('spring.stl'), await download(page, '#save-stl'));
    const slicer = slicerInfo(t, tmp.file('spring.stl'));
    if (slicer) {
      const size = ['size_x', 'size_y', 'size_z'].map((k) => Number(slicer[k]));
      assert.ok(Math.abs(size[0] - 20) <= step && Math.abs(size[1] - 20) <= 0.1, `across: ${size}`);
      assert.ok(Math.abs(size[2] - 30) <= step / 2, `height: ${size[2]}`);
      assert.equal(slicer.manifold, 'yes');
      assert.equal(slicer.number_of_parts, '1');
      t.diagnostic(`PrusaSlicer: ${size.join(' x ')} mm, ${slicer.number_of_facets} facets`);
    }
    // The settings file carries the design: spyr makes the same coil from it.
    writeFileSync(tmp.file('spring.ini'), await download(page, '#save-ini'));
    const info = spyrInfo([tmp.file('spring.ini'), '--scale', String(f.scale)]);
    expectSameFacts(f, info, 'spring.ini');
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

test('the first visit: a smooth spring in millimetres; the fields follow the keys; sizes not met said beside them', async () => {
  const page = await openPage(browser, DESKTOP, PAGE, { asFound: true });
  try {
    // The millimetre fields come first, filled with the starting spring,
    // whose mesh was chosen for its six turns.
    const [mm, keysBox] = [await rect(page, '#spring-mm'), await rect(page, '#keys')];
    assert.ok(mm.y < keysBox.y && await inView(page, '#mm-coil-top'), 'the millimetre fields first, in sight');
    assert.equal(await page.inputValue('#mm-height'), '30');
    assert.equal(await page.inputValue('#mm-resolution'), '-1');
    let f = await facts(page);
    assert.ok(f.spring.rowsPerTurn >= 12 && f.spring.rowsFollowHelix, `${f.spring.rowsPerTurn} rows a turn`);
    assert.match(await page.$eval('#mm-resolution-auto', (o) => o.textContent),
      new RegExp(`^chosen for the turns: .+ \\(${f.grid[0]} × ${f.grid[1]}\\)$`));
    assert.deepEqual(await mmMessages(page), Object.fromEntries(mmRows.map((r) => [r, ''])));
    // The README's picture (make gallery copies it to docs/).
    assert.ok(await coilPixels(page, 'first-visit') > 2000);
    await fullScreenshot(page, join(SHOTS, 'designer.png'));

    // The keys edited: the fields say what the coil now measures, in the
    // chosen separator.
    await page.selectOption('#separator', ',');
    await setValue(page, 'WidthTop', 40);
    f = await facts(page);
    const read = async (id) => Number((await page.inputValue(`#${id}`)).replace(',', '.'));
    assert.ok(Math.abs(await read('mm-wire-top') - f.spring.wireTop) < 5e-4, `${await read('mm-wire-top')} vs ${f.spring.wireTop}`);
    assert.ok(Math.abs(await read('mm-coil-top') - f.spring.outerTop) < 5e-4);
    assert.ok(Math.abs(await read('mm-height') - f.spring.freeHeight) < 5e-4);
    assert.match(await page.inputValue('#mm-wire-top'), /^\d+,\d+$/);
    await page.selectOption('#mm-diameter', 'mean');
    assert.ok(Math.abs(await read('mm-coil-top') - f.spring.coilTop) < 5e-4, 'the mean diameter on asking');
    await page.selectOption('#mm-diameter', 'outer');
    await page.selectOption('#separator', '.');

    // What cannot be met: beside its field, with the nearest that can, which
    // the keys then give.
    await designSpring(page, { 'mm-coil-top': 20, 'mm-coil-btm': 20, 'mm-wire-top': 2, 'mm-wire-btm': 2,
      'mm-height': 30, 'mm-turns': 60 });
    let said = await mmMessages(page);
    assert.match(said.turns, /^More turns than the mesh's rows can follow: .*; the nearest that can be made is [\d.]+, which the keys now give\.$/);
    const nearest = Number(said.turns.match(/made is ([\d.]+)/)[1]);
    assert.ok(Math.abs((await facts(page)).spring.turns - nearest) < 1e-3, said.turns);
    assert.ok(await inView(page, '#message-mm-turns'));
    await designSpring(page, { 'mm-turns': 6, 'mm-coil-top': 3, 'mm-coil-btm': 3 });
    said = await mmMessages(page);
    assert.match(said.coil, /^Top: the coil is too narrow for its wire.*; bottom: .*nearest that can be made is 4(\.\d+)? mm/);
    assert.equal(said.turns, '');
    // Too few rows a turn for the mesh asked: a note beside it.
    await designSpring(page, { 'mm-coil-top': 20, 'mm-coil-btm': 20, 'mm-resolution': 3, 'mm-turns': 10 });
    said = await mmMessages(page);
    assert.match(said.resolution, /rows a turn are too few for the helix to look like one/);
    assert.deepEqual((await facts(page)).grid, [257, 5]);
    // A size the library cannot read: refused beside it, the spring kept.
    const kept = (await facts(page)).info;
    await designSpring(page, { 'mm-height': 'tall' });
    assert.match((await mmMessages(page)).height, /^“tall” is not a positive number/);
    assert.equal((await facts(page)).info, kept);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// The design's values and scale as the page shows them.
const shownDesign = (page) => page.evaluate(() => ({
  scale: document.getElementById('scale').value,
  values: [...document.querySelectorAll('#controls .control')].map((c) => {
    const box = c.querySelector('input[type=checkbox]');
    return box ? String(box.checked) : c.querySelector('input.exact').value;
  }),
}));

test('edits undo and redo, the defaults too, with the buttons and Ctrl+Z / Ctrl+Shift+Z', async () => {
  const page = await openPage(browser, DESKTOP, PAGE, { asFound: true });
  try {
    const start = await shownDesign(page);
    assert.equal(await page.isDisabled('#undo'), true, 'nothing to undo at the start');
    await setValue(page, 'TotalCoils', 75);
    await drag(page, 'CoilAR', 2);
    await setScale(page, 16);
    await setValue(page, 'isCylinder', 1);
    const edited = await shownDesign(page);
    const editedInfo = (await facts(page)).info;
    await page.click('#reset');
    const defaults = await shownDesign(page);
    assert.equal(defaults.scale, '10', 'the defaults set the scale too');
    assert.equal(await page.inputValue('#value-TotalCoils'), '40');

    // The defaults undone: every key and the scale come back, and the coil.
    await page.locator('#canvas').focus();
    await page.keyboard.press('Control+z');
    assert.deepEqual(await shownDesign(page), edited);
    assert.equal((await facts(page)).info, editedInfo);
    // Step by step back to the start: the flag, the scale, the drag (one
    // step however many inputs), the field.
    const expect = (design, changes) => {
      const d = structuredClone(design);
      for (const [i, v] of Object.entries(changes)) if (i === 'scale') d.scale = v; else d.values[i] = v;
      return d;
    };
    const keys = await page.evaluate(() => [...document.querySelectorAll('#controls .control')].map((c) =>
      c.id.replace('control-', '')));
    const at = (k) => keys.indexOf(k);
    await page.keyboard.press('Control+z');
    assert.deepEqual(await shownDesign(page), expect(edited, { [at('isCylinder')]: 'false' }));
    await page.click('#undo');
    assert.deepEqual(await shownDesign(page), expect(edited, { [at('isCylinder')]: 'false', scale: start.scale }));
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#value-CoilAR'), start.values[at('CoilAR')]);
    assert.equal(await page.inputValue('#value-TotalCoils'), '75');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await shownDesign(page), start);
    assert.equal(await page.isDisabled('#undo'), true);
    // And forward again, to the defaults.
    for (let i = 0; i < 4; ++i) await page.keyboard.press('Control+Shift+z');
    assert.deepEqual(await shownDesign(page), edited);
    await page.click('#redo');
    assert.deepEqual(await shownDesign(page), defaults);
    assert.equal(await page.isDisabled('#redo'), true);
    // A new edit after an undo drops what could be redone.
    await page.keyboard.press('Control+z');
    await setValue(page, 'WidthTop', 30);
    assert.equal(await page.isDisabled('#redo'), true);

    // In a field being typed in, Ctrl+Z is the field's own.
    const entry = page.locator('#value-WidthBtm');
    await entry.fill('77');
    await entry.press('Control+z');
    assert.equal(await page.inputValue('#value-WidthTop'), '30', 'the design is not undone while typing');
    assert.equal((await facts(page)).settings.keys[at('WidthTop')].value, 30);
    // A millimetre field entered is a step like any other, undone from it.
    await entry.press('Escape');
    const height = page.locator('#mm-height');
    await height.fill('40');
    await height.press('Enter');
    await height.dispatchEvent('change');
    await settled(page);
    assert.ok(Math.abs((await facts(page)).spring.freeHeight - 40) < 0.1);
    await height.press('Control+z');
    await settled(page);
    assert.equal(await page.inputValue('#value-WidthTop'), '30');
    assert.ok(Math.abs((await facts(page)).spring.freeHeight - 40) > 1, 'the height undone');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('the design survives a reload, and a link carries it to another browser', async () => {
  const page = await openPage(browser);
  try {
    await page.selectOption('#separator', ',');
    await setValue(page, 'TotalCoils', '45,5');
    await setValue(page, 'ShapeNum', 2);
    await setScale(page, '7,5');
    const design = await shownDesign(page);
    const info = (await facts(page)).info;
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    assert.deepEqual(await shownDesign(page), design, 'after a reload');
    assert.equal(await page.inputValue('#separator'), ',');
    assert.equal((await facts(page)).info, info);

    // The link, opened where nothing is kept: the same design, and no
    // request leaves for it (the settings are in the fragment).
    const link = await page.$eval('#link', (a) => a.href);
    assert.match(link, /#settings=%5BSetup%5D/);
    assert.equal(new URL(link).search, '');
    const other = await openPage(browser);
    try {
      const requests = [];
      other.on('request', (r) => requests.push(r.url()));
      await other.goto(link);
      await other.reload();
      await other.waitForFunction(() => document.body.dataset.ready === 'true');
      const theirs = await shownDesign(other);
      assert.deepEqual(theirs.values, (await shownDesign(page)).values.map((v) => v.replace(',', '.')));
      assert.equal(theirs.scale, '7.5');
      assert.equal((await facts(other)).info, info);
      assert.ok(requests.every((u) => u.startsWith('file:') && !u.includes('?')), requests.join('\n'));
      // A link whose fragment holds no design leaves the page's own.
      await other.evaluate(() => { location.hash = '#settings=milk%0Aeggs'; });
      await other.waitForTimeout(100);
      assert.equal((await facts(other)).info, info);
      assert.deepEqual(other.errors, []);
    } finally {
      await other.context().close();
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('a coil that cannot be made: the last one stays, said to be the last, and the downloads say why they are off', async () => {
  const page = await openPage(browser);
  try {
    await setScale(page, 10);
    const before = await facts(page);
    await setScale(page, '1e300');
    const f = await facts(page);
    assert.equal(f.ok, false);
    assert.match(await textOf(page, '#warning'), /^Not generated: .*The view and the facts show the last coil that could be made\.$/);
    assert.ok(await inView(page, '#not-made'), 'the facts say it');
    assert.match(await textOf(page, '#not-made'), /^The last coil that could be made; these settings make none/);
    assert.equal(await page.textContent('#info'), before.info, 'the facts are the last coil\'s');
    assert.ok(await coilPixels(page, 'not-made') > 200, 'the view shows the last coil');
    for (const id of await page.$$eval('#downloads button.mesh', (bs) => bs.map((b) => b.id))) {
      assert.equal(await page.isDisabled(`#${id}`), true, id);
      assert.match(await page.getAttribute(`#${id}`, 'title'), /^The mesh downloads are off: these settings make no coil/);
    }
    assert.match(await textOf(page, '#downloads-off'), /^The mesh downloads are off: these settings make no coil \(/);
    assert.ok(await inView(page, '#downloads-off'), 'in sight');
    assert.equal(await page.isDisabled('#save-ini'), false, 'the settings still download');
    // A scale that works again: all back.
    await setScale(page, 10);
    assert.equal((await facts(page)).info, before.info);
    assert.equal(await page.isDisabled('#save-stl'), false);
    assert.equal(await page.isVisible('#not-made'), false);
    assert.equal(await page.isVisible('#downloads-off'), false);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// How many of the coil's pixels lie under the facts panel, the panel
// hidden for the picture; and how many in all.
async function coilUnderFacts(page, name) {
  await page.evaluate(() => { document.getElementById('readout').style.visibility = 'hidden'; });
  try {
    await settled(page);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const [canvas, panel] = [await rect(page, '#canvas'), await rect(page, '#readout')];
    const shot = PNG.sync.read(await page.locator('#canvas').screenshot());
    writeFileSync(join(SHOTS, `${name}.png`), PNG.sync.write(shot));
    let under = 0, all = 0;
    for (let y = 0; y < shot.height; ++y) {
      for (let x = 0; x < shot.width; ++x) {
        const i = 4 * (y * shot.width + x);
        const [r, g, b] = [shot.data[i], shot.data[i + 1], shot.data[i + 2]];
        if (!(r > 80 && r > 1.3 * g && g > 1.3 * b)) continue;
        ++all;
        const px = canvas.x + x, py = canvas.y + y;
        if (px >= panel.x && px < panel.x + panel.width && py >= panel.y && py < panel.y + panel.height) ++under;
      }
    }
    return { under, all };
  } finally {
    await page.evaluate(() => { document.getElementById('readout').style.visibility = ''; });
  }
}

test('the view: the coil clear of the facts, turned and zoomed from the keyboard, with a hint', async () => {
  for (const [name, viewport] of [['desktop', DESKTOP], ['laptop', { width: 1280, height: 720 }]]) {
    const page = await openPage(browser, viewport);
    try {
      // A wide coil and a tall one at the desktop size; the default at both.
      const coils = name === 'desktop' ? [{}, { DemtTop: 250, DemtBtm: 250, WidthTop: 4, WidthBtm: 4 },
        { ZPosTop: 0, ZPosBtm: 255 }] : [{}];
      for (const set of coils) {
        await page.click('#reset');
        for (const [key, value] of Object.entries(set)) await setValue(page, key, value);
        await page.click('#fit');
        const seen = await coilUnderFacts(page, `clear-${name}`);
        assert.ok(seen.all > 2000, `${name} ${JSON.stringify(set)}: ${seen.all} coil pixels`);
        assert.equal(seen.under, 0, `${name} ${JSON.stringify(set)}: coil pixels under the facts`);
      }
      // The hint is on screen, over the view.
      assert.ok(await inView(page, '#view-hint'), `${name}: hint`);
      assert.match(await page.textContent('#view-hint'), /drag to turn.*wheel to zoom.*right-drag.*arrow keys.*\+ and −/is);
      // Tab reaches the view; the arrows turn it, + and − zoom.
      await page.locator('#version').focus();
      await page.focus('#fit');
      const tabbable = await page.$eval('#canvas', (c) => c.tabIndex);
      assert.equal(tabbable, 0, 'the view is in the tab order');
      await page.focus('#canvas');
      const view = () => page.evaluate(() => window.spyrDesigner.view());
      const distance = (v) => Math.hypot(...v.position.map((p, i) => p - v.target[i]));
      const a = await view();
      const pixelsBefore = await page.locator('#canvas').screenshot();
      await page.keyboard.press('ArrowLeft');
      const b = await view();
      assert.ok(Math.hypot(...a.position.map((p, i) => p - b.position[i])) > 0.05 * distance(a), `${name}: turned`);
      assert.ok(Math.abs(distance(a) - distance(b)) < 1e-6 * distance(a), `${name}: turned, not zoomed`);
      assert.notDeepEqual(await page.locator('#canvas').screenshot(), pixelsBefore, `${name}: the picture turned`);
      await page.keyboard.press('ArrowUp');
      assert.notDeepEqual((await view()).position[2], b.position[2], `${name}: tilted`);
      await page.keyboard.press('+');
      assert.ok(distance(await view()) < 0.9 * distance(b), `${name}: zoomed in`);
      await page.keyboard.press('-');
      await page.keyboard.press('-');
      assert.ok(distance(await view()) > 1.1 * distance(b), `${name}: zoomed out`);
      await page.keyboard.press('0');
      assert.ok(Math.abs(distance(await view()) - distance(a)) < 1e-6 * distance(a), `${name}: fitted again`);
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  }
});

// What the generator does to a value it cannot take as asked: said beside
// that key's field, with its numbers, and gone when the value is taken as
// it is.
const TAKEN = [
  // key, value, what the message must say; the value that ends it
  ['DemtTop', 300, /^DemtTop 300 is taken as 234 \(a mean coil diameter of [\d.]+ mm, not [\d.]+ mm\)/, 200],
  ['TotalCoils', -50, /^TotalCoils -50 winds the coil the other way round \(5 turns\)/, 50],
  ['ZPosTop', -40, /^ZPosTop -40 is taken as 10, [\d.]+ mm lower/, 20],
  ['CoilAR', 0, /^The helix is drawn with [\d.]+ rows a turn, fewer than \d+, so its turns show as polygons: choose CoilAR/, 5],
];

test('a value the generator takes otherwise is said beside its field, and a coil metres large beside the scale', async () => {
  const page = await openPage(browser);
  try {
    for (const [key, value, says, good] of TAKEN) {
      await setValue(page, key, value);
      const said = await page.evaluate((k) => {
        const m = document.getElementById(`finding-${k}`);
        return { text: m.hidden ? '' : m.textContent, beside: m.closest('.control')?.id === `control-${k}` };
      }, key);
      assert.match(said.text, says, key);
      assert.ok(said.beside, key);
      await page.locator(`#finding-${key}`).scrollIntoViewIfNeeded();
      assert.ok(await inView(page, `#finding-${key}`), key);
      // The millimetre fields say what the coil really measures.
      if (key === 'DemtTop') {
        const f = await facts(page);
        assert.equal(Number(await page.inputValue('#mm-coil-top')), Number(f.spring.outerTop.toFixed(3)));
      }
      await setValue(page, key, good);
      assert.equal(await page.isVisible(`#finding-${key}`), false, `${key} ${good}`);
    }
    // A scale that makes a coil metres across is remarked on beside it.
    await setScale(page, '1e6');
    assert.match(await textOf(page, '#scale-size'), /^At this scale the coil is [\d.]+ m across or tall, its wire 156250 mm thick/);
    assert.ok(await inView(page, '#scale-size'));
    await setScale(page, 10);
    assert.equal(await page.isVisible('#scale-size'), false);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

test('numbers follow the chosen separator, and long pasted text is cut in messages', async () => {
  const page = await openPage(browser);
  try {
    await page.selectOption('#separator', ',');
    await settled(page);
    const table = await page.textContent('#spring');
    assert.doesNotMatch(table, /\d\.\d/, table);
    assert.match(table, /\d,\d/, table);
    await page.selectOption('#separator', '.');
    assert.match(await page.textContent('#spring'), /\d\.\d/);

    // 28,000 characters pasted into a field: refused, quoted in a line.
    const pasted = 'x'.repeat(28000);
    for (const [field, key] of [['#value-WidthTop', 'WidthTop'], ['#scale', 'scale']]) {
      await page.locator(field).fill(pasted);
      await page.locator(field).dispatchEvent('change');
      const said = await fieldMessage(page, key);
      assert.ok(said.visible && said.inView, `${key}: ${said.text.length}`);
      assert.ok(said.text.length < 250, `${key}: ${said.text.length} characters`);
      assert.match(said.text, /^“x{59}…” is not/);
      const box = await rect(page, `#message-${key}`);
      assert.ok(box.height < 80, `${key}: the message is ${box.height} px tall`);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// One generation per frame: a burst of inputs within one frame makes one
// coil, of the latest input.
test('the latest input wins: one generation for the inputs of a frame', async () => {
  const page = await openPage(browser);
  try {
    await settled(page);
    const made = await page.evaluate(() => new Promise((resolve) => {
      const s = window.spyrDesigner;
      const before = s.meshes.length;
      const slider = document.getElementById('range-TotalCoils');
      requestAnimationFrame(() => {
        for (let v = 41; v <= 90; ++v) {
          slider.value = String(v);
          slider.dispatchEvent(new Event('input', { bubbles: true }));
        }
        requestAnimationFrame(() => requestAnimationFrame(() => resolve({
          meshes: s.meshes.length - before, inputs: s.meshes.at(-1).inputs, turns: s.facts.settings.keys.find((k) => k.key === 'TotalCoils').value,
        })));
      });
    }));
    assert.equal(made.meshes, 1, 'one coil for fifty inputs');
    assert.equal(made.inputs, 50);
    assert.equal(made.turns, 90, 'the latest input\'s coil');
    assert.equal(await page.inputValue('#value-TotalCoils'), '90');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.context().close();
  }
});

// The settings' notes of a generation (why its coil is the default one) sit
// with the messages about the file. The page's own settings give none; the
// test build lets a test hand the generations other bytes.
const GENERATED_FROM = [
  { what: 'a Latin-1 byte', bytes: Buffer.from('[Setup]\nCoilAR=6\n; caf\xe9\n', 'latin1'), grid: [33, 33],
    codes: ['invalid-text'],
    says: /^The file is not valid UTF-8 text, so the plug-in reads it as empty: every key takes its default\.$/ },
  { what: 'an unreadable value', bytes: Buffer.from('[Setup]\nWidthTop=40.0\nCoilAR=1\n'), grid: [65, 17],
    codes: ['unreadable-value'], says: /^WidthTop=40\.0 cannot be read, so the plug-in takes the default 20\.$/ },
  { what: 'no [Setup] keys', bytes: Buffer.from('[Other]\nCoilAR=3\n'), grid: [33, 33], codes: ['no-setup-keys'],
    says: /^The file has no \[Setup\] section with any of the fourteen keys/ },
  { what: 'a clean file', bytes: Buffer.from('[Setup]\nCoilAR=4\n'), grid: [17, 65], codes: [] },
];

test('a generation\'s settings notes show with the messages about the file', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    assert.deepEqual(await fileMessages(page), [], 'the page\'s own settings: no notes');
    for (const g of GENERATED_FROM) {
      await page.evaluate((b) => { window.spyrDesigner.generateFrom = new Uint8Array(b); }, [...g.bytes]);
      await setScale(page, 10);
      const f = await facts(page);
      assert.deepEqual(f.grid, g.grid, g.what);
      assert.deepEqual(f.findings.filter((x) => x.kind === 'settings').map((x) => x.code), g.codes, g.what);
      const said = await fileMessages(page);
      assert.equal(said.length, g.codes.length, `${g.what}: ${said.join('\n')}`);
      if (g.says) {
        assert.match(said[0], g.says, g.what);
        assert.ok(await inView(page, '#coil-notes .message'), `${g.what}: in sight`);
      }
      writeFileSync(tmp.file('generated.ini'), g.bytes);
      expectSameFacts(f, spyrInfo([tmp.file('generated.ini'), '--scale', '10']), g.what);
    }
    // The page's settings again: the notes go.
    await page.evaluate(() => { window.spyrDesigner.generateFrom = null; });
    await page.click('#reset');
    assert.deepEqual(await fileMessages(page), []);
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// Every file and folder of the module's file system, with each file's size;
// not /dev and /proc, which the runtime makes up as they are read.
const fileSystem = (page) => page.evaluate(() => {
  const fs = window.spyrDesigner.module.FS;
  const walk = (dir) => fs.readdir(dir).filter((n) => n !== '.' && n !== '..').flatMap((n) => {
    const path = `${dir === '/' ? '' : dir}/${n}`;
    if (path === '/dev' || path === '/proc') return [path];
    const mode = fs.stat(path).mode;
    return fs.isDir(mode) ? [`${path}/`, ...walk(path)] : [`${path} ${fs.stat(path).size}`];
  });
  return walk('/');
});

const generations = (page) => page.evaluate(() => Object.values(window.spyrDesigner.generation).flat().length);

test('the page hands the library bytes and writes no file into the module\'s file system', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    const before = await fileSystem(page);
    const generated = await generations(page);
    // Every write the module's file system is asked for, from the page or
    // from the library's calls.
    await page.evaluate(() => {
      const fs = window.spyrDesigner.module.FS;
      const seen = window.spyrDesigner.writes = { writeFile: [], opened: [] };
      const { writeFile, open } = fs;
      fs.writeFile = (path, ...rest) => {
        seen.writeFile.push(String(path));
        return writeFile.call(fs, path, ...rest);
      };
      fs.open = (path, flags, ...rest) => {
        const writes = typeof flags === 'string' ? /[wa+]/.test(flags) : (flags & 3) !== 0 || (flags & 64) !== 0;
        if (writes) seen.opened.push(String(path));
        return open.call(fs, path, flags, ...rest);
      };
    });
    await setValue(page, 'CoilAR', 4);
    await drag(page, 'ShapeNum', 2);
    await setScale(page, 5);
    writeFileSync(tmp.file('comma.ini'), COMMA_FILE);
    await openSettings(page, tmp.file('comma.ini'), ',');
    writeFileSync(tmp.file('latin1.ini'), Buffer.from('[Setup]\nCoilAR=6\n; caf\xe9\n', 'latin1'));
    await openSettings(page, tmp.file('latin1.ini'));
    const dropped = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(['[Setup]\nShapeNum=3\n'], 'dropped.ini'));
      return dt;
    });
    await page.evaluate(() => { window.spyrDesigner.lastRead = null; });
    await page.dispatchEvent('body', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => window.spyrDesigner.lastRead !== null);
    await download(page, '#save-ini');
    for (const id of await page.$$eval('#downloads button', (bs) => bs.map((b) => b.id))) {
      await download(page, `#${id}`);
    }
    await page.click('#reset');

    const made = (await generations(page)) - generated;
    const writes = await page.evaluate(() => window.spyrDesigner.writes);
    assert.deepEqual(writes.writeFile, [], 'the page wrote files itself');
    // The one file written per generation is the library's private copy for
    // the plug-in, removed again; seeing it shows the watch works.
    assert.ok(made >= 6, `${made} generations`);
    assert.equal(writes.opened.length, made, writes.opened.join(', '));
    for (const path of writes.opened) assert.match(path, /^\/tmp\/spyr-settings-\w+$/);
    assert.deepEqual(await fileSystem(page), before);
    assert.ok(before.includes('/tmp/'), before.join(', '));
    assert.deepEqual(page.errors, []);
  } finally {
    tmp.remove();
    await page.context().close();
  }
});

// The formats spyr's -o takes, as its --help lists them: ".obj (quads), ...".
function spyrFormats() {
  const help = execFileSync(SPYR, ['--help'], { encoding: 'utf8' });
  const start = help.indexOf('-o, --output');
  const option = help.slice(start, help.indexOf('--scale S', start));
  return [...option.matchAll(/\.(\w+)\s+\(/g)].map((m) => m[1]);
}

test('the download buttons are the library\'s output formats, each spyr\'s file of that name', async () => {
  const page = await openPage(browser);
  const tmp = tempDir();
  try {
    const library = await page.evaluate(() => {
      const m = window.spyrDesigner.module;
      const names = [];
      for (let i = 0, name; (name = m._spyr_output_format(i)); ++i) names.push(m.UTF8ToString(name));
      return names;
    });
    assert.deepEqual(library, spyrFormats(), 'the module\'s table is spyr\'s');
    const buttons = await page.$$eval('#downloads button', (bs) => bs.map((b) => [b.id, b.textContent]));
    assert.deepEqual(buttons, [['save-ini', 'settings'], ...library.map((n) => [`save-${n}`, n.toUpperCase()])]);
    await setScale(page, 10);
    for (const name of library) {
      const [file] = await Promise.all([page.waitForEvent('download'), page.click(`#save-${name}`)]);
      assert.equal(file.suggestedFilename(), `coil.${name}`);
      const mine = readFileSync(await file.path());
      runSpyr(['--scale', '10', '-o', tmp.file(`native.${name}`)]);
      const theirs = readFileSync(tmp.file(`native.${name}`));
      // The same kind of file, of the same coil.
      assert.ok(mine.length > 100, `${name}: ${mine.length} bytes`);
      assert.deepEqual(mine.subarray(0, 4), theirs.subarray(0, 4), name);
      assert.ok(Math.abs(mine.length - theirs.length) <= theirs.length / 100,
        `${name}: ${mine.length} vs ${theirs.length} bytes`);
    }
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
    // A hand's continuous drag of the turns slider for three seconds, the
    // mouse moved as fast as the browser takes it: how many new meshes a
    // second reach the screen, and how many inputs each answered.
    const drags = [];
    for (const coilAR of [0, 3]) {
      await setValue(page, 'CoilAR', coilAR);
      const slider = page.locator('#range-TotalCoils');
      await slider.scrollIntoViewIfNeeded();
      const box = await slider.boundingBox();
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width * 0.1, y);
      await page.mouse.down();
      const since = await page.evaluate(() => [performance.now(), window.spyrDesigner.meshes.length]);
      const started = Date.now();
      let moves = 0;
      while (Date.now() - started < 3000) {
        const phase = (moves % 200) / 100;
        await page.mouse.move(box.x + box.width * (0.1 + 0.8 * (phase < 1 ? phase : 2 - phase)), y);
        ++moves;
      }
      const drawn = await page.evaluate(([t0, n0]) => {
        const meshes = window.spyrDesigner.meshes.slice(n0);
        return { seconds: (performance.now() - t0) / 1000, meshes: meshes.length,
          inputs: meshes.reduce((n, m) => n + m.inputs, 0) };
      }, since);
      await page.mouse.up();
      // The same drag as a fast mouse gives it, an input event every 4 ms
      // from inside the page, where the driver's round trips do not pace it.
      const fast = await page.evaluate(() => new Promise((resolve) => {
        const s = window.spyrDesigner;
        const slider = document.getElementById('range-TotalCoils');
        const [t0, n0] = [performance.now(), s.meshes.length];
        let inputs = 0;
        const timer = setInterval(() => {
          slider.value = String(20 + (inputs % 160 < 80 ? inputs % 80 : 80 - (inputs % 80)));
          slider.dispatchEvent(new Event('input', { bubbles: true }));
          ++inputs;
          if (performance.now() - t0 < 3000) return;
          clearInterval(timer);
          requestAnimationFrame(() => requestAnimationFrame(() => resolve({
            seconds: (performance.now() - t0) / 1000, meshes: s.meshes.length - n0, inputs })));
        }, 4);
      }));
      // The ceiling: frames a second with the coil only redrawn, nothing
      // generated (the software renderer's own cost).
      const redraws = await page.evaluate(() => new Promise((resolve) => {
        const canvas = document.getElementById('canvas');
        const t0 = performance.now();
        let frames = 0;
        const next = () => {
          canvas.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
          ++frames;
          if (performance.now() - t0 < 1000) requestAnimationFrame(next);
          else resolve(frames / ((performance.now() - t0) / 1000));
        };
        requestAnimationFrame(next);
      }));
      const f = await facts(page);
      drags.push({ coilAR, grid: `${f.grid[0]} x ${f.grid[1]}`, moves, ...drawn, fast, redraws });
    }
    writeFileSync(join(SHOTS, 'timings.json'), JSON.stringify({ rows, drags }, null, 2));
    for (const r of rows) {
      console.log(`CoilAR ${r.coilAR} ${r.grid}: input to frame ${r.inputToFrameMs.toFixed(1)} ms, ` +
        `generation ${r.generationMs.toFixed(2)} ms (medians); Execute in WebAssembly ${r.wasmExecuteUs.toFixed(1)} us`);
    }
    for (const d of drags) {
      console.log(`3-second drag at CoilAR ${d.coilAR} ${d.grid}: ${(d.meshes / d.seconds).toFixed(1)} new meshes a ` +
        `second on screen (${d.meshes} in ${d.seconds.toFixed(2)} s, for ${d.inputs} inputs of ${d.moves} mouse moves); ` +
        `inputs every 4 ms: ${(d.fast.meshes / d.fast.seconds).toFixed(1)} a second (${d.fast.meshes} for ` +
        `${d.fast.inputs} inputs); redrawn alone: ${d.redraws.toFixed(1)} frames a second`);
    }
  } finally {
    await page.context().close();
  }
});
