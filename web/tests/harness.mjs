// What the designer tests share: the page in headless Chromium, the native
// spyr to compare with, and readers for what both write.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PNG } from 'pngjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
// The test build of the page, which hands the tests its state; the shipped
// one hands out nothing.
export const PAGE = resolve(process.env.SPYR_DESIGNER || join(root, 'build-web/spyr-designer-test.html'));
export const SHIPPED_PAGE = resolve(process.env.SPYR_SHIPPED_DESIGNER || join(root, 'build-web/spyr-designer.html'));
export const SPYR = resolve(process.env.SPYR_PROGRAM || join(root, 'build/spyr'));
export const SHOTS = resolve(process.env.SPYR_SHOTS || join(root, 'build-web/screenshots'));
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

export async function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    // Root needs --no-sandbox; WebGL on the software renderer needs
    // SwiftShader; the rest keeps a closed network quiet.
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic'],
  });
}

export const DESKTOP = { width: 1400, height: 900 };
export const PHONE = { width: 390, height: 844 };

// The page opened straight from disk, its module started, in a browser of
// its own (nothing kept from another visit). A first visit starts from a
// spring designed in millimetres; most tests start from the plug-in's
// defaults ("Defaults"), as spyr does, unless `asFound`.
export async function openPage(browser, viewport = DESKTOP, file = PAGE, { asFound = false } = {}) {
  const context = await browser.newContext({ viewport, acceptDownloads: true });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(pathToFileURL(file).href);
  await page.waitForFunction(() => document.body.dataset.ready === 'true', null, { timeout: 30000 });
  if (!asFound) {
    await page.click('#reset');
    await settled(page);
  }
  return page;
}

// The page generates in its next animation frame after an edit; what the
// tests read, they read after it (the shipped page hands out nothing to wait
// on, and its edits are not read back this way).
export const settled = (page) => page.waitForFunction(() => !window.spyrDesigner?.pending, null, { timeout: 30000 });
const afterFrame = (read) => async (page, ...args) => {
  await settled(page);
  return read(page, ...args);
};

export const facts = afterFrame((page) => page.evaluate(() => window.spyrDesigner.facts));
// Every message the page shows, and those beside the file controls.
export const messages = afterFrame((page) => page.locator('.message:visible').allTextContents());
export const fileMessages = afterFrame((page) => page.locator('#files .message:visible').allTextContents());

// An element's box in the window, or null where the page has no such
// element (asked without waiting for one to appear).
export const rect = (page, selector) => page.evaluate((s) => {
  const el = document.querySelector(s);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
}, selector);
export const textOf = afterFrame((page, selector) =>
  page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector));

// Types `value` into a key's exact entry field, as a user does.
export async function setValue(page, key, value) {
  const flag = page.locator(`#flag-${key}`);
  if (await flag.count()) {
    await flag.setChecked(value !== '0' && value !== 0);
    await settled(page);
    return;
  }
  const entry = page.locator(`#value-${key}`);
  await entry.fill(String(value));
  await entry.press('Enter');
  await entry.dispatchEvent('change');
  await settled(page);
}

export async function setScale(page, value) {
  await page.locator('#scale').fill(String(value));
  await page.locator('#scale').dispatchEvent('change');
  await settled(page);
}

export async function download(page, button) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  return readFileSync(await file.path());
}

// Opens a settings file through the file picker.
export async function openSettings(page, file, separator = '.') {
  await page.selectOption('#separator', separator);
  await page.evaluate(() => { window.spyrDesigner.lastRead = null; });
  await page.setInputFiles('#open', file);
  await page.waitForFunction(() => window.spyrDesigner.lastRead !== null);
  await settled(page);
}

export function tempDir() {
  const dir = mkdtempSync(join(tmpdir(), 'spyr-web-'));
  return { dir, file: (name) => join(dir, name), remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// spyr --info as "name: value" pairs; args are passed as they are. A
// locale with a decimal comma reads settings as a host there does.
export function spyrInfo(args, locale = 'C') {
  const out = execFileSync(SPYR, ['--info', ...args], { encoding: 'utf8', env: { ...process.env, LC_ALL: locale } });
  return parseInfo(out);
}

// The locale spyr is run in for a decimal separator.
export const COMMA_LOCALE = 'de_DE.UTF-8';
export const localeOf = (separator) => (separator === ',' ? COMMA_LOCALE : 'C');
export function hasCommaLocale() {
  const out = execFileSync('locale', ['-a'], { encoding: 'utf8' });
  return /^de_DE\.utf-?8$/im.test(out);
}

export const spyrVersion = () => execFileSync(SPYR, ['--version'], { encoding: 'utf8' }).trim();

export function runSpyr(args) {
  execFileSync(SPYR, args, { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, LC_ALL: 'C' } });
}

export function parseInfo(text) {
  const info = {};
  for (const line of text.split('\n')) {
    const at = line.indexOf(':');
    if (at > 0) info[line.slice(0, at).trim()] = line.slice(at + 1).trim();
  }
  return info;
}

// The numbers of an info line, "[a, b] x [c, d] x [e, f]" or "0.38".
export const numbers = (text) => (text.match(/-?\d+(\.\d+)?(e[-+]?\d+)?/gi) || []).map(Number);

// Binary STL: each triangle's nine float coordinates, in file order.
export function readStl(buffer) {
  const count = buffer.readUInt32LE(80);
  if (buffer.length !== 84 + 50 * count) throw new Error('not a binary STL');
  const coords = new Float32Array(count * 9);
  for (let t = 0; t < count; ++t) {
    for (let k = 0; k < 9; ++k) coords[t * 9 + k] = buffer.readFloatLE(84 + 50 * t + 12 + 4 * k);
  }
  return coords;
}

// The distance from a float32 to the next one up.
export function floatStep(x) {
  const a = new Float32Array([Math.abs(x)]);
  const bits = new Uint32Array(a.buffer);
  bits[0] += 1;
  return a[0] - Math.abs(x);
}

// A screenshot of the 3D view, kept under `name`; returns how many pixels
// show the coil's orange, so that an empty canvas fails.
export async function coilPixels(page, name) {
  await settled(page);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const shot = await page.locator('#canvas').screenshot();
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(join(SHOTS, `${name}.png`), shot);
  const png = PNG.sync.read(shot);
  let count = 0;
  for (let i = 0; i < png.data.length; i += 4) {
    const r = png.data[i], g = png.data[i + 1], b = png.data[i + 2];
    if (r > 80 && r > 1.3 * g && g > 1.3 * b) ++count;
  }
  return count;
}

export async function fullScreenshot(page, path) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.screenshot({ path });
}
