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
// The last facts (of the last generation, made or not) and those of the
// coil on show; for the test build also per resolution the times from an
// input event to the frame with the new mesh, and of the generation alone,
// and when each new mesh was drawn.
const state = { facts: null, shown: null, timings: {}, generation: {}, meshes: [], lastRead: null, fitted: false,
  scale: null, pending: false };
// The coil on show: the module's handle, which owns its mesh and files. When
// a coil cannot be made, the last one that could stays on show.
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
// SpyrError when the library cannot write it. With `scale`, the file keeps
// it in Spyr's own section, which the plug-in never reads.
function withSettings(sep, use, scale = 0) {
  const at = spyr._malloc(values.length * 8);
  try {
    spyr.HEAPF64.set(values, at / 8);
    const file = cCall('spyr_settings_text_scaled', ['number', 'number', 'number', 'string'],
      [at, values.length, scale, sep]);
    try {
      return use(file, spyr.HEAPU8.indexOf(0, file) - file);
    } finally {
      spyr._spyr_free(file);
    }
  } finally {
    spyr._free(at);
  }
}

// The settings file with the scale, as text: {ok, text} or {ok: false, error}.
function settingsText(sep) {
  try {
    return { ok: true, text: withSettings(sep, (at) => spyr.UTF8ToString(at), state.scale) };
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    return { ok: false, error: e.message };
  }
}

// --- Messages ------------------------------------------------------------------

// What a user typed or pasted, or a file's name, as a message quotes it: at
// most `most` characters, whole ones, "…" where it was cut.
function cut(text, most = 60) {
  const chars = Array.from(String(text));
  return chars.length <= most ? chars.join('') : `${chars.slice(0, most - 1).join('')}…`;
}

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
      row.append(element('label', {}, box, ` ${k.label}`), element('code', {}, k.key),
        element('p', { className: 'message', id: `finding-${k.key}`, hidden: true }), help);
      form.appendChild(row);
      box.addEventListener('change', (event) => {
        values[i] = box.checked ? 1 : 0;
        changed(event);
        commit();
      });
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
      element('p', { className: 'message', id: `finding-${k.key}`, hidden: true }),
      help);
    form.appendChild(row);
    range.addEventListener('input', (event) => {
      const read = call('spyr_read_entry_value', i, range.value, separator());
      if (!read.readable) return;
      values[i] = read.value;
      show(i);
      changed(event);
    });
    // A drag is one step to undo: it ends in a change.
    range.addEventListener('change', commit);
    entry.addEventListener('change', (event) => {
      const text = entry.value;
      const read = call('spyr_read_entry_value', i, text, separator());
      if (!read.readable) {
        entry.setAttribute('aria-invalid', 'true');
        note(`message-${k.key}`, 'error',
          `“${cut(text)}” is not ${formPhrase(k)}, so it is not taken; ${k.key} stays ${valueText(i)}.`);
        return;
      }
      values[i] = read.value;
      show(i, text);
      changed(event);
      commit();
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
  entry.dataset.shown = entry.value;
  entry.removeAttribute('aria-invalid');
  note(`message-${k.key}`, 'info', typed !== undefined && typed !== text ? `${cut(typed)} → ${text}` : '');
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
      `“${cut(field.value)}” is not a positive number with “${separator()}” as the decimal separator${stays}.`);
    return false;
  }
  field.removeAttribute('aria-invalid');
  field.dataset.shown = field.value;
  state.scale = read.value;
  const text = scaleText();
  note('message-scale', 'info', field.value !== text ? `${cut(field.value)} → ${text}` : '');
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
  // The mend, as the library words it for the first (the one that needs the
  // larger scale), said of the scale field.
  const mend = /; (choose [^;]*)$/.exec(first.message)?.[1].replace(/a scale of (\S+)/, '$1 mm per model unit');
  return [`with the scale at ${digits3(first.scale)} mm per model unit the largest coordinate is ` +
    `${digits3(first.largest)} ${unit}: ${worded.map((f) => SCALE_WORDS[f.code](f)).join('; ')}` +
    `${mend ? `; ${mend}` : ''}`, ...others];
}

// The mesh's warnings in one line: what the scale does in the page's words,
// then the library's, kind by kind, for what floats lose and what is wrong
// with the solid (its lines say what the findings say together).
function warningLine(f) {
  const parts = scaleWords(f.findings.filter((x) => x.kind === 'scale-precision'), f.unit);
  for (const w of f.warnings) if (w.code !== 'scale-precision') parts.push(w.message);
  return parts.filter(Boolean).join('; ');
}

// --- The spring in millimetres -------------------------------------------------

// The millimetre fields, by the number the design takes; the row whose
// message speaks of each size of the design.
const MM_FIELDS = { coilTop: 'mm-coil-top', coilBtm: 'mm-coil-btm', wireTop: 'mm-wire-top', wireBtm: 'mm-wire-btm',
  height: 'mm-height', turns: 'mm-turns' };
const MM_ROW = { coilTop: 'coil', coilBtm: 'coil', wireTop: 'wire', wireBtm: 'wire', height: 'height', turns: 'turns' };
const SIZE_ROW = { outerTop: 'coil', outerBtm: 'coil', meanTop: 'coil', meanBtm: 'coil', wireTop: 'wire', wireBtm: 'wire',
  freeHeight: 'height', turns: 'turns', pitch: 'turns' };
// The spring a first visit starts from: 20 mm across, 30 mm free, a 2 mm
// wire in six turns, its mesh chosen for them.
const STARTING_SPRING = { coilTop: '20', coilBtm: '20', wireTop: '2', wireBtm: '2', height: '30', turns: '6' };

// Why a size cannot be met, in the page's words, by the design's code.
const DESIGN_WORDS = {
  'not-positive': 'it must be more than 0',
  'below-step': 'it is finer than one step of the keys at this spring\'s scale',
  'crosses-axis': 'the coil is too narrow for its wire, which would reach across the axis',
  'too-short': 'it is lower than the wire at the two ends',
  'turns-overlap': 'the turns would pass through each other: lower the turns or raise the height',
  'too-many-turns': 'more turns than the mesh\'s rows can follow: lower the turns or choose a smoother helix',
  'too-large': 'the mesh would be too large for the floats of STL, PLY and 3MF files',
  'too-small': 'the mesh would be too small for the floats of STL, PLY and 3MF files',
};

const keyIndex = (name) => keys.findIndex((k) => k.key === name);

// A grid named by what it gives: rows along the helix against points round
// the wire.
function gridWords([profile, rows]) {
  const lean = Math.max(-3, Math.min(3, Math.round(Math.log2(rows / profile) / 2)));
  const words = { 3: 'smoothest helix, coarsest wire', 2: 'smooth helix, coarse wire', 1: 'smooth helix, fair wire',
    0: 'helix and wire alike', '-1': 'round wire, fair helix', '-2': 'round wire, coarse helix',
    '-3': 'roundest wire, coarsest helix' };
  return `${words[lean]} (${profile} × ${rows})`;
}

function buildSpringFields() {
  const shape = keyIndex('ShapeNum'), resolution = keyIndex('CoilAR');
  const seen = new Set();
  for (let n = 0; n <= 6; ++n) {
    const read = call('spyr_read_value', shape, String(n), '.');
    if (seen.has(read.corners)) continue;
    seen.add(read.corners);
    $('mm-shape').append(element('option', { value: String(read.corners) }, read.name));
  }
  $('mm-resolution').append(element('option', { value: '-1', id: 'mm-resolution-auto' }, 'chosen for the turns'));
  for (let n = 0; n <= 6; ++n) {
    const read = call('spyr_read_value', resolution, String(n), '.');
    $('mm-resolution').append(element('option', { value: String(n) }, gridWords(read.grid)));
  }
  for (const id of Object.values(MM_FIELDS)) $(id).addEventListener('change', designSpring);
  for (const id of ['mm-diameter', 'mm-count']) $(id).addEventListener('change', () => followKeys(state.shown, true));
  for (const id of ['mm-direction', 'mm-shape', 'mm-rotated', 'mm-ends', 'mm-resolution']) {
    $(id).addEventListener('change', designSpring);
  }
}

const mmNotes = () => ['coil', 'wire', 'height', 'turns', 'resolution'].forEach((r) => note(`message-mm-${r}`, 'info', ''));

// The sizes typed, read as the library reads a positive decimal with the
// page's separator; null, with the refusal beside its field, if one is not.
function askedSizes() {
  const sizes = {};
  let readable = true;
  for (const [name, id] of Object.entries(MM_FIELDS)) {
    const field = $(id);
    const read = call('spyr_read_scale', field.value, separator());
    if (read.readable) {
      field.removeAttribute('aria-invalid');
      field.dataset.shown = field.value;
      sizes[name] = read.value;
      continue;
    }
    field.setAttribute('aria-invalid', 'true');
    note(`message-mm-${MM_ROW[name]}`, 'error', `“${cut(field.value)}” is not a positive number with “${separator()}” ` +
      'as the decimal separator, so the spring is not changed.');
    readable = false;
  }
  return readable ? sizes : null;
}

// The keys and the scale of the spring the fields ask for, worked out by
// the library; what it cannot meet is said beside its field, with the
// nearest it can.
function designSpring() {
  mmNotes();
  const sizes = askedSizes();
  if (!sizes) return;
  const pitch = $('mm-count').value === 'pitch';
  let design;
  try {
    design = call('spyr_web_design', sizes.coilTop, sizes.coilBtm, $('mm-diameter').value === 'mean' ? 1 : 0,
      sizes.wireTop, sizes.wireBtm, sizes.height, pitch ? 0 : sizes.turns, pitch ? sizes.turns : 0,
      Number($('mm-direction').value), Number($('mm-shape').value), $('mm-rotated').checked ? 1 : 0,
      Number($('mm-ends').value), Number($('mm-resolution').value));
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    note('message-mm-coil', 'error', `The spring cannot be worked out: ${e.message}.`);
    return;
  }
  values = [...design.values];
  state.scale = design.scale;
  $('scale').value = scaleText();
  readScale();
  showValues();
  state.design = { design, values: [...values], scale: state.scale };
  sayDesign(design);
  state.fitted = false;
  changed();
  commit();
}

// What the design could not meet, beside the fields of those sizes, and a
// note where the mesh's rows are too few a turn for the helix.
function sayDesign(design) {
  const mean = $('mm-diameter').value === 'mean', pitch = $('mm-count').value === 'pitch';
  const asked = [mean ? 'meanTop' : 'outerTop', mean ? 'meanBtm' : 'outerBtm', 'wireTop', 'wireBtm', 'freeHeight',
    pitch ? 'pitch' : 'turns'];
  const said = {};
  for (const size of asked) {
    const code = design.codes[size];
    if (code === 'met') continue;
    const end = /Top$/.test(size) ? 'top: ' : /Btm$/.test(size) ? 'bottom: ' : '';
    const unit = size === 'turns' ? '' : ' mm';
    (said[SIZE_ROW[size]] ||= []).push(`${end}${DESIGN_WORDS[code] || code}; the nearest that can be made is ` +
      `${figure(design.nearest[size])}${unit}, which the keys now give`);
  }
  for (const [row, parts] of Object.entries(said)) {
    const text = parts.join('; ');
    note(`message-mm-${row}`, 'warn', `${text[0].toUpperCase()}${text.slice(1)}.`);
  }
  if (!design.smooth) {
    note('message-mm-resolution', 'warn', `${figure(design.rowsPerTurn)} rows a turn are too few for the helix to ` +
      'look like one: choose a smoother helix, or fewer turns.');
  }
}

// The fields follow the keys: what the coil on show really measures, unless
// it is the spring the fields asked for, whose words stay as typed.
function followKeys(f, always = false) {
  if (!f || !f.ok) return;
  const d = state.design;
  const asked = d && sameDesign({ values: d.values, scale: d.scale }, designNow());
  // The mesh the fields leave to the library: named as it was chosen.
  $('mm-resolution-auto').textContent = `chosen for the turns${asked && $('mm-resolution').value === '-1'
    ? `: ${gridWords(f.grid)}` : ''}`;
  if (asked && !always) return;
  if (!asked) {
    state.design = null;
    mmNotes();
  }
  const s = f.spring;
  const mean = $('mm-diameter').value === 'mean', pitch = $('mm-count').value === 'pitch';
  const shown = { coilTop: mean ? s.coilTop : s.outerTop, coilBtm: mean ? s.coilBtm : s.outerBtm, wireTop: s.wireTop,
    wireBtm: s.wireBtm, height: s.freeHeight, turns: pitch ? s.pitch : s.turns };
  for (const [name, id] of Object.entries(MM_FIELDS)) {
    $(id).value = f.scale > 0 ? figure(shown[name]) : '';
    $(id).dataset.shown = $(id).value;
    $(id).removeAttribute('aria-invalid');
  }
  const value = (key) => values[keyIndex(key)];
  const pick = (id, v) => { if ([...$(id).options].some((o) => o.value === String(v))) $(id).value = String(v); };
  pick('mm-direction', value('Clockwize'));
  pick('mm-shape', call('spyr_read_value', keyIndex('ShapeNum'), valueText(keyIndex('ShapeNum')), separator()).corners);
  $('mm-rotated').checked = value('ShapeRotated') !== 0;
  pick('mm-ends', value('isCylinder') !== 0 ? 1 : 0);
}

function startingSpring() {
  for (const [name, id] of Object.entries(MM_FIELDS)) $(id).value = STARTING_SPRING[name];
  $('mm-resolution').value = '-1';
  designSpring();
}

// --- The module ------------------------------------------------------------------

// The coil from the bytes of a settings file that the plug-in reads with its
// own separator, as a host hands it over. When it cannot be made, the last
// coil that could stays on show, and the page says so.
function generate() {
  const make = (at, size) => cCall('spyr_coil_generate_text', ['number', 'number', 'number', 'number'],
    [spyr._spyr_linked_plugin(), at, size, state.scale]);
  let handle;
  try {
    handle = TEST_HOOKS && state.generateFrom ? withBytes(state.generateFrom, make)
      : withSettings(spyr.ccall('spyr_decimal_separator', 'string', [], []), make);
  } catch (e) {
    if (!(e instanceof SpyrError)) throw e;
    state.facts = { ok: false, error: e.message, code: e.code };
    notMade(e.message);
    return false;
  }
  if (coilHandle) spyr._spyr_coil_free(coilHandle);
  coilHandle = handle;
  const facts = { ok: true, ...JSON.parse(spyr.UTF8ToString(spyr._spyr_coil_facts(coilHandle))) };
  state.facts = facts;
  state.shown = facts;
  $('info').textContent = facts.info;
  $('not-made').hidden = true;
  downloadsOff('');
  // Why the coil is the default one, when the settings say so, with the
  // messages about the file.
  $('coil-notes').replaceChildren(...facts.findings.filter((f) => f.kind === 'settings')
    .map((f) => paragraph('warn', f.message)));
  const warning = warningLine(facts);
  $('warning').textContent = warning ? `Warning: ${warning}` : '';
  sayFindings(facts);
  saySize(facts);
  showSpring(facts);
  followKeys(facts);
  showMesh(facts);
  return true;
}

// What the generation found of a key (a value the generator clamps or
// takes in another sense), beside that key's field; the settings' own notes
// are the file's and sit with it. Not scrolled to: a drag would jump.
// A coil a metre or more across or tall is seldom what a maker means: the
// scale field says how large it is.
const LARGEST_LIKELY_MM = 1000;

function saySize(f) {
  const el = $('scale-size');
  const extent = f.scale > 0 ? Math.max(...f.max.map((v, i) => v - f.min[i])) : 0;
  const large = extent >= LARGEST_LIKELY_MM;
  el.textContent = large ? `At this scale the coil is ${figure(extent / 1000)} m across or tall, its wire ` +
    `${figure(Math.max(f.spring.wireTop, f.spring.wireBtm))} mm thick: is ${scaleText()} mm per model unit meant?` : '';
  el.hidden = !large;
}

// Findings of no key that one key's field answers.
const FINDING_FIELD = { 'helix-coarse': 'CoilAR' };

function sayFindings(f) {
  const said = {};
  for (const finding of f.findings) {
    const key = finding.key || FINDING_FIELD[finding.code];
    if (finding.kind === 'settings' || !key) continue;
    (said[key] ||= []).push(`${finding.message[0].toUpperCase()}${finding.message.slice(1)}.`);
  }
  for (const k of keys) {
    const el = $(`finding-${k.key}`);
    const text = (said[k.key] || []).join(' ');
    el.className = 'message warn';
    el.textContent = text;
    el.hidden = !text;
  }
}

// What the view, the facts and the downloads say when the settings give no
// coil: the reason, and that what is on show is the last coil that could be
// made, if there is one.
function notMade(reason) {
  const why = cut(reason, 200);
  const last = coilHandle !== 0;
  $('coil-notes').textContent = '';
  $('warning').textContent = `Not generated: ${why}. ${last ? 'The view and the facts show the last coil that could be made.'
    : 'There is no coil to show.'}`;
  const banner = $('not-made');
  banner.textContent = last ? `The last coil that could be made; these settings make none (${why}).`
    : `These settings make no coil (${why}).`;
  banner.hidden = false;
  if (!last) {
    $('info').textContent = '';
    $('spring').replaceChildren();
  }
  downloadsOff(`The mesh downloads are off: these settings make no coil (${why}).`);
}

// The mesh downloads on, or off with the reason beside them.
function downloadsOff(reason) {
  for (const button of document.querySelectorAll('#downloads button.mesh')) {
    button.disabled = !!reason;
    button.title = reason;
  }
  note('downloads-off', 'warn', reason);
}

// A length or volume of the spring for the table: three decimals (three
// digits where it is smaller), with the page's separator.
function figure(v) {
  if (v === null || v === undefined || !Number.isFinite(Number(v))) return '—';
  const n = Number(v);
  const rounded = Math.abs(n) >= 1e-3 || n === 0 ? Number(n.toFixed(3)) : Number(n.toPrecision(3));
  return text('spyr_decimal_text', rounded, separator());
}

function showSpring(f) {
  const unit = f.unit;
  const s = f.spring;
  const rows = [
    ['Wire diameter, top', `${figure(s.wireTop)} ${unit}`],
    ['Wire diameter, bottom', `${figure(s.wireBtm)} ${unit}`],
    ['Outer coil diameter, top', `${figure(s.outerTop)} ${unit}`],
    ['Outer coil diameter, bottom', `${figure(s.outerBtm)} ${unit}`],
    ['Mean coil diameter, top', `${figure(s.coilTop)} ${unit}`],
    ['Mean coil diameter, bottom', `${figure(s.coilBtm)} ${unit}`],
    ['Free height', `${figure(s.freeHeight)} ${unit}`],
    ['Turns', figure(s.turns)],
    ['Pitch', `${figure(s.pitch)} ${unit}`],
    ['Volume', f.closed ? `${figure(s.volume)} ${unit}³` : '— (open mesh)'],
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
  canvas.addEventListener('keydown', viewKey);
  new ResizeObserver(resize).observe(canvas.parentElement);
  new ResizeObserver(centreView).observe($('readout'));
  resize();
}

function resize() {
  const box = $('canvas').parentElement.getBoundingClientRect();
  renderer.setSize(box.width, box.height, false);
  camera.aspect = box.width / Math.max(1, box.height);
  centreView();
}

// The part of the view that no panel covers, in the canvas's pixels: all
// of it, or beside or below the facts where they float over it, whichever
// leaves the larger square.
function openPart() {
  const view = $('canvas').getBoundingClientRect();
  const all = { x: 0, y: 0, width: view.width, height: view.height };
  const readout = $('readout');
  const r = readout.getBoundingClientRect();
  if (getComputedStyle(readout).position !== 'absolute' || r.right <= view.left || r.left >= view.right ||
      r.bottom <= view.top || r.top >= view.bottom) return all;
  const beside = { x: r.right - view.left, y: 0, width: view.right - r.right, height: view.height };
  const below = { x: 0, y: r.bottom - view.top, width: view.width, height: view.bottom - r.bottom };
  const side = (p) => Math.min(p.width, p.height);
  const open = side(beside) >= side(below) ? beside : below;
  return side(open) > 0.25 * side(all) ? open : all;
}

// The camera's centre on the middle of the open part, so that the coil,
// fitted there, turns and zooms about it.
function centreView() {
  const view = $('canvas').getBoundingClientRect();
  const open = openPart();
  const width = Math.max(1, view.width), height = Math.max(1, view.height);
  camera.setViewOffset(width, height, width / 2 - (open.x + open.width / 2),
    height / 2 - (open.y + open.height / 2), width, height);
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

// The coil's bounding sphere fitted into the open part of the view.
function fit(f) {
  if (!f || !f.ok) return;
  centreView();
  const view = $('canvas').getBoundingClientRect();
  const open = openPart();
  const min = new THREE.Vector3(...f.min), max = new THREE.Vector3(...f.max);
  const centre = min.clone().add(max).multiplyScalar(0.5);
  const radius = Math.max(1e-9, max.clone().sub(min).length() / 2);
  const half = Math.atan(Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) *
    Math.min(open.height, open.width) / Math.max(1, view.height));
  const distance = radius / Math.sin(half) * 1.05;
  camera.position.copy(centre).add(new THREE.Vector3(1, -1.4, 0.8).normalize().multiplyScalar(distance));
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(centre);
  controls.update();
  state.fitted = true;
}

// The view from the keyboard: the arrows turn it about the coil, + and −
// zoom, 0 fits it again.
function viewKey(e) {
  const step = Math.PI / 18;
  const moves = {
    ArrowLeft: [-step, 0, 1], ArrowRight: [step, 0, 1], ArrowUp: [0, -step, 1], ArrowDown: [0, step, 1],
    '+': [0, 0, 0.85], '=': [0, 0, 0.85], '-': [0, 0, 1 / 0.85], '−': [0, 0, 1 / 0.85],
  };
  if (e.ctrlKey || e.metaKey || e.altKey) return;
  if (e.key === '0') {
    fit(state.shown);
    render();
    e.preventDefault();
    return;
  }
  const move = moves[e.key];
  if (!move) return;
  e.preventDefault();
  const [around, up, zoom] = move;
  const offset = camera.position.clone().sub(controls.target);
  const r = Math.min(controls.maxDistance, Math.max(controls.minDistance, offset.length() * zoom));
  const theta = Math.atan2(offset.y, offset.x) + around;
  const phi = Math.min(Math.PI - 0.05, Math.max(0.05, Math.acos(offset.z / Math.max(1e-300, offset.length())) + up));
  offset.set(r * Math.sin(phi) * Math.cos(theta), r * Math.sin(phi) * Math.sin(theta), r * Math.cos(phi));
  camera.position.copy(controls.target).add(offset);
  controls.update();
  render();
}

function render() {
  if (renderer) renderer.render(scene, camera);
}

// An edit asks for a frame; the frame generates once from the values as
// they are then, so that the latest input wins and no coil is made that no
// frame shows. The test build keeps per resolution the time from the
// frame's latest input event to the drawn mesh, and the generation's.
let pendingFrame = null;

function changed(event) {
  if (!pendingFrame) {
    pendingFrame = { inputs: 0 };
    requestAnimationFrame(frame);
  }
  pendingFrame.at = event ? event.timeStamp : performance.now();
  pendingFrame.inputs += 1;
  state.pending = true;
}

function frame() {
  const asked = pendingFrame;
  if (!asked) return;
  pendingFrame = null;
  const started = performance.now();
  const made = generate();
  const generated = performance.now();
  render();
  state.pending = false;
  if (TEST_HOOKS && made) {
    const resolution = String(values[keys.findIndex((k) => k.key === 'CoilAR')]);
    (state.generation[resolution] ||= []).push(generated - started);
    (state.timings[resolution] ||= []).push(performance.now() - asked.at);
    state.meshes.push({ at: performance.now(), inputs: asked.inputs });
  }
}

// What reads the coil (a download) takes it after the latest edit.
const settle = () => frame();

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
  settle();
  if (!coilHandle || state.facts?.ok === false) return;
  const [pointer, size] = withSize((n) => cCall('spyr_coil_export', ['number', 'string', 'number'],
    [coilHandle, format, n]));
  download(`coil.${format}`, spyr.HEAPU8.slice(pointer, pointer + size), mediaType);
}

// A download button for each format the library writes, in its order.
function buildDownloads() {
  for (const { name, mediaType } of outputFormats()) {
    const button = element('button', { id: `save-${name}`, className: 'mesh' }, name.toUpperCase());
    button.addEventListener('click', () => exportMesh(name, mediaType));
    $('downloads').appendChild(button);
  }
}

function saveSettings() {
  settle();
  const text = settingsText(separator());
  if (!text.ok) {
    clearFileMessages();
    fileSays('error', `The settings could not be written: ${text.error}.`);
    return;
  }
  download('coil.ini', text.text, 'text/plain');
}

// Settings files are a few hundred bytes; one far larger is something else
// and is not read at all.
const LARGEST_FILE = 1 << 20;
// What the library's reading says of bytes that hold no settings: such a
// file is refused and the design stays.
const NOT_SETTINGS = {
  empty: () => 'it is empty',
  'invalid-text': (read) => `it is not ${read.encoding} text`,
  'no-setup-keys': () => 'it has no [Setup] section with any of the fourteen keys',
};

const sizeText = (bytes) => (bytes >= 1 << 20 ? `${text('spyr_decimal_text', Number((bytes / (1 << 20)).toFixed(1)),
  separator())} MB` : `${bytes} bytes`);

// The file last opened, which the picker shows.
let openedFile = null;

function showOpenedFile() {
  const picker = $('open');
  const files = new DataTransfer();
  if (openedFile) files.items.add(openedFile);
  picker.files = files.files;
}

async function openFile(file) {
  try {
    await readFile(file);
  } finally {
    showOpenedFile();
    $('file-messages').scrollIntoView({ block: 'nearest' });
  }
}

async function readFile(file) {
  clearFileMessages();
  const sep = separator();
  const name = cut(file.name);
  const refuse = (why) => {
    state.lastRead = { ok: false, refused: true, error: why };
    fileSays('error', `${name} is not a settings file: ${why}. It is not opened, and the design stays as it was.`);
  };
  if (file.size > LARGEST_FILE) {
    refuse(`it is ${sizeText(file.size)}, far larger than any settings file`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    state.lastRead = { ok: false, error: e.message };
    fileSays('error', `${name} could not be loaded into the page (${e.message}); nothing changed.`);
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
    fileSays('error', `${name}: ${e.message}; nothing changed.`);
    return;
  }
  const notSettings = read.notes.find((n) => NOT_SETTINGS[n.code]);
  if (notSettings) {
    refuse(NOT_SETTINGS[notSettings.code](read));
    return;
  }
  state.lastRead = { ok: true, ...read };
  openedFile = file;
  // A file that keeps no scale (or one that cannot be read, which its note
  // says) leaves the scale as it is.
  const scaled = read.scale.readable === true;
  if (scaled) {
    state.scale = read.scale.value;
    $('scale').value = scaleText();
    readScale();
  }
  fileSays('info', `Opened ${name} (${sizeText(bytes.length)}, ${read.encoding}) with “${sep}” as the decimal separator` +
    `${scaled ? `, at the scale it keeps: ${scaleText()} mm per model unit` : ''}.`);
  read.keys.forEach((k, i) => { values[i] = k.value; });
  for (const n of read.notes) fileSays('warn', n.message);
  showValues();
  state.fitted = false;
  changed();
  commit();
}

// --- The design kept -----------------------------------------------------------

// The design: the fourteen values and the scale. Every change that settles
// (a field, a slider let go, a file, the defaults) is a step to undo; the
// design is kept for the next visit and in the page's address, whose
// fragment (#) a browser never sends anywhere.
const history = { undo: [], redo: [], now: null };
const STORE = 'spyr-designer';

const designNow = () => ({ values: [...values], scale: state.scale });
const sameDesign = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function commit() {
  const now = designNow();
  if (history.now && sameDesign(now, history.now)) return;
  if (history.now) history.undo.push(history.now);
  history.redo = [];
  history.now = now;
  keep();
}

function step(from, to) {
  commit();
  if (!from.length) return;
  to.push(history.now);
  history.now = from.pop();
  applyDesign(history.now);
  keep();
}

const undo = () => step(history.undo, history.redo);
const redo = () => step(history.redo, history.undo);

function applyDesign(d) {
  values = [...d.values];
  state.scale = d.scale;
  showValues();
  $('scale').value = scaleText();
  readScale();
  changed();
}

// The design as the address's fragment: the settings file, with its scale,
// as the library writes it with ".".
function designFragment() {
  const file = settingsText('.');
  return file.ok ? new URLSearchParams({ settings: file.text }).toString() : null;
}

// The design a fragment or a kept one carries, read by the library; null
// when it holds none.
function readDesign(fragment) {
  const params = new URLSearchParams(fragment);
  const file = params.get('settings');
  if (file === null) return null;
  const read = withBytes(new TextEncoder().encode(file), (at, size) => call('spyr_read_settings_text', at, size, '.'));
  if (read.notes.some((n) => NOT_SETTINGS[n.code])) return null;
  return { values: read.keys.map((k) => k.value), scale: read.scale.readable ? read.scale.value : state.scale };
}

function keep() {
  $('undo').disabled = !history.undo.length;
  $('redo').disabled = !history.redo.length;
  const fragment = designFragment();
  if (fragment === null) return;
  $('link').href = `#${fragment}`;
  try {
    window.history.replaceState(null, '', `#${fragment}`);
  } catch {
    // An address the browser will not change (some file: pages): the link
    // still carries the design.
  }
  try {
    localStorage.setItem(STORE, JSON.stringify({ design: fragment, separator: separator() }));
  } catch {
    // Storage off or full: the design is not kept, the page works on.
  }
}

// The design to start from: the address's, else the one kept from the last
// visit, else the defaults.
function startingDesign() {
  let kept = null;
  try {
    kept = JSON.parse(localStorage.getItem(STORE) || 'null');
  } catch {
    kept = null;
  }
  if (kept?.separator === ',' || kept?.separator === '.') $('separator').value = kept.separator;
  const fromLink = location.hash.length > 1 ? readDesign(location.hash.slice(1)) : null;
  if (location.hash.length > 1 && !fromLink) {
    fileSays('warn', 'The link holds no design the page can read; it starts from the design kept here.');
  }
  return fromLink || (kept?.design ? readDesign(kept.design) : null);
}

// Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y too) undo and redo the design's steps;
// in a field being typed in they are the field's own until it is entered.
function undoKey(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  const key = e.key.toLowerCase();
  if (key !== 'z' && key !== 'y') return;
  const field = e.target;
  if (field instanceof HTMLInputElement && field.type === 'text' && field.value !== field.dataset.shown) return;
  e.preventDefault();
  if (key === 'y' || e.shiftKey) redo();
  else undo();
}

function wireControls() {
  const picker = $('open');
  picker.addEventListener('change', (e) => {
    if (e.target.files.length) openFile(e.target.files[0]);
  });
  // Cleared as it opens, so that the same file can be chosen again; a
  // cancelled choice shows the file last opened again.
  picker.addEventListener('click', () => { picker.value = ''; });
  picker.addEventListener('cancel', showOpenedFile);
  document.addEventListener('dragover', (e) => { e.preventDefault(); document.body.classList.add('dropping'); });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dropping');
    if (e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });
  document.addEventListener('keydown', undoKey);
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  $('save-ini').addEventListener('click', saveSettings);
  $('scale').addEventListener('change', () => {
    if (!readScale()) return;
    state.fitted = false;
    changed();
    commit();
  });
  // The fields show their numbers with the chosen separator.
  $('separator').addEventListener('change', () => {
    showValues();
    $('scale').value = scaleText();
    readScale();
    if (state.shown) {
      showSpring(state.shown);
      followKeys(state.shown, true);
    }
    keep();
  });
  $('fit').addEventListener('click', () => { fit(state.shown); render(); });
  $('reset').addEventListener('click', () => {
    values = keys.map((k) => k.default);
    $('mm-resolution').value = '-1';
    $('scale').value = $('scale').defaultValue;
    readScale();
    clearFileMessages();
    openedFile = null;
    showOpenedFile();
    showValues();
    state.fitted = false;
    changed();
    commit();
  });
  window.addEventListener('hashchange', () => {
    const linked = readDesign(location.hash.slice(1));
    if (!linked || sameDesign(linked, designNow())) return;
    applyDesign(linked);
    state.fitted = false;
    commit();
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
  if (TEST_HOOKS) {
    state.module = spyr;
    state.view = () => ({ position: camera.position.toArray(), target: controls.target.toArray() });
  }
  $('version').textContent = spyr.ccall('spyr_version', 'string', [], []);
  keys = call('spyr_key_table');
  values = keys.map((k) => k.default);
  buildControls();
  buildDownloads();
  readScale();
  buildSpringFields();
  const begin = startingDesign();
  if (begin) {
    values = begin.values;
    state.scale = begin.scale;
    $('scale').value = scaleText();
  }
  showValues();
  readScale();
  wireControls();
  if (begin) changed();
  else startingSpring();
  settle();
  history.undo = [];
  commit();
  $('status').textContent = 'ready';
  document.body.dataset.ready = 'true';
}

start();
