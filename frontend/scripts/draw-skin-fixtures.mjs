// Draws the test skins into tests/fixtures/skins/: every face that a test
// looks at in its own solid colour, so a picture of the figure tells which
// face of which box is in view. `colours.json` names them for the tests.
// Run with `node scripts/draw-skin-fixtures.mjs`; the output is committed.
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { encodePng } from './png.mjs';

const out = fileURLToPath(new URL('../../tests/fixtures/skins/', import.meta.url));
const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));

function canvas(width, height) {
  const px = new Uint8Array(width * height * 4); // transparent
  return {
    fill(x, y, w, h, colour) {
      const [r, g, b] = hex(colour);
      for (let yy = y; yy < y + h; yy++) {
        for (let xx = x; xx < x + w; xx++) px.set([r, g, b, 255], (yy * width + xx) * 4);
      }
    },
    png() {
      const raw = Buffer.alloc(height * (width * 4 + 1));
      for (let y = 0; y < height; y++) raw.set(px.subarray(y * width * 4, (y + 1) * width * 4), y * (width * 4 + 1) + 1);
      return encodePng(width, height, raw);
    },
  };
}

// One colour for the whole box, and its own for the front and back faces.
const colours = {
  head: { front: '#e02020', back: '#20a0e0', rest: '#7a5230' },
  torso: { front: '#20c020', back: '#2020e0', rest: '#c0c000' },
  rightArm: { front: '#ff60a0', back: '#60ffa0', rest: '#a06030' },
  leftArm: { front: '#ffe040', back: '#40e0ff', rest: '#6030a0' },
  rightLeg: { front: '#a0a0ff', back: '#ffa0a0', rest: '#305030' },
  leftLeg: { front: '#e0a0ff', back: '#a0ffe0', rest: '#503030' },
  cape: { outer: '#ff9000', inner: '#9000ff', rest: '#606060' },
  // The legacy texture's right-arm front: two halves, to show the mirrored left arm.
  legacyArmFront: { outerHalf: '#00ffff', innerHalf: '#ff00ff' },
};

// u, v, w, h, d of the boxes in the modern layout.
const boxes = {
  head: [0, 0, 8, 8, 8],
  torso: [16, 16, 8, 12, 4],
  rightArm: [40, 16, 4, 12, 4],
  leftArm: [32, 48, 4, 12, 4],
  rightLeg: [0, 16, 4, 12, 4],
  leftLeg: [16, 48, 4, 12, 4],
};

function paintBox(c, [u, v, w, h, d], { front, back, rest }) {
  c.fill(u + d, v, 2 * w, d, rest); // top, bottom
  c.fill(u, v + d, 2 * (w + d), h, rest); // the four sides
  c.fill(u + d, v + d, w, h, front);
  c.fill(u + 2 * d + w, v + d, w, h, back);
}

const modern = canvas(64, 64);
for (const [name, box] of Object.entries(boxes)) paintBox(modern, box, colours[name]);

const legacy = canvas(64, 32);
for (const name of ['head', 'torso', 'rightArm', 'rightLeg']) paintBox(legacy, boxes[name], colours[name]);
// Right arm front (44, 20, 4 x 12): its outer half (toward the arm's outside, the
// picture's left) and its inner half.
legacy.fill(44, 20, 2, 12, colours.legacyArmFront.outerHalf);
legacy.fill(46, 20, 2, 12, colours.legacyArmFront.innerHalf);

const cape = canvas(64, 32);
cape.fill(0, 0, 22, 17, colours.cape.rest);
cape.fill(1, 1, 10, 16, colours.cape.outer);
cape.fill(12, 1, 10, 16, colours.cape.inner);

mkdirSync(out, { recursive: true });
writeFileSync(`${out}colours-64x64.png`, modern.png());
writeFileSync(`${out}legacy-64x32.png`, legacy.png());
writeFileSync(`${out}cape-64x32.png`, cape.png());
writeFileSync(`${out}colours.json`, `${JSON.stringify(colours, null, 2)}\n`);
