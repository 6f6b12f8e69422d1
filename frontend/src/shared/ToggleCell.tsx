import { SimpleCell, Switch } from '@vkontakte/vkui';
import type { ReactNode } from 'react';
import { PressWrapper } from './motion';

type ToggleCellProps = {
  title: ReactNode;
  subtitle?: ReactNode;
  checked: boolean;
  onClick: () => void;
  className?: string;
};

/** A cell that toggles on a click anywhere; its switch only shows the value. */
export function ToggleCell({ title, subtitle, checked, onClick, className }: ToggleCellProps) {
  return (
    <PressWrapper className="bm-toggle-cell-wrap" scale={0.985}>
      <SimpleCell
        className={className ? `bm-toggle-cell ${className}` : 'bm-toggle-cell'}
        multiline
        subtitle={subtitle}
        onClick={onClick}
        after={
          <Switch
            checked={checked}
            readOnly
            style={{ pointerEvents: 'none' }}
            slotProps={{ input: { tabIndex: -1, 'aria-label': typeof title === 'string' ? title : undefined } }}
          />
        }
      >
        {title}
      </SimpleCell>
    </PressWrapper>
  );
}
