import { useMemo, useState, type MouseEvent } from 'react';
import { formatClockTime } from '../../shared/format';
import { chartGeometry, chartPoints, hoverIndex, pillTps, tpsGrade, VIEW_H, VIEW_W } from './chart';
import { printable } from './logic';

export interface OnlineChartProps {
  history24h: unknown;
  currentTps: unknown;
  currentOnline: unknown;
}

const ACCENT = 'var(--bm-accent)';

/** The online count of the last 24 hours with the server's TPS. */
export function OnlineChart({ history24h, currentTps, currentOnline }: OnlineChartProps) {
  const geometry = useMemo(
    () => chartGeometry(chartPoints(history24h, currentOnline, currentTps, Date.now())),
    [history24h, currentTps, currentOnline],
  );
  const [hovered, setHovered] = useState<number | undefined>(undefined);
  const index = hovered !== undefined && hovered < geometry.points.length ? hovered : undefined;
  const point = index !== undefined ? geometry.points[index] : undefined;
  const at = index !== undefined ? geometry.coords[index] : undefined;
  const tps = pillTps(point, currentTps);

  const onMove = (e: MouseEvent<HTMLDivElement>) => {
    const next = hoverIndex(e.clientX, e.currentTarget.getBoundingClientRect(), geometry.points.length);
    if (next !== undefined) setHovered(next);
  };

  return (
    <div className="bm-monitor">
      <div className="bm-monitor__head">
        <span className="bm-monitor__label">
          {point ? `${formatClockTime(point.ts)} · ${printable(point.players)} игр.` : `Онлайн за 24ч · пик ${geometry.peak}`}
        </span>
        {tps !== null && <span className={`bm-tps-pill bm-tps-pill--${tpsGrade(tps)}`}>{tps.toFixed(1)} TPS</span>}
      </div>
      <div className="bm-monitor__chart" onMouseMove={onMove} onMouseLeave={() => setHovered(undefined)}>
        <svg viewBox={`0 0 ${VIEW_W} ${VIEW_H}`} preserveAspectRatio="none" aria-hidden="true">
          <defs>
            <linearGradient id="bmMonitorGrad" x1="0" y1="0" x2="0" y2="1">
              <stop offset="0%" style={{ stopColor: ACCENT, stopOpacity: 0.32 }} />
              <stop offset="100%" style={{ stopColor: ACCENT, stopOpacity: 0.02 }} />
            </linearGradient>
          </defs>
          <path className="bm-monitor__area" d={geometry.area} fill="url(#bmMonitorGrad)" />
          <path
            className="bm-monitor__line"
            d={geometry.line}
            style={{ fill: 'none', stroke: ACCENT, strokeWidth: 1.8, strokeLinecap: 'round', strokeLinejoin: 'round' }}
          />
          {at && (
            <>
              <line
                className="bm-monitor__marker"
                x1={at.x}
                x2={at.x}
                y1={0}
                y2={VIEW_H}
                style={{ stroke: ACCENT, strokeOpacity: 0.35, strokeDasharray: '2 2' }}
              />
              <circle cx={at.x} cy={at.y} r={3.2} style={{ fill: ACCENT, stroke: 'var(--bm-card-bg)', strokeWidth: 1.5 }} />
            </>
          )}
        </svg>
      </div>
    </div>
  );
}
