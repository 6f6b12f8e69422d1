// A loopback skin-texture host: PNG textures drawn here, served with or
// without the cross-origin permission.
import { createServer } from 'node:http';
import { deflateSync } from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

/** An RGBA PNG of w × h whose pixel colour is `colourAt(x, y)` = [r, g, b, a]. */
export function png(w, h, colourAt) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * 4 + 1)] = 0;
    for (let x = 0; x < w; x++) raw.set(colourAt(x, y), y * (w * 4 + 1) + 1 + x * 4);
  }
  const head = Buffer.alloc(13);
  head.writeUInt32BE(w, 0);
  head.writeUInt32BE(h, 4);
  head[8] = 8;
  head[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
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

/** Serves /cors/NAME.png with Access-Control-Allow-Origin: * and /plain/NAME.png without. */
export async function startTextureServer(textures) {
  const server = createServer((req, res) => {
    const m = /^\/(cors|plain)\/(\w+)\.png$/.exec(new URL(req.url, 'http://x').pathname);
    const body = m && textures[m[2]];
    if (!body) {
      res.writeHead(404).end();
      return;
    }
    const headers = { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' };
    if (m[1] === 'cors') headers['Access-Control-Allow-Origin'] = '*';
    res.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, close: () => new Promise((resolve) => server.close(resolve)) };
}
