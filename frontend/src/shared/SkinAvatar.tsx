import { Icon24UserOutline } from '@vkontakte/icons';
import { useEffect, useRef, useState } from 'react';
import { AVATAR_PX, drawSkinFace } from './skinFace';

export interface SkinAvatarProps {
  skinUrl?: string | null;
  size?: 'md' | 'sm';
}

/**
 * A player's face drawn from the skin texture. The texture is a cross-origin
 * image loaded without credentials; one the texture host does not share (no
 * CORS) fails to load and the user icon stays.
 */
export function SkinAvatar({ skinUrl, size = 'md' }: SkinAvatarProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [drawnUrl, setDrawnUrl] = useState<string | null>(null);

  useEffect(() => {
    setDrawnUrl(null);
    if (!skinUrl) return;
    let current = true;
    const texture = new Image();
    texture.crossOrigin = 'anonymous';
    texture.onload = () => {
      const ctx = canvasRef.current?.getContext('2d');
      if (!current || !ctx) return;
      drawSkinFace(ctx, texture, texture.naturalWidth, texture.naturalHeight);
      setDrawnUrl(skinUrl);
    };
    texture.src = skinUrl;
    return () => {
      current = false;
      texture.onload = null;
    };
  }, [skinUrl]);

  const drawn = !!skinUrl && drawnUrl === skinUrl;
  return (
    <div className={size === 'sm' ? 'bm-avatar bm-avatar--sm' : 'bm-avatar'}>
      {skinUrl && (
        <canvas
          ref={canvasRef}
          className="bm-avatar-canvas"
          width={AVATAR_PX}
          height={AVATAR_PX}
          style={drawn ? undefined : { visibility: 'hidden' }}
        />
      )}
      {!drawn && <Icon24UserOutline />}
    </div>
  );
}
