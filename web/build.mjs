// Builds the coil designer as one self-contained HTML file: the page, its
// script with three.js bundled in, and the WebAssembly module (inlined by
// emscripten) all in one, so that it works opened straight from disk.
//   node build.mjs MODULE.mjs OUTPUT.html [--test-hooks]
// The shipped page is built without --test-hooks: nothing of the page is
// reachable from outside it. The test page hands its state to the tests.
import { build } from 'esbuild';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const testHooks = args.includes('--test-hooks');
const [modulePath, outputPath] = args.filter((a) => a !== '--test-hooks').map((p) => resolve(p));
if (!modulePath || !outputPath) {
  console.error('usage: node build.mjs MODULE.mjs OUTPUT.html [--test-hooks]');
  process.exit(2);
}

const result = await build({
  entryPoints: [resolve(here, 'main.js')],
  bundle: true,
  format: 'esm',
  minify: true,
  write: false,
  target: 'es2020',
  legalComments: 'none',
  define: { TEST_HOOKS: String(testHooks) },
  plugins: [{
    name: 'spyr-module',
    setup(b) { b.onResolve({ filter: /^spyr-module$/ }, () => ({ path: modulePath })); },
  }],
});
// A script element ends at the first "</script"; keep the bundle from
// closing it early.
const script = result.outputFiles[0].text.replaceAll('</script', '<\\/script');
const html = readFileSync(resolve(here, 'index.html'), 'utf8').replace('/*SCRIPT*/', () => script);
mkdirSync(dirname(outputPath), { recursive: true });
writeFileSync(outputPath, html);
console.log(`${outputPath}: ${(html.length / 1024).toFixed(0)} KiB`);
