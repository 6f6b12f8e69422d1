import { Spinner } from '@vkontakte/vkui';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { disabledControls } from './busy';
import { packRowView, resourcePackOptions, shaderPackOptions, type PackRow } from './packs';

type Kind = 'resourcepack' | 'shaderpack';

function PackRowButton({ kind, row }: { kind: Kind; row: PackRow }) {
  const ctl = useController();
  const s = useRootState(
    (st) => ({
      activeId: kind === 'resourcepack' ? st.visualPacksState.activeResourcePack : st.visualPacksState.activeShaderPack,
      isMacOs: st.visualPacksState.isMacOs === true,
      applying: st.packBusyKey === `${kind}:${row.id}`,
      disabled: disabledControls(st).packs,
    }),
    shallowEqual,
  );
  const view = packRowView(row, s.activeId, s.isMacOs);
  return (
    <button
      type="button"
      className={view.active ? 'bm-pack-row bm-pack-row--active' : 'bm-pack-row'}
      disabled={s.disabled}
      onClick={() => void ctl.settings.selectVisualPack(kind, row.id, row.label)}
    >
      <div className="bm-pack-row__body">
        <div className="bm-pack-row__head">
          <span className="bm-pack-row__title">{row.label}</span>
          <span className="bm-pack-row__tags">
            {row.compat.map((tag) => (
              <span key={tag} className={view.warn ? 'bm-pack-tag bm-pack-tag--warn' : 'bm-pack-tag'}>
                {tag}
              </span>
            ))}
          </span>
        </div>
        <div className="bm-pack-row__desc">{view.desc}</div>
      </div>
      <span className="bm-pack-row__state">{s.applying ? <Spinner size="s" /> : view.active ? 'Активен' : 'Выбрать'}</span>
    </button>
  );
}

function PackGroup({ label, kind, rows }: { label: string; kind: Kind; rows: PackRow[] }) {
  return (
    <>
      <div className="bm-visual-packs__group-lbl">{label}</div>
      <div className="bm-visual-packs__list">
        {rows.map((row) => (
          <PackRowButton key={row.id} kind={kind} row={row} />
        ))}
      </div>
    </>
  );
}

export function VisualPacks() {
  return (
    <div className="bm-visual-packs">
      <PackGroup label="Ресурс-пак" kind="resourcepack" rows={resourcePackOptions} />
      <PackGroup label="Шейдеры (OptiFine 1.7.10)" kind="shaderpack" rows={shaderPackOptions} />
    </div>
  );
}
