// Serves the built coil designer on 127.0.0.1 and prints the address.
//   node serve.mjs PAGE.html [PORT]
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const page = resolve(process.argv[2] || 'build-web/spyr-designer.html');
const port = Number(process.argv[3] || process.env.PORT || 8080);
const server = createServer((req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405).end();
    return;
  }
  const path = new URL(req.url, 'http://localhost').pathname;
  if (path !== '/' && path !== '/index.html' && path !== '/spyr-designer.html') {
    res.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
    return;
  }
  // Read per request, so that a rebuilt page is served without a restart.
  let body;
  try {
    body = readFileSync(page);
  } catch {
    res.writeHead(500, { 'content-type': 'text/plain' }).end(`cannot read ${page}; run make web\n`);
    return;
  }
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  res.end(req.method === 'HEAD' ? undefined : body);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`coil designer at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
});
