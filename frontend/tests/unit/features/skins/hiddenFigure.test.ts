// @vitest-environment happy-dom
// The figure while the window is hidden: its boxes leave the page and come
// back with the same pictures and angle, the textures cut only once.
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BOX_NAMES, FACE_NAMES } from '../../../../src/features/skins/skinGeometry';

const texture = vi.hoisted(() => ({ loads: [] as string[] }));

vi.mock('../../../../src/features/skins/skinTexture', () => {
  const faces = (tag: string) => Object.fromEntries(FACE_NAMES.map((f) => [f, `data:image/png;base64,${tag}-${f}`]));
  return {
    loadTexture: (url: string) => {
      texture.loads.push(url);
      return Promise.resolve({ url });
    },
    cutSkinBoxes: (t: { url: string }) => Object.fromEntries(BOX_NAMES.map((b) => [b, faces(`${t.url}-${b}`)])),
    cutCapeFaces: (t: { url: string }) => faces(t.url),
    drawFallbackSkin: () => ({ url: 'fallback' }),
  };
});

const { SkinViewer3D } = await import('../../../../src/features/skins/SkinViewer3D');

let visibility: DocumentVisibilityState = 'visible';
let host: HTMLDivElement;
let root: Root;

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => void document.dispatchEvent(new Event('visibilitychange')));
}

const pictures = () =>
  [...host.querySelectorAll<HTMLElement>('.bm-skin3d__figure .bm-mc-face')].map((f) => f.style.backgroundImage);
const rig = () => host.querySelector<HTMLElement>('.bm-skin3d__rig')!.style.transform;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  visibility = 'visible';
  texture.loads = [];
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe('the skin figure while the page is hidden', () => {
  it('leaves when hidden and comes back with the same skin, cape and angle', async () => {
    await act(async () => {
      root.render(createElement(SkinViewer3D, { skinUrl: 'skin-a.png', capeUrl: 'cape-a.png', skinModel: 'default' }));
    });
    const shown = pictures();
    expect(shown).toHaveLength(48); // seven boxes and the cape, six faces each
    expect(shown.every((p) => p.includes('skin-a.png') || p.includes('cape-a.png'))).toBe(true);
    act(() => host.querySelector<HTMLButtonElement>('.bm-skin3d__flip')!.click());
    const turned = rig();

    setVisibility('hidden');
    expect(host.querySelector('.bm-skin3d__figure')).toBeNull();
    expect(host.querySelector('.bm-skin3d__flip')?.textContent).toBe('Спереди'); // the frame and its state stay

    setVisibility('visible');
    expect(pictures()).toEqual(shown);
    expect(rig()).toBe(turned);
    expect(texture.loads).toEqual(['skin-a.png', 'cape-a.png']);
  });

  it('a skin changed while hidden is the one that comes back', async () => {
    await act(async () => {
      root.render(createElement(SkinViewer3D, { skinUrl: 'skin-a.png', skinModel: 'default' }));
    });
    setVisibility('hidden');
    await act(async () => {
      root.render(createElement(SkinViewer3D, { skinUrl: 'skin-b.png', skinModel: 'default' }));
    });
    expect(host.querySelector('.bm-skin3d__figure')).toBeNull();
    setVisibility('visible');
    const back = pictures();
    expect(back).toHaveLength(42);
    expect(back.every((p) => p.includes('skin-b.png'))).toBe(true);
  });
});
