// The player's skin as a figure of CSS 3D boxes that the mouse turns, with the
// cape behind it and a button that shows the back.
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import { usePageVisible } from '../../shared/pageVisible';
import { SkinBox } from './SkinBox';
import { useBreathing } from './breathing';
import { createLatest, loadLatest } from './latest';
import { useDrawnOpaque } from './opaqueFrame';
import {
  CAPE_BOX,
  CAPE_PIVOT_TRANSFORM,
  START_PITCH,
  START_YAW,
  dragAngles,
  figureBoxes,
  flipLabel,
  flipTarget,
  type Angles,
} from './skinGeometry';
import { cutCapeFaces, cutSkinBoxes, drawFallbackSkin, loadTexture, type Texture } from './skinTexture';

type Props = {
  skinUrl?: string | null;
  capeUrl?: string | null;
  skinModel?: 'default' | 'slim';
};

type Drag = { x: number; y: number; start: Angles };

/**
 * The pictures cut from the texture at `url`, again whenever `url` or `key`
 * changes; `missing` gives them when there is no address or the load fails.
 * A load that a newer one replaced is dropped.
 */
function useCutTexture<T>(url: string | null | undefined, cut: (t: Texture) => T, missing: () => T | null, key: string) {
  const [value, setValue] = useState<T | null>(null);
  const loads = useRef(createLatest());
  useEffect(() => {
    const latest = loads.current;
    const fallBack = () => setValue(missing());
    if (!url) {
      latest.next();
      fallBack();
    } else {
      const apply = (img: Texture) => {
        try {
          setValue(cut(img));
        } catch {
          fallBack(); // a picture the page may not read
        }
      };
      loadLatest(latest, () => loadTexture(url), apply, fallBack);
    }
    return () => void latest.next();
  }, [url, key]);
  return value;
}

export function SkinViewer3D({ skinUrl, capeUrl, skinModel = 'default' }: Props) {
  const slim = skinModel === 'slim';
  const [angles, setAngles] = useState<Angles>({ yaw: START_YAW, pitch: START_PITCH });
  const [dragging, setDragging] = useState(false);
  const drag = useRef<Drag | null>(null);
  const fallback = useRef<HTMLCanvasElement | null>(null);
  const skinFaces = useCutTexture(
    skinUrl,
    (img) => cutSkinBoxes(img, slim),
    () => cutSkinBoxes((fallback.current ??= drawFallbackSkin()), slim),
    skinModel,
  );
  const capeFaces = useCutTexture(capeUrl, cutCapeFaces, () => null, '');
  // Hidden, the figure's boxes go (their pictures and angles stay here), so
  // the engine can free their layers; shown again, they come back as they were.
  const visible = usePageVisible();
  const viewer = useRef<HTMLDivElement | null>(null);
  const figure = useRef<HTMLDivElement | null>(null);
  // Not inside a block that is still fading in: there the engine would draw it in pieces.
  const opaque = useDrawnOpaque(viewer);
  const shown = !!skinFaces && visible && opaque;
  useBreathing(figure, viewer, shown);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drag.current = { x: e.clientX, y: e.clientY, start: angles };
    setDragging(true);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    setAngles(dragAngles(d.start, e.clientX - d.x, e.clientY - d.y));
  };
  const endDrag = () => {
    drag.current = null;
    setDragging(false);
  };

  return (
    <div
      ref={viewer}
      className={dragging ? 'bm-skin3d bm-skin3d--dragging' : 'bm-skin3d'}
      title="Потяните мышкой, чтобы повернуть персонажа"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
    >
      <div className="bm-skin3d__scene">
        <div
          className={dragging ? 'bm-skin3d__rig' : 'bm-skin3d__rig bm-skin3d__rig--smooth'}
          style={{ transform: `rotateX(${angles.pitch}deg) rotateY(${angles.yaw}deg)` }}
        >
          {shown && (
            <div className="bm-skin3d__figure" ref={figure}>
              {figureBoxes(slim).map((b) => (
                <SkinBox key={b.name} {...b} textures={skinFaces[b.name]} />
              ))}
              {capeFaces && (
                <div className="bm-mc-cape-pivot" style={{ transform: CAPE_PIVOT_TRANSFORM }}>
                  <SkinBox {...CAPE_BOX} x={0} y={0} z={0} textures={capeFaces} />
                </div>
              )}
            </div>
          )}
        </div>
      </div>
      <div className="bm-skin3d__hint">3D · вращайте мышкой</div>
      {capeUrl && (
        <button
          type="button"
          className="bm-skin3d__flip"
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            setAngles(flipTarget(angles.yaw));
          }}
        >
          {flipLabel(angles.yaw)}
        </button>
      )}
    </div>
  );
}
