// Cutting a loaded skin or cape texture into face pictures, and the built-in
// fallback skin. Each face becomes a small PNG data address drawn without
// smoothing, so the figure keeps its hard pixel edges.
import {
  BOX_NAMES,
  FACE_NAMES,
  FALLBACK_SKIN,
  capeFaceRects,
  isLegacyTexture,
  skinBoxCuts,
  type BoxName,
  type FaceName,
  type Rect,
} from './skinGeometry';

export type Texture = HTMLImageElement | HTMLCanvasElement;
export type FacePictures = Record<FaceName, string>;

function textureSize(t: Texture): { width: number; height: number } {
  return t instanceof HTMLImageElement ? { width: t.naturalWidth, height: t.naturalHeight } : t;
}

/** One rectangle of the texture as a PNG data address; empty without a 2D context. */
export function cutFace(texture: Texture, r: Rect, mirrored: boolean): string {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(r.w));
  canvas.height = Math.max(1, Math.round(r.h));
  const ctx = canvas.getContext('2d');
  if (!ctx) return '';
  ctx.imageSmoothingEnabled = false;
  if (mirrored) {
    ctx.translate(canvas.width, 0);
    ctx.scale(-1, 1);
  }
  ctx.drawImage(texture, r.x, r.y, r.w, r.h, 0, 0, canvas.width, canvas.height);
  return canvas.toDataURL('image/png');
}

function cutAll(texture: Texture, rects: Record<FaceName, Rect>, mirrored: boolean): FacePictures {
  const out = {} as FacePictures;
  for (const face of FACE_NAMES) out[face] = cutFace(texture, rects[face], mirrored);
  return out;
}

export function cutSkinBoxes(texture: Texture, slim: boolean): Record<BoxName, FacePictures> {
  const cuts = skinBoxCuts(slim, isLegacyTexture(textureSize(texture).height));
  const out = {} as Record<BoxName, FacePictures>;
  for (const box of BOX_NAMES) out[box] = cutAll(texture, cuts[box].rects, cuts[box].mirrored);
  return out;
}

export function cutCapeFaces(texture: Texture): FacePictures {
  const { width, height } = textureSize(texture);
  return cutAll(texture, capeFaceRects(width, height), false);
}

/** The built-in 64 × 64 skin (blank when there is no 2D context). */
export function drawFallbackSkin(): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 64;
  const ctx = canvas.getContext('2d');
  if (!ctx) return canvas;
  for (const [x, y, w, h, colour] of FALLBACK_SKIN) {
    ctx.fillStyle = `#${colour.toString(16).padStart(6, '0')}`;
    ctx.fillRect(x, y, w, h);
  }
  return canvas;
}

/** Loads a texture as a cross-origin picture without credentials. */
export function loadTexture(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.decoding = 'async';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`texture ${url} did not load`));
    img.src = url;
  });
}
