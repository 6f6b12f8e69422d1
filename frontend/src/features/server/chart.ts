// The 24-hour online chart: its points, scale, coordinates and paths, and the
// TPS grade.
import type { Entry } from './logic';

export const VIEW_W = 280;
export const VIEW_H = 40;
const INSET_X = 2;
const INSET_Y = 5;
const SINGLE_POINT_GAP_MS = 300_000;
const MADE_UP_SPAN_MS = 1_800_000;

export interface ChartPoint {
  ts: unknown;
  players: unknown;
  tps: unknown;
}

export interface ChartGeometry {
  points: ChartPoint[];
  peak: number;
  coords: { x: number; y: number }[];
  line: string;
  area: string;
}

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function asNumber(v: unknown): number {
  return isNumber(v) ? v : 0;
}

function point(e: unknown): ChartPoint {
  const o = (e && typeof e === 'object' ? e : {}) as Entry;
  return { ts: o.ts, players: o.players, tps: o.tps };
}

export function chartPoints(history: unknown, currentOnline: unknown, currentTps: unknown, now: number): ChartPoint[] {
  if (Array.isArray(history) && history.length >= 2) return history.map(point);
  if (Array.isArray(history) && history.length === 1) {
    const p = point(history[0]);
    return [{ ...p, ts: asNumber(p.ts) - SINGLE_POINT_GAP_MS }, p];
  }
  const players = isNumber(currentOnline) ? currentOnline : 0;
  const tps = isNumber(currentTps) ? currentTps : 20;
  return [
    { ts: now - MADE_UP_SPAN_MS, players, tps },
    { ts: now, players, tps },
  ];
}

export function chartGeometry(points: ChartPoint[]): ChartGeometry {
  const peak = Math.max(0, ...points.map((p) => asNumber(p.players)));
  const top = Math.max(4, peak + 1);
  const n = points.length;
  const coords = points.map((p, i) => {
    const f = Math.min(1, Math.max(0, asNumber(p.players) / top));
    return { x: INSET_X + (n > 1 ? i / (n - 1) : 0) * (VIEW_W - 2 * INSET_X), y: VIEW_H - INSET_Y - f * (VIEW_H - 2 * INSET_Y) };
  });
  const at = (c: { x: number; y: number }) => `${c.x.toFixed(1)},${c.y.toFixed(1)}`;
  const line = coords.map((c, i) => `${i === 0 ? 'M' : 'L'}${at(c)}`).join(' ');
  const first = coords[0];
  const last = coords[coords.length - 1];
  const area = `${line} L${last.x.toFixed(1)},${VIEW_H.toFixed(1)} L${first.x.toFixed(1)},${VIEW_H.toFixed(1)} Z`;
  return { points, peak, coords, line, area };
}

/** The point under the pointer, or undefined when the box has no width. */
export function hoverIndex(clientX: number, box: { left: number; width: number }, count: number): number | undefined {
  if (box.width <= 0) return undefined;
  const c = Math.min(1, Math.max(0, (clientX - box.left) / box.width));
  return Math.round(c * (count - 1));
}

export type TpsGrade = 'good' | 'warn' | 'bad';

export function tpsGrade(tps: number): TpsGrade {
  if (tps >= 18.5) return 'good';
  if (tps >= 15) return 'warn';
  return 'bad';
}

/** The pill's TPS: the hovered point's, else the current one; null for no pill. */
export function pillTps(hovered: ChartPoint | undefined, currentTps: unknown): number | null {
  if (hovered && isNumber(hovered.tps)) return hovered.tps;
  return isNumber(currentTps) ? currentTps : null;
}
