// The coil designer in a real browser: the same coils and the same readings
// of values and files as the native plug-in and spyr, a session a person
// would have, messages where the user looks, and a phone's screen.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import {
  DESKTOP, PAGE, PHONE, SHIPPED_PAGE, SHOTS, SPYR, coilPixels, download, facts, fileMessages, floatStep, fullScreenshot,
  hasCommaLocale, launch, localeOf, messages, numbers, openPage, openSettings, parseInfo, readStl, rect, runSpyr,
  setScale, setValue, spyrInfo, spyrVersion, tempDir, textOf,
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
    assert.match(ini.toString(), /^\[Setup\]\n(\w+=[^\n]*\n){14}$/);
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
    await fullScreenshot(page, join(SHOTS, 'designer.png'));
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
  ['WidthTop', '30', '40.0', '.'],
  ['WidthTop', '30', '2147483648', '.'],
  ['WidthTop', '30', '0x100000000', '.'],
  ['WidthTop', '30', '40 ; wide', '.'],
  ['WidthTop', '30', '"40"', '.'],
  ['WidthTop', '30', '', '.'],
  ['WidthTop', '30', '4 0', '.'],
  ['WidthTop', '30', '40\u00a0', '.'],
  ['WidthTop', '30', '--40', '.'],
  ['TotalCoils', '50', '45,5', '.'],
  ['TotalCoils', '50', '45.5', ','],
  ['TotalCoils', '50', '3.5e39', '.'],
  ['TotalCoils', '50', '1e400', '.'],
  ['TotalCoils', '50', 'abc', '.'],
  ['TotalCoils', '50', '1,000.5', '.'],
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
    says: /: the float coordinates[^;]+; the volume falls below the smallest double and reads [\d.e-]+; STL, PLY and 3MF hold floats/ },
  { what: 'every number type of a coil of 1e-320', scale: '1e-320',
    says: /; the facts shown here and the coordinates of the files that hold doubles lose precision; the volume/ },
  { what: 'an open cylinder', scale: '10', set: { isCylinder: 1 } },
  { what: 'an open cylinder judged in model units', scale: '1e-320', set: { isCylinder: 1 },
    says: /so it encloses no volume until a slicer closes it \(measured in model units\); to mend it, set isCylinder to 0 for end caps$/ },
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
    await setValue(page, 'WidthTop', '0x30');
    assert.equal((await fieldMessage(page, 'WidthTop')).text, '0x30 → 48');
    await drag(page, 'CoilAR', 2);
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
  { what: '50 MB of comments, the section at the end', bytes: fiftyMegabytesOfComments(), separator: '.',
    grid: [65, 17], says: /50\.0 MB/ },
  { what: 'random bytes', bytes: Buffer.concat([Buffer.from([0xc3, 0x28]), randomBytes(64 << 10)]), separator: '.',
    grid: [33, 33], says: /not valid UTF-8 text, so the plug-in reads it as empty/, fields: { WidthTop: '20' } },
  { what: 'a Latin-1 byte in a comment', bytes: Buffer.from('[Setup]\nCoilAR=6\n; caf\xe9\n', 'latin1'), separator: '.',
    grid: [33, 33], says: /not valid UTF-8 text, so the plug-in reads it as empty: every key takes its default/,
    fields: { CoilAR: '0' } },
  { what: 'UTF-16 with a lone surrogate', bytes: Buffer.concat([utf16le('[Setup]\nCoilAR=3\n'), Buffer.from([0x00, 0xd8])]),
    separator: '.', grid: [33, 33], says: /not valid UTF-16LE text/ },
  { what: 'an empty file', bytes: '', separator: '.', grid: [33, 33], says: /empty: every key takes its default/ },
  { what: 'no [Setup] section', bytes: '[Other]\nCoilAR=3\n', separator: '.', grid: [33, 33],
    says: /no \[Setup\] section with any of the fourteen keys/ },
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
    writeFileSync(join(SHOTS, 'timings.json'), JSON.stringify(rows, null, 2));
    for (const r of rows) {
      console.log(`CoilAR ${r.coilAR} ${r.grid}: input to frame ${r.inputToFrameMs.toFixed(1)} ms, ` +
        `generation ${r.generationMs.toFixed(2)} ms (medians); Execute in WebAssembly ${r.wasmExecuteUs.toFixed(1)} us`);
    }
  } finally {
    await page.context().close();
  }
});
