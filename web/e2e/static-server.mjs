// Serves web/dist on loopback the way the desktop program answers its own origin: a path
// without a file of its own falls back to path.html, path/index.html, then index.html.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.html': 'text/html',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
};

async function readIfFile(root, relative) {
  const full = normalize(join(root, relative));
  if (!full.startsWith(root)) return null;
  try {
    if (!(await stat(full)).isFile()) return null;
    return { path: full, body: await readFile(full) };
  } catch {
    return null;
  }
}

async function resolve(root, urlPath) {
  let path = decodeURIComponent(urlPath.split('?')[0]);
  if (path.length > 1 && path.endsWith('/')) path = path.slice(0, -1);
  path = path === '/' || path === '' ? 'index.html' : path.slice(1);
  for (const candidate of [path, `${path}.html`, `${path}/index.html`, 'index.html']) {
    const found = await readIfFile(root, candidate);
    if (found) return found;
  }
  return null;
}

export async function serveDist(root) {
  const server = createServer(async (request, response) => {
    const found = await resolve(root, request.url ?? '/');
    if (!found) {
      response.writeHead(500, { 'content-type': 'text/plain' }).end(`asset not found: ${request.url}`);
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(found.path)] ?? 'text/html', 'cache-control': 'no-store' });
    response.end(found.body);
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((done) => server.close(done)) };
}
