// The figure's idle rise and fall, moved by the page in whole device pixels:
// a running style animation would have the compositor draw the window every
// frame for a movement of three pixels. The figure is moved only when its
// rounded place changes, and not at all while it is out of view.
import { useEffect, type RefObject } from 'react';

export const BREATH_PERIOD_MS = 3800;
const LOW_PX = 6; // up at the start and end of each cycle
const HIGH_PX = 9; // up at its middle

/** The ease-in-out curve (cubic-bezier(0.42, 0, 0.58, 1)) at progress `x` (0..1). */
export function easeInOut(x: number): number {
  const bezier = (t: number, p1: number, p2: number) => 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 32; ++i) {
    const mid = (lo + hi) / 2;
    if (bezier(mid, 0.42, 0.58) < x) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

/** How far up the figure is (CSS px) `ms` after its cycle began, rounded to whole device pixels. */
export function breathOffset(ms: number, pixelRatio: number): number {
  const phase = (((ms % BREATH_PERIOD_MS) + BREATH_PERIOD_MS) % BREATH_PERIOD_MS) / BREATH_PERIOD_MS;
  const rising = phase < 0.5;
  const eased = easeInOut(rising ? phase * 2 : phase * 2 - 1);
  const up = rising ? LOW_PX + (HIGH_PX - LOW_PX) * eased : HIGH_PX - (HIGH_PX - LOW_PX) * eased;
  return Math.round(up * pixelRatio) / pixelRatio;
}

/** The first time after `ms` at which the rounded place differs from the one at `ms` (within 1 ms). */
export function nextBreathChange(ms: number, pixelRatio: number): number {
  const now = breathOffset(ms, pixelRatio);
  const frame = 1000 / 60;
  let before = ms;
  let after = ms + frame;
  while (breathOffset(after, pixelRatio) === now) {
    before = after;
    after += frame;
  }
  while (after - before > 1) {
    const mid = (before + after) / 2;
    if (breathOffset(mid, pixelRatio) === now) before = mid;
    else after = mid;
  }
  return Math.ceil(after);
}

const place = (up: number) => `translateY(${-up}px)`;

/**
 * Moves the element at `ref` (while `active`) by the breathing cycle that
 * starts when it appears; the cycle's clock runs on while `frame` is out of
 * view or the page hidden, and nothing is moved meanwhile.
 */
export function useBreathing(ref: RefObject<HTMLElement | null>, frame: RefObject<HTMLElement | null>, active: boolean) {
  useEffect(() => {
    const el = ref.current;
    if (!el || !active) return;
    const start = performance.now();
    let timer: ReturnType<typeof setTimeout> | null = null;
    let inView = true;
    const stop = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    const step = () => {
      const now = performance.now() - start;
      const ratio = window.devicePixelRatio || 1;
      const up = place(breathOffset(now, ratio));
      if (el.style.transform !== up) el.style.transform = up;
      timer = setTimeout(step, Math.max(1, nextBreathChange(now, ratio) - now));
    };
    const follow = () => {
      stop();
      if (inView && document.visibilityState !== 'hidden') step();
    };
    const watcher =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver((entries) => {
            inView = entries[entries.length - 1].isIntersecting;
            follow();
          })
        : null;
    watcher?.observe(frame.current ?? el);
    document.addEventListener('visibilitychange', follow);
    follow();
    return () => {
      stop();
      watcher?.disconnect();
      document.removeEventListener('visibilitychange', follow);
    };
  }, [ref, frame, active]);
}
