import { useController, useRootState } from '../../core/controller';
import type { OptionalModEntry } from '../../core/records';
import { ToggleCell } from '../../shared/ToggleCell';
import { enabledModIds } from './logic';

/** One mod's switch with its version, default mark, description and conflicts. */
export function ModCell({ mod, conflicts }: { mod: OptionalModEntry; conflicts: string[] }) {
  const { toggleOptionalMod } = useController().mods;
  const on = useRootState((s) => enabledModIds(s.modCatalogue, s.settings.enabledOptionalMods).includes(mod.id));
  const title = (
    <span className="bm-mod-card__head">
      <span className="bm-mod-card__name">{mod.name}</span>
      {typeof mod.version === 'string' && mod.version !== '' && <span className="bm-mod-badge">{mod.version}</span>}
      {mod.defaultEnabled === true && <span className="bm-mod-badge bm-mod-badge--default">По умолчанию</span>}
    </span>
  );
  const description = typeof mod.description === 'string' && mod.description !== '' ? mod.description : null;
  const subtitle =
    description || conflicts.length > 0 ? (
      <>
        {description && <span className="bm-mod-cell__desc">{description}</span>}
        {conflicts.length > 0 && <span className="bm-mod-card__conflict">Взаимоисключим с: {conflicts.join(', ')}</span>}
      </>
    ) : undefined;
  return (
    <ToggleCell
      title={title}
      subtitle={subtitle}
      checked={on}
      className={on ? 'bm-mod-cell bm-toggle-cell--active' : 'bm-mod-cell'}
      onClick={() => toggleOptionalMod(mod, !on)}
    />
  );
}
