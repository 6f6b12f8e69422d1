import { Separator } from '@vkontakte/vkui';
import { Fragment } from 'react';
import { useController, useRootState } from '../../core/controller';
import { ToggleCell } from '../../shared/ToggleCell';
import { toggleRows, toggleShown, type ToggleRow } from './choices';

function SettingToggle({ row }: { row: ToggleRow }) {
  const ctl = useController();
  const on = useRootState((s) => toggleShown(s.settings, row.key));
  return (
    <ToggleCell
      title={row.title}
      subtitle={row.subtitle}
      checked={on}
      onClick={() => ctl.settings.updateSettings({ [row.key]: !on })}
    />
  );
}

export function TogglesCard() {
  return (
    <div className="bm-card bm-card--cells">
      {toggleRows.map((row, i) => (
        <Fragment key={row.key}>
          {i > 0 && <Separator />}
          <SettingToggle row={row} />
        </Fragment>
      ))}
    </div>
  );
}
