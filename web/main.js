// The coil designer. Every coil, every value read from a settings file and
// every exported file comes from the WebAssembly module, which is the
// plug-in library itself; this script moves bytes between it, the controls
// and the 3D view.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import createSpyrModule from 'spyr-module';

// The fourteen keys of section [Setup], with their meaning as the README
// gives it. Ranges are those of the sliders; the entry fields take any value
// of the key's form.
const KEYS = [
  { key: 'TotalCoils', label: 'Turns × 10', kind: 'decimal', def: '40', min: 0, max: 200,
    help: 'ten times the number of helix turns (45 → 4.5 turns); with arranged rows, the rows per full turn' },
  { key: 'WidthTop', label: 'Tube diameter, top', kind: 'int', def: '20', min: 0, max: 127,
    help: 'on the 0–255 scale: 128 is a diameter of 1.0 model unit' },
  { key: 'WidthBtm', label: 'Tube diameter, bottom', kind: 'int', def: '20', min: 0, max: 127,
    help: 'on the 0–255 scale' },
  { key: 'ZPosTop', label: 'Height of the top end', kind: 'int', def: '0', min: 0, max: 255,
    help: '0 is the top of the model space, 255 the bottom' },
  { key: 'ZPosBtm', label: 'Height of the bottom end', kind: 'int', def: '255', min: 0, max: 255,
    help: '0 is the top of the model space, 255 the bottom' },
  { key: 'DemtTop', label: 'Helix diameter, top', kind: 'int', def: '234', min: 0, max: 254,
    help: 'at most 254 minus the tube diameter' },
  { key: 'DemtBtm', label: 'Helix diameter, bottom', kind: 'int', def: '234', min: 0, max: 254,
    help: 'at most 254 minus the tube diameter' },
  { key: 'Clockwize', label: 'Turn multiplier', kind: 'int', def: '1', min: -3, max: 3,
    help: 'multiplies the sweep angle and the helix centre’s offset; −1 turns the other way' },
  { key: 'CoilAR', label: 'Resolution', kind: 'int', def: '0', min: 0, max: 6,
    names: ['33 × 33', '65 × 17', '129 × 9', '257 × 5', '17 × 65', '9 × 129', '5 × 257'],
    help: 'profile points × rows; any other value gives 33 × 33' },
  { key: 'ShapeNum', label: 'Cross-section', kind: 'int', def: '0', min: 0, max: 6,
    names: ['circle', 'triangle', 'square', 'pentagon', 'hexagon', 'heptagon', 'octagon'],
    help: '0 or less a circle, above 6 the octagon' },
  { key: 'ShapeRotated', label: 'Turn the polygon by half a corner', kind: 'flag', def: '0' },
  { key: 'ShapeCrystallized', label: 'Gather each edge’s points on its corners', kind: 'flag', def: '0' },
  { key: 'ShapeArranged', label: 'Arranged rows: each row advances one turn ÷ TotalCoils', kind: 'flag', def: '0' },
  { key: 'isCylinder', label: 'Open cylinder: no end caps', kind: 'flag', def: '0' },
];

const INT32 = /^[+-]?\d+$/;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const FLOAT_MAX = 3.4028234663852886e38;

// The value text of each key as the next settings file will hold it, with
// "." as the decimal separator.
const values = Object.fromEntries(KEYS.map((k) => [k.key, k.def]));
const $ = (id) => document.getElementById(id);

function validText(k, text) {
  if (k.kind === 'flag') return text === '0' || text === '1';
  if (k.kind === 'int') {
    if (!INT32.test(text)) return false;
    const v = Number(text);
    return v >= -2147483648 && v <= 2147483647;
  }
  if (!DECIMAL.test(text)) return false;
  const v = Number(text);
  return Number.isFinite(v) && Math.abs(v / 10) <= FLOAT_MAX;
}

// A clean [Setup] section with all fourteen keys; decimal numbers with the
// chosen separator, since the host reads the file in its user's locale.
function settingsText(separator) {
  const lines = ['[Setup]'];
  for (const k of KEYS) {
    const text = values[k.key];
    lines.push(`${k.key}=${k.kind === 'decimal' ? text.replace('.', separator) : text}`);
  }
  return lines.join('\n') + '\n';
}

function buildControls() {
  const form = $('controls');
  for (const k of KEYS) {
    const row = document.createElement('div');
    row.className = 'control';
    row.title = k.help || '';
    if (k.kind === 'flag') {
      row.innerHTML = `<label><input type="checkbox" id="flag-${k.key}"> ${k.label}</label>` +
        `<code>${k.key}</code>`;
      form.appendChild(row);
      const box = $(`flag-${k.key}`);
      box.addEventListener('change', (event) => { values[k.key] = box.checked ? '1' : '0'; changed(event); });
      continue;
    }
    row.innerHTML = `<label for="value-${k.key}">${k.label} <code>${k.key}</code>` +
      `<span class="name" id="name-${k.key}"></span></label>` +
      `<div class="inputs"><input type="range" id="range-${k.key}" min="${k.min}" max="${k.max}" step="1"` +
      ` aria-label="${k.label}">` +
      `<input type="text" inputmode="decimal" id="value-${k.key}" class="exact" aria-label="${k.key} exact value"></div>` +
      `<div class="help">${k.help}</div>`;
    form.appendChild(row);
    const range = $(`range-${k.key}`);
    const entry = $(`value-${k.key}`);
    range.addEventListener('input', (event) => {
      values[k.key] = range.value;
      entry.value = range.value;
      entry.removeAttribute('aria-invalid');
      showName(k);
      changed(event);
    });
    entry.addEventListener('change', (event) => {
      const text = entry.value.trim();
      if (!validText(k, text)) {
        entry.setAttribute('aria-invalid', 'true');
        say('error', `${k.key}: “${text}” is not ${k.kind === 'int' ? 'a 32-bit integer' : 'a decimal number'}; ` +
          `the value stays ${values[k.key]}.`);
        return;
      }
      entry.removeAttribute('aria-invalid');
      values[k.key] = text;
      range.value = String(Math.min(k.max, Math.max(k.min, Number(text))));
      showName(k);
      changed(event);
    });
  }
}

function showName(k) {
  const name = $(`name-${k.key}`);
  if (!name) return;
  if (!k.names) { name.textContent = ''; return; }
  const v = Number(values[k.key]);
  let index = v;
  if (k.key === 'ShapeNum') index = v <= 0 ? 0 : Math.min(v, 6);
  if (k.key === 'CoilAR') index = v >= 0 && v <= 6 ? v : 0;
  name.textContent = k.names[index];
}

function showValues() {
  for (const k of KEYS) {
    if (k.kind === 'flag') {
      $(`flag-${k.key}`).checked = values[k.key] !== '0';
      continue;
    }
    $(`value-${k.key}`).value = values[k.key];
    $(`value-${k.key}`).removeAttribute('aria-invalid');
    $(`range-${k.key}`).value = String(Math.min(k.max, Math.max(k.min, Number(values[k.key]))));
    showName(k);
  }
}

function say(kind, text) {
  const li = document.createElement('li');
  li.className = kind;
  li.textContent = text;
  $('messages').appendChild(li);
}

// --- The module ------------------------------------------------------------

let spyr;
// For the tests: the last facts, and per resolution the times from an input
// event to the frame with the new mesh, and of the generation alone.
const state = { facts: null, timings: {}, generation: {}, lastRead: null, fitted: false };
window.spyrDesigner = state;

function call(name, ...args) {
  const types = args.map((a) => (typeof a === 'number' ? 'number' : 'string'));
  return JSON.parse(spyr.ccall(name, 'string', types, args));
}

function scale() {
  const v = Number($('scale').value);
  return Number.isFinite(v) && v > 0 ? v : 0;
}

function generate() {
  spyr.FS.writeFile('/settings.ini', settingsText('.'));
  const facts = call('spyr_generate', '/settings.ini', scale());
  state.facts = facts;
  if (!facts.ok) {
    $('info').textContent = '';
    $('warning').textContent = `Not generated: ${facts.error}.`;
    return;
  }
  $('info').textContent = facts.info;
  $('warning').textContent = facts.warning ? `A slicer will reject this mesh: ${facts.warning}.` : '';
  showSpring(facts);
  showMesh(facts);
}

function showSpring(f) {
  const unit = scale() > 0 ? 'mm' : 'model units';
  const s = f.spring;
  const fmt = (v, digits = 3) => (v === null ? '—' : Number(v).toFixed(digits));
  const rows = [
    ['Wire diameter, top', `${fmt(s.wireTop)} ${unit}`],
    ['Wire diameter, bottom', `${fmt(s.wireBtm)} ${unit}`],
    ['Mean coil diameter, top', `${fmt(s.coilTop)} ${unit}`],
    ['Mean coil diameter, bottom', `${fmt(s.coilBtm)} ${unit}`],
    ['Free height', `${fmt(s.freeHeight)} ${unit}`],
    ['Turns', fmt(s.turns, 2)],
    ['Pitch', `${fmt(s.pitch)} ${unit}`],
    ['Volume', f.closed ? `${fmt(s.volume)} ${unit === 'mm' ? 'mm³' : 'cubic model units'}` : '— (open mesh)'],
  ];
  $('spring').innerHTML = rows.map(([a, b]) => `<tr><th>${a}</th><td>${b}</td></tr>`).join('');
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
  const positions = new Float32Array(spyr.HEAPF32.buffer, spyr._spyr_positions(), spyr._spyr_position_count());
  const indices = new Uint32Array(spyr.HEAPU32.buffer, spyr._spyr_indices(), spyr._spyr_index_count());
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions.slice(), 3));
  geometry.setIndex(new THREE.BufferAttribute(indices.slice(), 1));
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
  const resolution = values.CoilAR;
  (state.generation[resolution] ||= []).push(performance.now() - handler);
  requestAnimationFrame(() => {
    render();
    (state.timings[resolution] ||= []).push(performance.now() - started);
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

function exportMesh(format, type) {
  if (!state.facts || !state.facts.ok) return;
  const pointer = spyr.ccall('spyr_export', 'number', ['string'], [format]);
  const bytes = new Uint8Array(spyr.HEAPU8.buffer, pointer, spyr._spyr_export_size()).slice();
  download(`coil.${format}`, bytes, type);
}

async function openFile(file) {
  $('messages').textContent = '';
  const separator = $('separator').value;
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
    spyr.FS.writeFile('/opened.ini', bytes);
  } catch (e) {
    say('error', `${file.name} could not be loaded into the page (${e.message}); nothing changed.`);
    return;
  }
  const read = call('spyr_read_settings', '/opened.ini', separator);
  spyr.FS.unlink('/opened.ini');
  state.lastRead = read;
  if (!read.ok) {
    say('error', `${file.name}: ${read.error}; nothing changed.`);
    return;
  }
  const size = bytes.length >= 1 << 20 ? `${(bytes.length / (1 << 20)).toFixed(1)} MB` : `${bytes.length} bytes`;
  say('info', `Opened ${file.name} (${size}, ${read.encoding}) with “${separator}” as the decimal separator.`);
  if (bytes.length === 0) say('warn', 'The file is empty: every key takes its default.');
  if (read.invalidText) {
    say('warn', `The file is not valid ${read.encoding} text, so the plug-in reads it as empty: ` +
      'every key takes its default.');
  }
  const found = read.keys.filter((k) => k.found);
  if (!read.invalidText && bytes.length > 0 && found.length === 0) {
    say('warn', 'The file has no [Setup] section with any of the fourteen keys: every key takes its default.');
  }
  for (const k of found) {
    if (k.readable) continue;
    const def = KEYS.find((d) => d.key === k.key).def;
    let text = `${k.key}=${k.text} cannot be read, so the plug-in takes the default ${def}.`;
    if (k.otherSeparator) {
      text += ` It reads as a number with “${separator === '.' ? ',' : '.'}” as the decimal separator: ` +
        'if the file was written for such a locale, choose that separator and open it again.';
    }
    say('warn', text);
  }
  for (const k of read.keys) {
    const d = KEYS.find((x) => x.key === k.key);
    values[k.key] = d.kind === 'flag' ? String(k.value ? 1 : 0) : String(k.value);
  }
  showValues();
  state.fitted = false;
  changed();
}

function wireFiles() {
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
  $('save-ini').addEventListener('click', () =>
    download('coil.ini', settingsText($('separator').value), 'text/plain'));
  $('save-stl').addEventListener('click', () => exportMesh('stl', 'model/stl'));
  $('save-obj').addEventListener('click', () => exportMesh('obj', 'model/obj'));
  $('save-ply').addEventListener('click', () => exportMesh('ply', 'application/octet-stream'));
  $('save-svg').addEventListener('click', () => exportMesh('svg', 'image/svg+xml'));
  $('scale').addEventListener('change', () => { state.fitted = false; changed(); });
  $('fit').addEventListener('click', () => { fit(state.facts); render(); });
  $('reset').addEventListener('click', () => {
    for (const k of KEYS) values[k.key] = k.def;
    showValues();
    state.fitted = false;
    changed();
  });
}

async function start() {
  buildControls();
  showValues();
  wireFiles();
  setUpView();
  try {
    spyr = await createSpyrModule();
  } catch (e) {
    $('status').textContent = `The WebAssembly module did not start: ${e.message}`;
    return;
  }
  state.module = spyr;
  changed();
  $('status').textContent = 'ready';
  document.body.dataset.ready = 'true';
}

start();
