// The face of a Minecraft skin texture: the 8 × 8 square at (8, 8), with the
// hat layer's front at (40, 8) over it when the texture is wide enough.

export const AVATAR_PX = 32;

export interface FaceCanvas {
  imageSmoothingEnabled: boolean;
  clearRect(x: number, y: number, w: number, h: number): void;
  drawImage(image: CanvasImageSource, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number, dw: number, dh: number): void;
}

export function drawSkinFace(ctx: FaceCanvas, texture: CanvasImageSource, width: number, height: number): void {
  ctx.imageSmoothingEnabled = false;
  ctx.clearRect(0, 0, AVATAR_PX, AVATAR_PX);
  ctx.drawImage(texture, 8, 8, 8, 8, 0, 0, AVATAR_PX, AVATAR_PX);
  if (width >= 64 && height >= 32) ctx.drawImage(texture, 40, 8, 8, 8, 0, 0, AVATAR_PX, AVATAR_PX);
}
