// Where the 3D figure's pictures come from in a skin or cape texture, where
// its boxes stand on screen, and how dragging and the flip turn it. Pure
// numbers: the canvas work lives in skinTexture.ts.

export type Rect = { x: number; y: number; w: number; h: number };
export const FACE_NAMES = ['front', 'back', 'right', 'left', 'top', 'bottom'] as const;
export type FaceName = (typeof FACE_NAMES)[number];
export type FaceRects = Record<FaceName, Rect>;

export const BOX_NAMES = ['head', 'hat', 'torso', 'rightArm', 'leftArm', 'rightLeg', 'leftLeg'] as const;
export type BoxName = (typeof BOX_NAMES)[number];

/** The six face rectangles of a box with texture origin (u, v) and size w × h × d. */
export function boxFaceRects(u: number, v: number, w: number, h: number, d: number): FaceRects {
  return {
    top: { x: u + d, y: v, w, h: d },
    bottom: { x: u + d + w, y: v, w, h: d },
    right: { x: u, y: v + d, w: d, h },
    front: { x: u + d, y: v + d, w, h },
    left: { x: u + d + w, y: v + d, w: d, h },
    back: { x: u + 2 * d + w, y: v + d, w, h },
  };
}

/** A texture 32 pixels high or less has the old 64 × 32 layout. */
export function isLegacyTexture(height: number): boolean {
  return height <= 32;
}

export type BoxCut = { rects: FaceRects; mirrored: boolean };

/** Where each of the seven boxes is cut from; the old layout mirrors the right limbs for the left ones. */
export function skinBoxCuts(slim: boolean, legacy: boolean): Record<BoxName, BoxCut> {
  const a = slim ? 3 : 4;
  const cut = (u: number, v: number, w: number, h: number, d: number, mirrored = false): BoxCut => ({
    rects: boxFaceRects(u, v, w, h, d),
    mirrored,
  });
  return {
    head: cut(0, 0, 8, 8, 8),
    hat: cut(32, 0, 8, 8, 8),
    torso: cut(16, 16, 8, 12, 4),
    rightArm: cut(40, 16, a, 12, 4),
    leftArm: legacy ? cut(40, 16, a, 12, 4, true) : cut(32, 48, a, 12, 4),
    rightLeg: cut(0, 16, 4, 12, 4),
    leftLeg: legacy ? cut(0, 16, 4, 12, 4, true) : cut(16, 48, 4, 12, 4),
  };
}

/** The cape's faces, scaled for textures larger than 64 × 32. */
export function capeFaceRects(width: number, height: number): FaceRects {
  const sx = width >= 64 ? width / 64 : 1;
  const sy = height >= 32 ? height / 32 : 1;
  return {
    front: { x: 1 * sx, y: 1 * sy, w: 10 * sx, h: 16 * sy },
    back: { x: 12 * sx, y: 1 * sy, w: 10 * sx, h: 16 * sy },
    right: { x: 0, y: 1 * sy, w: 1 * sx, h: 16 * sy },
    left: { x: 11 * sx, y: 1 * sy, w: 1 * sx, h: 16 * sy },
    top: { x: 1 * sx, y: 0, w: 10 * sx, h: 1 * sy },
    bottom: { x: 11 * sx, y: 0, w: 10 * sx, h: 1 * sy },
  };
}

export type BoxPlacement = {
  name: BoxName;
  w: number;
  h: number;
  d: number;
  x: number;
  y: number;
  z: number;
  className?: string;
};

/** The boxes on screen (4 px per texture pixel), in drawing order; the figure's origin is the waist. */
export function figureBoxes(slim: boolean): BoxPlacement[] {
  const arm = slim ? 12 : 16;
  return [
    { name: 'head', w: 32, h: 32, d: 32, x: -16, y: -56, z: 0 },
    { name: 'hat', w: 35.2, h: 35.2, d: 35.2, x: -17.6, y: -57.6, z: 0, className: 'bm-mc-box--overlay' },
    { name: 'torso', w: 32, h: 48, d: 16, x: -16, y: -24, z: 0 },
    { name: 'rightArm', w: arm, h: 48, d: 16, x: -16 - arm, y: -24, z: 0, className: 'bm-mc-arm-r' },
    { name: 'leftArm', w: arm, h: 48, d: 16, x: 16, y: -24, z: 0, className: 'bm-mc-arm-l' },
    { name: 'rightLeg', w: 16, h: 48, d: 16, x: -16, y: 24, z: 0 },
    { name: 'leftLeg', w: 16, h: 48, d: 16, x: 0, y: 24, z: 0 },
  ];
}

export const CAPE_BOX = { w: 40, h: 64, d: 4 };

/**
 * The cape pivot: its top edge just below the shoulders, behind the back.
 * The bottom swings backwards (a positive rotateX would swing it forwards
 * into the legs), and the cape is turned to face backwards so that its
 * outer side, the texture's front picture, is what one sees from behind.
 */
export const CAPE_PIVOT_TRANSFORM = 'translate3d(20px, -23px, -10px) rotateX(-11deg) rotateY(180deg)';

export type FaceStyle = { width: number; height: number; transform: string };

/** Size and turn of each face of a w × h × d box, from the box's top-left corner. */
export function faceStyles(w: number, h: number, d: number): Record<FaceName, FaceStyle> {
  const half = d / 2;
  return {
    front: { width: w, height: h, transform: `translateZ(${half}px)` },
    back: { width: w, height: h, transform: `rotateY(180deg) translateZ(${half}px)` },
    right: { width: d, height: h, transform: `rotateY(-90deg) translateZ(${half}px)` },
    left: { width: d, height: h, transform: `translateX(${w - d}px) rotateY(90deg) translateZ(${half}px)` },
    top: { width: w, height: d, transform: `rotateX(90deg) translateZ(${half}px)` },
    bottom: { width: w, height: d, transform: `translateY(${h - d}px) rotateX(-90deg) translateZ(${half}px)` },
  };
}

// The view.
export const START_YAW = -26;
export const START_PITCH = -7;
export const BACK_YAW = 156;
export const PITCH_MIN = -28;
export const PITCH_MAX = 22;

export type Angles = { yaw: number; pitch: number };

/** The angles after a drag of (dx, dy) screen pixels from the press; dy grows downwards. */
export function dragAngles(start: Angles, dx: number, dy: number): Angles {
  const pitch = Math.min(PITCH_MAX, Math.max(PITCH_MIN, start.pitch - 0.35 * dy));
  return { yaw: start.yaw + 0.85 * dx, pitch };
}

/** The back faces the viewer when yaw, reduced into 0..360, lies strictly between 95 and 265. */
export function backInView(yaw: number): boolean {
  let r = yaw % 360;
  if (r < 0) r += 360;
  return r > 95 && r < 265;
}

/** Where the flip button turns the figure: to the front when the back is in view, else to the back. */
export function flipTarget(yaw: number): Angles {
  return { yaw: backInView(yaw) ? START_YAW : BACK_YAW, pitch: START_PITCH };
}

export function flipLabel(yaw: number): string {
  return backInView(yaw) ? 'Спереди' : 'Плащ';
}

/**
 * The built-in skin: rectangles (x, y, width, height, colour as 0xRRGGBB)
 * painted in this order on a transparent 64 × 64 canvas. Picture data, not
 * colours of the page, so they stay out of the palette.
 */
export const FALLBACK_SKIN: ReadonlyArray<readonly [number, number, number, number, number]> = [
  [0, 0, 32, 16, 0xb68562],
  [8, 0, 8, 8, 0x3b2616],
  [0, 8, 8, 3, 0x3b2616],
  [16, 8, 8, 3, 0x3b2616],
  [24, 8, 8, 6, 0x3b2616],
  [8, 8, 8, 2, 0x3b2616],
  [9, 11, 2, 1, 0xffffff],
  [10, 11, 1, 1, 0x3f46a8],
  [13, 11, 2, 1, 0xffffff],
  [13, 11, 1, 1, 0x3f46a8],
  [11, 12, 2, 1, 0x9a6c4f],
  [10, 14, 4, 2, 0x5b3b24],
  [11, 13, 2, 1, 0x5b3b24],
  [16, 16, 24, 16, 0x1f949a],
  [20, 20, 8, 12, 0x24a3a9],
  [22, 20, 4, 2, 0xb68562],
  [40, 16, 16, 16, 0xb68562],
  [40, 20, 16, 4, 0x24a3a9],
  [32, 48, 16, 16, 0xb68562],
  [32, 52, 16, 4, 0x24a3a9],
  [0, 16, 16, 16, 0x39448e],
  [0, 30, 16, 2, 0x4a4a52],
  [16, 48, 16, 16, 0x39448e],
  [16, 62, 16, 2, 0x4a4a52],
];
