// Draws the launcher's mark (256 x 256 PNG with alpha) into src/assets/logo.png:
// a rounded tile in the accent blues holding an isometric block over a moor ridge.
// Run with `node scripts/draw-logo.mjs`; the output is committed.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png.mjs';

const SIZE = 256;
const SS = 4; // samples per axis

const lerp = (a, b, t) => a + (b - a) * t;
const mix = (c1, c2, t) => c1.map((v, i) => lerp(v, c2[i], t));
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

function roundedRect(x, y, r) {
  const m = 6; // margin for the tile's shadow-free edge
  const w = SIZE - 2 * m;
  const cx = Math.min(Math.max(x, m + r), m + w - r);
  const cy = Math.min(Math.max(y, m + r), m + w - r);
  return (x - cx) ** 2 + (y - cy) ** 2 <= r * r && x >= m && x <= m + w && y >= m && y <= m + w;
}

function inPoly(x, y, pts) {
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i];
    const [xj, yj] = pts[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The block: centre (128, 122), edge a, isometric.
const cx = 128, cy = 112, a = 62;
const h = a * 0.5;
const top = [[cx, cy - h], [cx + a, cy], [cx, cy + h], [cx - a, cy]];
const left = [[cx - a, cy], [cx, cy + h], [cx, cy + h + a * 1.05], [cx - a, cy + a * 1.05]];
const right = [[cx + a, cy], [cx, cy + h], [cx, cy + h + a * 1.05], [cx + a, cy + a * 1.05]];
// Grass lip on the block's sides.
const lipL = [[cx - a, cy], [cx, cy + h], [cx, cy + h + 14], [cx - a, cy + 14]];
const lipR = [[cx + a, cy], [cx, cy + h], [cx, cy + h + 14], [cx + a, cy + 14]];

const ridge = (x) => 196 + 10 * Math.sin(x / 23) + 6 * Math.sin(x / 9 + 1.3);

function sample(x, y) {
  if (!roundedRect(x, y, 58)) return null;
  const t = (x + y) / (2 * SIZE);
  let c = mix(hex('#123a7a'), hex('#2f8fef'), Math.min(1, t * 1.25));
  // soft glow in the upper part
  const g = Math.max(0, 1 - Math.hypot(x - 128, y - 40) / 150);
  c = mix(c, hex('#8fd0ff'), g * 0.35);
  // moor ridge behind the block
  if (y > ridge(x)) c = mix(c, hex('#0c2752'), 0.55);
  if (y > ridge(x * 1.3 + 40) + 18) c = mix(c, hex('#081c3d'), 0.5);
  if (inPoly(x, y, top)) {
    const s = 1 - Math.abs(x - cx) / a;
    return mix(hex('#e9f6ff'), hex('#ffffff'), s * 0.6);
  }
  if (inPoly(x, y, lipL)) return hex('#9ee0a8');
  if (inPoly(x, y, lipR)) return hex('#6cc47c');
  if (inPoly(x, y, left)) return hex('#b9dcff');
  if (inPoly(x, y, right)) return hex('#7fb8f2');
  return c;
}

const raw = Buffer.alloc(SIZE * (SIZE * 4 + 1));
for (let y = 0; y < SIZE; y++) {
  raw[y * (SIZE * 4 + 1)] = 0;
  for (let x = 0; x < SIZE; x++) {
    let r = 0, g = 0, b = 0, n = 0;
    for (let sy = 0; sy < SS; sy++) {
      for (let sx = 0; sx < SS; sx++) {
        const c = sample(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS);
        if (!c) continue;
        r += c[0]; g += c[1]; b += c[2]; n++;
      }
    }
    const o = y * (SIZE * 4 + 1) + 1 + x * 4;
    if (n > 0) {
      raw[o] = Math.round(r / n);
      raw[o + 1] = Math.round(g / n);
      raw[o + 2] = Math.round(b / n);
    }
    raw[o + 3] = Math.round((255 * n) / (SS * SS));
  }
}

writeFileSync(fileURLToPath(new URL('../src/assets/logo.png', import.meta.url)), encodePng(SIZE, SIZE, raw));
