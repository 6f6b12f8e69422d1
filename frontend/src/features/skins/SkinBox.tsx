// One textured box of the figure: six faces turned about their centres around
// the box's top-left corner, the whole box moved into place in 3D.
import type { CSSProperties } from 'react';
import { FACE_NAMES, faceStyles } from './skinGeometry';
import type { FacePictures } from './skinTexture';

type Props = {
  w: number;
  h: number;
  d: number;
  x: number;
  y: number;
  z?: number;
  textures?: FacePictures | null;
  className?: string;
  style?: CSSProperties;
};

export function SkinBox({ w, h, d, x, y, z = 0, textures, className, style }: Props) {
  if (!textures) return null;
  const faces = faceStyles(w, h, d);
  return (
    <div
      className={className ? `bm-mc-box ${className}` : 'bm-mc-box'}
      style={{ width: w, height: h, transform: `translate3d(${x}px, ${y}px, ${z}px)`, ...style }}
    >
      {FACE_NAMES.map((face) => {
        const picture = textures[face];
        return (
          <div
            key={face}
            className={`bm-mc-face bm-mc-face--${face}`}
            style={{
              width: faces[face].width,
              height: faces[face].height,
              transform: faces[face].transform,
              backgroundImage: picture ? `url("${picture}")` : undefined,
            }}
          />
        );
      })}
    </div>
  );
}
