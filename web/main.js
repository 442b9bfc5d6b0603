// The coil designer. The WebAssembly module is the plug-in library with its
// host side (capi/spyr_mesh.h): the keys and their meaning, every reading and
// writing of a value, a scale or a settings file, every coil, the output
// formats and every exported file come from it. This script lays out the
// controls, moves bytes between them, the module and the 3D view (never
// through the module's file system), and says what happened beside the
// control it concerns, in the page's own words where the library's name
// another host's options.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import createSpyrModule from 'spyr-module';

const $ = (id) => document.getElementById(id);

let spyr;
// The library's key table, and one number per key as the library reads it
// (TotalCoils in tenths).
let keys = [];
let values = [];
// The last facts; for the test build also per resolution the times from an
// input event to the frame with the new mesh, and of the generation alone.
const state = { facts: null, timings: {}, generation: {}, lastRead: null, fitted: false, scale: null };
// The coil on show: the module's handle, which owns its mesh and files.
let coilHandle = 0;
// The test build hands the tests its state; there, a test may set
// state.generateFrom to bytes that the generations read instead of the
// page's settings.
if (TEST_HOOKS) window.spyrDesigner = state;

// A failure the library reported: its code and its words.
class SpyrError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

// Calls a library function that takes an error slot last: its result, or a
// SpyrError.
function cCall(name, types, args) {
  const slot = spyr._malloc(4);
  spyr.HEAPU32[slot >> 2] = 0;
  try {
    const result = spyr.ccall(name, 'number', [...types, 'number'], [...args, slot]);
    if (result === 0) {
      const error = spyr.HEAPU32[slot >> 2];
      const failure = new SpyrError(spyr.UTF8ToString(spyr._spyr_error_name(error)),
        spyr.UTF8ToString(spyr._spyr_error_message(error)));
      spyr._spyr_error_free(error);
      throw failure;
    }
    return result;
  } finally {
    spyr._free(slot);
  }
}

const argTypes = (args) => args.map((a) => (typeof a === 'number' ? 'number' : 'string'));

// A text answer, taken over from the module and freed there.
function text(name, ...args) {
  const answer = cCall(name, argTypes(args), args);
  try {
    return spyr.UTF8ToString(answer);
  } finally {
    spyr._spyr_free(answer);
  }
}

const call = (name, ...args) => JSON.parse(text(name, ...args));

// A size_t the module writes through a pointer; the module is 32-bit.
function withSize(use) {
  const slot = spyr._malloc(4);
  try {
    const result = use(slot);
    return [result, spyr.HEAPU32[slot >> 2]];
  } finally {
    spyr._free(slot);
  }
}

// `bytes` copied into the module, handed to `use(at, size)` while they last.
function withBytes(bytes, use) {
  const at = bytes.length ? spyr._malloc(bytes.length) : 0;
  if (bytes.length && !at) throw new SpyrError('out-of-memory', 'the page has no memory left for it');
  try {
    spyr.HEAPU8.set(bytes, at);
    return use(at, bytes.length);
  } finally {
    if (at) spyr._free(at);
  }
}

const separator = () => $('separator').value;
const valueText = (i) => text('spyr_value_text', i, values[i], separator());

// The settings file of the current values, decimals with `sep`, as the
// module's UTF-8 bytes, handed to `use(at, size)` while they last; a
// SpyrError when the library cannot write it.
function withSettings(sep, use) {
  const at = spyr._malloc(values.length * 8);
  try {
    spyr.HEAPF64.set(values, at / 8);
    const file = cCall('spyr_settings_text', ['number', 'number', 'string'], [at, values.length, sep]);
    try {
      return use(file, spyr.HEAPU8.indexOf(0, file) - file);
    } finally {
      spyr._spyr_free(file);
    }
  } finally {
    spyr._free(at);
  }
}

// The same as text: {ok, text} or {ok: false, error}.
function settingsText(sep) {
  try {
    return { ok: true, text: withSettings(sep, (at) => spyr.UTF8ToString(at)) };
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    return { ok: false, error: e.message };
  }
}

// --- Messages ------------------------------------------------------------------

// A message in the element `id` (one per control), or none for empty text.
function note(id, kind, text) {
  const el = $(id);
  el.className = `message ${kind}`;
  el.textContent = text || '';
  el.hidden = !text;
  if (text) el.scrollIntoView({ block: 'nearest' });
}

const paragraph = (kind, text) => Object.assign(document.createElement('p'), { className: `message ${kind}`,
  textContent: text });

// Messages about an opened file, beside the file controls; they hold until
// another file or the defaults replace what it set.
function fileSays(kind, text) {
  $('file-messages').appendChild(paragraph(kind, text));
}

const clearFileMessages = () => { $('file-messages').textContent = ''; };

function formPhrase(k) {
  const article = 'aeiou'.includes(k.form[0]) ? 'an' : 'a';
  const sep = k.form === 'decimal number' ? ` with “${separator()}” as the decimal separator` : '';
  return `${article} ${k.form}${sep}`;
}

// --- Controls ------------------------------------------------------------------

function element(tag, props = {}, ...children) {
  const el = Object.assign(document.createElement(tag), props);
  el.append(...children);
  return el;
}

function buildControls() {
  const form = $('controls');
  keys.forEach((k, i) => {
    const row = element('div', { className: 'control', id: `control-${k.key}`, title: k.help });
    const help = element('div', { className: 'help' }, k.help);
    if (k.form === 'flag') {
      const box = element('input', { type: 'checkbox', id: `flag-${k.key}` });
      row.append(element('label', {}, box, ` ${k.label}`), element('code', {}, k.key), help);
      form.appendChild(row);
      box.addEventListener('change', (event) => { values[i] = box.checked ? 1 : 0; changed(event); });
      return;
    }
    const range = element('input', { type: 'range', id: `range-${k.key}`, min: k.sliderMin, max: k.sliderMax,
      step: 1 });
    range.setAttribute('aria-label', k.label);
    const entry = element('input', { type: 'text', id: `value-${k.key}`, className: 'exact' });
    entry.setAttribute('inputmode', 'decimal');
    entry.setAttribute('aria-label', `${k.key} exact value`);
    entry.setAttribute('aria-describedby', `message-${k.key}`);
    row.append(
      element('label', { htmlFor: entry.id }, `${k.label} `, element('code', {}, k.key),
        element('span', { className: 'name', id: `name-${k.key}` })),
      element('div', { className: 'inputs' }, range, entry),
      element('p', { className: 'message', id: `message-${k.key}`, hidden: true }),
      help);
    form.appendChild(row);
    range.addEventListener('input', (event) => {
      const read = call('spyr_read_entry_value', i, range.value, separator());
      if (!read.readable) return;
      values[i] = read.value;
      show(i);
      changed(event);
    });
    entry.addEventListener('change', (event) => {
      const text = entry.value;
      const read = call('spyr_read_entry_value', i, text, separator());
      if (!read.readable) {
        entry.setAttribute('aria-invalid', 'true');
        note(`message-${k.key}`, 'error',
          `“${text}” is not ${formPhrase(k)}, so it is not taken; ${k.key} stays ${valueText(i)}.`);
        return;
      }
      values[i] = read.value;
      show(i, text);
      changed(event);
    });
  });
}

// Shows key i's value: in its field (or the text the user typed, with what
// it read as), on its slider and by its name.
function show(i, typed) {
  const k = keys[i];
  if (k.form === 'flag') {
    $(`flag-${k.key}`).checked = values[i] !== 0;
    return;
  }
  const text = valueText(i);
  const entry = $(`value-${k.key}`);
  entry.value = typed ?? text;
  entry.removeAttribute('aria-invalid');
  note(`message-${k.key}`, 'info', typed !== undefined && typed !== text ? `${typed} → ${text}` : '');
  // The slider takes the nearest value in its range.
  $(`range-${k.key}`).value = String(values[i]);
  $(`name-${k.key}`).textContent = call('spyr_read_entry_value', i, text, separator()).name || '';
}

const showValues = () => keys.forEach((k, i) => show(i));

// The scale, millimetres per model unit, as the library reads it; a text it
// refuses leaves the last good scale in force.
function readScale() {
  const field = $('scale');
  const read = call('spyr_read_scale', field.value, separator());
  if (!read.readable) {
    field.setAttribute('aria-invalid', 'true');
    const stays = state.scale === null ? '' : `; the scale stays ${scaleText()} mm per model unit`;
    note('message-scale', 'error',
      `“${field.value}” is not a positive number with “${separator()}” as the decimal separator${stays}.`);
    return false;
  }
  field.removeAttribute('aria-invalid');
  state.scale = read.value;
  const text = scaleText();
  note('message-scale', 'info', field.value !== text ? `${field.value} → ${text}` : '');
  return true;
}

const scaleText = () => text('spyr_decimal_text', state.scale, separator());

// A number of a finding in three digits, as the fields write numbers.
const digits3 = (v) => (typeof v !== 'number' ? '—' : text('spyr_decimal_text', Number(v.toPrecision(3)), separator()));

// The formats the library writes, in its order: name, media type, and
// whether they hold floats.
function outputFormats() {
  const formats = [];
  for (let i = 0, name; (name = spyr._spyr_output_format(i)); ++i) {
    formats.push({
      name: spyr.UTF8ToString(name),
      mediaType: spyr.UTF8ToString(spyr._spyr_output_format_media_type(i)),
      floats: spyr._spyr_output_format_floats(i) === 1,
    });
  }
  return formats;
}

// "STL, PLY and 3MF": the formats that hold floats, as a sentence lists them.
function floatFormats() {
  const names = outputFormats().filter((f) => f.floats).map((f) => f.name.toUpperCase());
  return names.length > 1 ? `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}` : names.join('');
}

// What the scale does to the number types, in the page's words: the scale
// is its field's, in mm per model unit, and what holds doubles here is the
// facts shown and the files that do not hold floats. Keyed by the finding's
// code; one the page has no words for keeps the library's.
const SCALE_WORDS = {
  'floats-subnormal': () => `the float coordinates of ${floatFormats()} files lose precision or read 0`,
  'doubles-subnormal': () =>
    'the facts shown here and the coordinates of the files that hold doubles lose precision',
  'volume-subnormal': (f) => `the volume falls below the smallest double and reads ${digits3(f.volume)}`,
};

function scaleWords(findings, unit) {
  const worded = findings.filter((f) => SCALE_WORDS[f.code]);
  const others = findings.filter((f) => !SCALE_WORDS[f.code]).map((f) => f.message);
  if (!worded.length) return others;
  const [first] = worded;
  return [`with the scale at ${digits3(first.scale)} mm per model unit the largest coordinate is ` +
    `${digits3(first.largest)} ${unit}: ${worded.map((f) => SCALE_WORDS[f.code](f)).join('; ')}`, ...others];
}

// The mesh's warnings in one line: what the scale does in the page's words,
// then the library's, kind by kind, for what floats lose and what is wrong
// with the solid (its lines say what the findings say together).
function warningLine(f) {
  const parts = scaleWords(f.findings.filter((x) => x.kind === 'scale-precision'), f.unit);
  for (const w of f.warnings) if (w.code !== 'scale-precision') parts.push(w.message);
  return parts.filter(Boolean).join('; ');
}

// --- The module ------------------------------------------------------------------

// The coil from the bytes of a settings file that the plug-in reads with its
// own separator, as a host hands it over. A failure leaves no coil behind.
function generate() {
  if (coilHandle) spyr._spyr_coil_free(coilHandle);
  coilHandle = 0;
  const make = (at, size) => cCall('spyr_coil_generate_text', ['number', 'number', 'number', 'number'],
    [spyr._spyr_linked_plugin(), at, size, state.scale]);
  try {
    coilHandle = TEST_HOOKS && state.generateFrom ? withBytes(state.generateFrom, make)
      : withSettings(spyr.ccall('spyr_decimal_separator', 'string', [], []), make);
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    state.facts = { ok: false, error: e.message, code: e.code };
    $('info').textContent = '';
    $('coil-notes').textContent = '';
    $('warning').textContent = `Not generated: ${e.message}.`;
    return;
  }
  const facts = { ok: true, ...JSON.parse(spyr.UTF8ToString(spyr._spyr_coil_facts(coilHandle))) };
  state.facts = facts;
  $('info').textContent = facts.info;
  // Why the coil is the default one, when the settings say so, with the
  // messages about the file.
  $('coil-notes').replaceChildren(...facts.findings.filter((f) => f.kind === 'settings')
    .map((f) => paragraph('warn', f.message)));
  const warning = warningLine(facts);
  $('warning').textContent = warning ? `Warning: ${warning}` : '';
  showSpring(facts);
  showMesh(facts);
}

function showSpring(f) {
  const unit = f.unit;
  const s = f.spring;
  const fmt = (v, digits = 3) => (v === null || v === undefined ? '—' : Number(v).toFixed(digits));
  const rows = [
    ['Wire diameter, top', `${fmt(s.wireTop)} ${unit}`],
    ['Wire diameter, bottom', `${fmt(s.wireBtm)} ${unit}`],
    ['Mean coil diameter, top', `${fmt(s.coilTop)} ${unit}`],
    ['Mean coil diameter, bottom', `${fmt(s.coilBtm)} ${unit}`],
    ['Free height', `${fmt(s.freeHeight)} ${unit}`],
    ['Turns', fmt(s.turns, 2)],
    ['Pitch', `${fmt(s.pitch)} ${unit}`],
    ['Volume', f.closed ? `${fmt(s.volume)} ${unit}³` : '— (open mesh)'],
  ];
  $('spring').replaceChildren(...rows.map(([a, b]) => element('tr', {}, element('th', {}, a), element('td', {}, b))));
}

// --- The 3D view -------------------------------------------------------------

let renderer, scene, camera, controls, coil;
const material = new THREE.MeshStandardMaterial({
  color: 0xd9772b, flatShading: true, side: THREE.DoubleSide, roughness: 0.55, metalness: 0.1,
});

function setUpView() {
  const canvas = $('canvas');
  renderer = new THREE.WebGLRenderer({ canvas, antialias: false });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  scene = new THREE.Scene();
  scene.background = new THREE.Color(0x1f2730);
  camera = new THREE.PerspectiveCamera(35, 1, 0.01, 1e6);
  camera.up.set(0, 0, 1);  // the coil's axis is z
  scene.add(new THREE.HemisphereLight(0xffffff, 0x334455, 1.6));
  const sun = new THREE.DirectionalLight(0xffffff, 2.2);
  sun.position.set(2, -3, 4);
  scene.add(sun);
  controls = new OrbitControls(camera, canvas);
  controls.addEventListener('change', render);
  new ResizeObserver(resize).observe(canvas.parentElement);
  resize();
}

function resize() {
  const box = $('canvas').parentElement.getBoundingClientRect();
  renderer.setSize(box.width, box.height, false);
  camera.aspect = box.width / Math.max(1, box.height);
  camera.updateProjectionMatrix();
  render();
}

function showMesh(f) {
  const [positionsAt, positionCount] = withSize((n) => spyr._spyr_coil_positions(coilHandle, n));
  const [indicesAt, indexCount] = withSize((n) => spyr._spyr_coil_indices(coilHandle, n));
  const positions = new Float32Array(spyr.HEAPF32.buffer, positionsAt, positionCount).slice();
  const indices = new Uint32Array(spyr.HEAPU32.buffer, indicesAt, indexCount).slice();
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setIndex(new THREE.BufferAttribute(indices, 1));
  if (coil) {
    coil.geometry.dispose();
    coil.geometry = geometry;
  } else {
    coil = new THREE.Mesh(geometry, material);
    scene.add(coil);
  }
  if (!state.fitted) fit(f);
}

function fit(f) {
  if (!f || !f.ok) return;
  const min = new THREE.Vector3(...f.min), max = new THREE.Vector3(...f.max);
  const centre = min.clone().add(max).multiplyScalar(0.5);
  const radius = Math.max(1e-9, max.clone().sub(min).length() / 2);
  const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2)) * 1.05;
  camera.position.copy(centre).add(new THREE.Vector3(1, -1.4, 0.8).normalize().multiplyScalar(distance));
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(centre);
  controls.update();
  state.fitted = true;
}

function render() {
  if (renderer) renderer.render(scene, camera);
}

// An edit regenerates at once; the time from the input event to the frame
// that shows the new mesh is kept per resolution.
function changed(event) {
  const started = event ? event.timeStamp : performance.now();
  const handler = performance.now();
  generate();
  const resolution = String(values[keys.findIndex((k) => k.key === 'CoilAR')]);
  if (TEST_HOOKS) (state.generation[resolution] ||= []).push(performance.now() - handler);
  requestAnimationFrame(() => {
    render();
    if (TEST_HOOKS) (state.timings[resolution] ||= []).push(performance.now() - started);
  });
}

// --- Files -------------------------------------------------------------------

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function exportMesh(format, mediaType) {
  if (!coilHandle) return;
  const [pointer, size] = withSize((n) => cCall('spyr_coil_export', ['number', 'string', 'number'],
    [coilHandle, format, n]));
  download(`coil.${format}`, spyr.HEAPU8.slice(pointer, pointer + size), mediaType);
}

// A download button for each format the library writes, in its order.
function buildDownloads() {
  for (const { name, mediaType } of outputFormats()) {
    const button = element('button', { id: `save-${name}` }, name.toUpperCase());
    button.addEventListener('click', () => exportMesh(name, mediaType));
    $('downloads').appendChild(button);
  }
}

function saveSettings() {
  const text = settingsText(separator());
  if (!text.ok) {
    clearFileMessages();
    fileSays('error', `The settings could not be written: ${text.error}.`);
    return;
  }
  download('coil.ini', text.text, 'text/plain');
}

async function openFile(file) {
  try {
    await readFile(file);
  } finally {
    $('file-messages').scrollIntoView({ block: 'nearest' });
  }
}

async function readFile(file) {
  clearFileMessages();
  const sep = separator();
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    fileSays('error', `${file.name} could not be loaded into the page (${e.message}); nothing changed.`);
    return;
  }
  let read;
  try {
    // The file's bytes as they are, in whatever encoding: the library reads
    // them as the plug-in would read that file.
    read = withBytes(bytes, (at, size) => call('spyr_read_settings_text', at, size, sep));
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    state.lastRead = { ok: false, error: e.message, code: e.code };
    fileSays('error', `${file.name}: ${e.message}; nothing changed.`);
    return;
  }
  state.lastRead = { ok: true, ...read };
  const size = bytes.length >= 1 << 20 ? `${(bytes.length / (1 << 20)).toFixed(1)} MB` : `${bytes.length} bytes`;
  fileSays('info', `Opened ${file.name} (${size}, ${read.encoding}) with “${sep}” as the decimal separator.`);
  read.keys.forEach((k, i) => { values[i] = k.value; });
  for (const note of read.notes) fileSays('warn', note.message);
  showValues();
  state.fitted = false;
  changed();
}

function wireControls() {
  $('open').addEventListener('change', (e) => {
    if (e.target.files.length) openFile(e.target.files[0]);
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });
  $('save-ini').addEventListener('click', saveSettings);
  $('scale').addEventListener('change', () => {
    if (!readScale()) return;
    state.fitted = false;
    changed();
  });
  // The fields show their numbers with the chosen separator.
  $('separator').addEventListener('change', () => {
    showValues();
    $('scale').value = scaleText();
    readScale();
  });
  $('fit').addEventListener('click', () => { fit(state.facts); render(); });
  $('reset').addEventListener('click', () => {
    values = keys.map((k) => k.default);
    clearFileMessages();
    showValues();
    state.fitted = false;
    changed();
  });
}

async function start() {
  setUpView();
  try {
    spyr = await createSpyrModule();
  } catch (e) {
    $('status').textContent = `The WebAssembly module did not start: ${e.message}`;
    return;
  }
  if (TEST_HOOKS) state.module = spyr;
  $('version').textContent = spyr.ccall('spyr_version', 'string', [], []);
  keys = call('spyr_key_table');
  values = keys.map((k) => k.default);
  buildControls();
  buildDownloads();
  showValues();
  readScale();
  wireControls();
  changed();
  $('status').textContent = 'ready';
  document.body.dataset.ready = 'true';
}

start();
