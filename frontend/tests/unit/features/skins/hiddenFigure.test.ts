// @vitest-environment happy-dom
// The figure while the window is hidden: its boxes leave the page and come
// back with the same pictures and angle, the textures cut only once; its
// breathing stops while hidden or out of view and starts again the same.
// Inside a card that is still fading in, it waits and then appears whole.
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BOX_NAMES, FACE_NAMES } from '../../../../src/features/skins/skinGeometry';
import { BREATH_PERIOD_MS, breathOffset, nextBreathChange } from '../../../../src/features/skins/breathing';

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

describe('the breathing figure', () => {
  let observed: { callback: IntersectionObserverCallback; target: Element | null }[] = [];
  class FakeObserver {
    entry: { callback: IntersectionObserverCallback; target: Element | null };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, target: null };
      observed.push(this.entry);
    }
    observe(target: Element) {
      this.entry.target = target;
    }
    disconnect() {
      observed = observed.filter((o) => o !== this.entry);
    }
  }
  const scrolled = (inView: boolean) =>
    act(() => {
      for (const o of observed)
        o.callback([{ isIntersecting: inView } as IntersectionObserverEntry], {} as IntersectionObserver);
    });
  const place = () => host.querySelector<HTMLElement>('.bm-skin3d__figure')?.style.transform;
  const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  beforeEach(() => {
    observed = [];
    vi.stubGlobal('IntersectionObserver', FakeObserver);
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('moves in whole pixels only when its place changes, and rests while hidden or out of view', async () => {
    await act(async () => {
      root.render(createElement(SkinViewer3D, { skinUrl: 'skin-a.png', skinModel: 'default' }));
    });
    expect(place()).toBe('translateY(-6px)');
    expect(observed.map((o) => o.target)).toEqual([host.querySelector('.bm-skin3d')]);
    const seen = [place()];
    let writes = 0;
    const changes = new MutationObserver((records) => void (writes += records.length));
    changes.observe(host.querySelector('.bm-skin3d__figure')!, { attributes: true, attributeFilter: ['style'] });
    for (let t = 0; t < BREATH_PERIOD_MS; t += 50) {
      advance(50);
      if (seen[seen.length - 1] !== place()) seen.push(place()!);
    }
    await Promise.resolve();
    writes += changes.takeRecords().length;
    changes.disconnect();
    // One cycle: up to 9 px and back, each pixel once, no write that changes nothing.
    expect(seen).toEqual(['-6', '-7', '-8', '-9', '-8', '-7', '-6'].map((y) => `translateY(${y}px)`));
    expect(writes).toBe(6);

    advance(1900);
    expect(place()).toBe('translateY(-9px)');
    setVisibility('hidden');
    expect(place()).toBeUndefined();
    expect(vi.getTimerCount()).toBe(0); // nothing runs while hidden
    advance(700);
    setVisibility('visible');
    expect(place()).toBe('translateY(-6px)'); // a new cycle, as a newly drawn figure starts
    advance(1900);
    expect(place()).toBe('translateY(-9px)');

    scrolled(false);
    expect(vi.getTimerCount()).toBe(0);
    advance(1900); // out of view, the cycle's clock runs on
    expect(place()).toBe('translateY(-9px)');
    scrolled(true);
    expect(place()).toBe('translateY(-6px)');
    expect(vi.getTimerCount()).toBe(1);
  });

  it.each([
    [0, 1, 6],
    [BREATH_PERIOD_MS / 2, 1, 9],
    [BREATH_PERIOD_MS, 1, 6],
    [BREATH_PERIOD_MS / 8, 1, 6], // eased: slow near the ends
    [BREATH_PERIOD_MS / 4, 2, 7.5],
    [-BREATH_PERIOD_MS / 2, 1, 9],
  ])('%d ms into the cycle at %d device pixels per px it is %d px up', (ms, ratio, up) => {
    expect(breathOffset(ms, ratio)).toBe(up);
  });

  it.each([1, 2, 3])('changes place 6 × %d times a cycle, each time by one device pixel', (ratio) => {
    const places: number[] = [];
    for (let t = 0; t < BREATH_PERIOD_MS; t = nextBreathChange(t, ratio)) places.push(breathOffset(t, ratio));
    expect(places.length).toBe(6 * ratio + 1);
    for (let i = 1; i < places.length; ++i) expect(Math.abs(places[i] - places[i - 1]) * ratio).toBeCloseTo(1);
  });
});

describe('the figure inside a block that fades in', () => {
  const faces = () => host.querySelectorAll('.bm-skin3d__figure .bm-mc-face').length;
  const frames = (n: number) =>
    act(async () => {
      for (let i = 0; i < n; ++i) await new Promise((r) => requestAnimationFrame(r));
    });
  afterEach(() => void (document.body.style.opacity = ''));

  it('waits until everything around it is opaque and then shows every box at once', async () => {
    document.body.style.opacity = '0.001';
    await act(async () => {
      root.render(createElement(SkinViewer3D, { skinUrl: 'skin-a.png', capeUrl: 'cape-a.png', skinModel: 'default' }));
    });
    await frames(3);
    expect(host.querySelector('.bm-skin3d__figure')).toBeNull();
    document.body.style.opacity = '0.993'; // as good as opaque to the eye, not to the engine
    await frames(3);
    expect(host.querySelector('.bm-skin3d__figure')).toBeNull();
    expect(host.querySelector('.bm-skin3d__hint')).not.toBeNull(); // the viewer's frame is there all along

    document.body.style.opacity = '';
    await frames(2);
    expect(faces()).toBe(48); // seven boxes and the cape
    expect(host.querySelector<HTMLElement>('.bm-skin3d__figure')!.style.transform).toBe('translateY(-6px)'); // breathing

    document.body.style.opacity = '0.5'; // once shown it stays, whatever fades later
    await frames(2);
    expect(faces()).toBe(48);
  });
});
