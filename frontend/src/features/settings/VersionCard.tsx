import { Button } from '@vkontakte/vkui';
import type { ComponentType } from 'react';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { versionSubtitle } from './logic';

/** The launcher's version with the update state of the offer card; the progress block is handed in. */
export function VersionCard({ UpdateProgress }: { UpdateProgress: ComponentType }) {
  const ctl = useController();
  const s = useRootState(
    (st) => ({
      appVersion: st.appVersion,
      subtitle: versionSubtitle(st),
      offered: st.availableUpdate !== null,
      installing: st.updateInstalling,
      checking: st.manualCheckBusy,
      progress: st.updateProgress !== null,
    }),
    shallowEqual,
  );
  return (
    <div className="bm-card bm-version-card">
      <div className="bm-version-row">
        <div>
          <div className="bm-section-title">Brindlemoor Launcher v{s.appVersion}</div>
          <div className="bm-brand__sub">{s.subtitle}</div>
        </div>
        {s.offered ? (
          <Button size="m" className="bm-primary-btn" loading={s.installing} onClick={ctl.update.installUpdate}>
            Обновить
          </Button>
        ) : (
          <Button size="m" mode="secondary" loading={s.checking} onClick={() => void ctl.update.checkForUpdates(false)}>
            Проверить
          </Button>
        )}
      </div>
      {s.progress && <UpdateProgress />}
    </div>
  );
}
