import type { ReactNode } from 'react';

export interface SegmentOption {
  id: string;
  label: string;
  icon?: ReactNode;
}

/** A row of exclusive choices, one marked active, read as a radio group. */
export function Segment({
  label,
  options,
  active,
  disabled = false,
  onSelect,
}: {
  label: string;
  options: SegmentOption[];
  active: string;
  disabled?: boolean;
  onSelect: (id: string) => void;
}) {
  return (
    <div className="bm-theme-segment" role="radiogroup" aria-label={label}>
      {options.map((o) => {
        const on = o.id === active;
        return (
          <button
            key={o.id}
            type="button"
            role="radio"
            aria-checked={on}
            className={on ? 'bm-theme-segment__btn bm-theme-segment__btn--active' : 'bm-theme-segment__btn'}
            disabled={disabled}
            onClick={() => onSelect(o.id)}
          >
            {o.icon}
            <span>{o.label}</span>
          </button>
        );
      })}
    </div>
  );
}
