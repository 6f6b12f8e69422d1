// A loopback skin-texture host: PNG textures drawn here, served with or
// without the cross-origin permission.
import { createServer } from 'node:http';

import { encodePng } from '../../scripts/png.mjs';

/** An RGBA PNG of w × h whose pixel colour is `colourAt(x, y)` = [r, g, b, a]. */
export function png(w, h, colourAt) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 4 + 1)] = 0;
    for (let x = 0; x < w; x++) raw.set(colourAt(x, y), y * (w * 4 + 1) + 1 + x * 4);
  }
  return encodePng(w, h, raw);
}

export const FACE = [200, 40, 40, 255];
export const HAT = [40, 60, 220, 255];
const CLEAR = [0, 0, 0, 0];
const OTHER = [30, 200, 30, 255];

/**
 * A skin: a face square of `face` colour (red unless told) at (8, 8); on a
 * 64-wide texture a blue hat mark in the top-left quarter of (40, 8).
 */
export function skinTexture(w, h, face = FACE) {
  return png(w, h, (x, y) => {
    if (x >= 8 && x < 16 && y >= 8 && y < 16) return face;
    if (x >= 40 && x < 44 && y >= 8 && y < 12) return HAT;
    if (x >= 40 && x < 48 && y >= 8 && y < 16) return CLEAR;
    return OTHER;
  });
}

/**
 * Serves /cors/NAME.png with Access-Control-Allow-Origin: * and /plain/NAME.png
 * without; `served` lists the paths answered so far.
 */
export async function startTextureServer(textures) {
  const served = [];
  const server = createServer((req, res) => {
    const pathname = new URL(req.url, 'http://x').pathname;
    const m = /^\/(cors|plain)\/(\w+)\.png$/.exec(pathname);
    const body = m && textures[m[2]];
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' };
    if (m[1] === 'cors') headers['Access-Control-Allow-Origin'] = '*';
    res.writeHead(200, headers).end(body);
    served.push(pathname);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, served, close: () => new Promise((resolve) => server.close(resolve)) };
}
