import { Button } from '@vkontakte/vkui';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { versionSubtitle } from './logic';
import { UpdateProgress } from './UpdateCard';

/** The settings panel's card of the launcher's version with the update state of the offer card. */
export function VersionCard() {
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
