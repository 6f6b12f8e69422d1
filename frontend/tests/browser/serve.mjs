// Serves the built page on a loopback port the way the desktop shell does:
// a fresh style nonce per load of the index page, and the page's content
// security policy as a header (script-src gains 'self' and the script hash).
import { createServer } from 'node:http';
import { readFile, readdir } from 'node:fs/promises';
import { createHash, randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const distDir = fileURLToPath(new URL('../../dist/', import.meta.url));

export const BASE_POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost https: http:; img-src 'self' data: https: http:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; object-src 'none'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

function buildPolicy(styleNonces, scriptHashes) {
  const directives = BASE_POLICY.split(';').map((d) => d.trim().split(/\s+/));
  const find = (name) => {
    let d = directives.find((x) => x[0] === name);
    if (!d) {
      d = [name];
      directives.push(d);
    }
    return d;
  };
  const add = (name, sources) => {
    if (sources.length === 0) return;
    const d = find(name);
    if (!d.includes("'self'")) d.push("'self'");
    d.push(...sources);
  };
  add('style-src', styleNonces.map((n) => `'nonce-${n}'`));
  add('script-src', scriptHashes);
  return directives.map((d) => d.join(' ')).join('; ');
}

async function scriptHashes() {
  const files = await readdir(path.join(distDir, 'assets'));
  const out = [];
  for (const f of files.filter((x) => x.endsWith('.js'))) {
    const body = await readFile(path.join(distDir, 'assets', f));
    out.push(`'sha256-${createHash('sha256').update(body).digest('base64')}'`);
  }
  return out;
}

/** Starts the server; resolves with { url, close, policies } (policies: every header sent). */
export async function startServer() {
  const hashes = await scriptHashes();
  const policies = [];
  const server = createServer(async (req, res) => {
    let rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (rel === '/') rel = '/index.html';
    const file = path.normalize(path.join(distDir, rel));
    if (!file.startsWith(distDir)) {
      res.writeHead(404).end();
      return;
    }
    let body;
    try {
      body = await readFile(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const ext = path.extname(file);
    const headers = { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') {
      const nonces = [];
      const text = body.toString('utf8').replaceAll('__BM_STYLE_NONCE__', () => {
        const n = randomBytes(8).readBigUInt64LE().toString();
        nonces.push(n);
        return n;
      });
      body = Buffer.from(text);
      headers['Content-Security-Policy'] = buildPolicy(nonces, hashes);
      policies.push(headers['Content-Security-Policy']);
    }
    res.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    policies,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
