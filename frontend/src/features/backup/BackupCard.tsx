import { Button } from '@vkontakte/vkui';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { PressWrapper } from '../../shared/motion';
import { BACKUP_TEXT, backupSubtitle, cloudDisabled } from './logic';

/** The cloud backup of the game options and map waypoints. */
export function BackupCard() {
  const ctl = useController();
  const meta = useRootState((s) => s.backupMeta);
  const action = useRootState((s) => s.cloudAction);
  const disabled = useRootState((s) => cloudDisabled(s), shallowEqual);
  return (
    <div className="bm-card">
      <div className="bm-section-title">{BACKUP_TEXT.title}</div>
      <div className="bm-brand__sub bm-backup__sub">{backupSubtitle(meta)}</div>
      <div className="bm-diag-actions">
        <PressWrapper>
          <Button size="m" mode="secondary" stretched loading={action === 'save'} disabled={disabled.save} onClick={() => void ctl.backup.backupToCloud()}>
            {BACKUP_TEXT.save}
          </Button>
        </PressWrapper>
        <PressWrapper>
          <Button size="m" mode="secondary" stretched loading={action === 'restore'} disabled={disabled.restore} onClick={() => void ctl.backup.restoreFromCloud()}>
            {BACKUP_TEXT.restore}
          </Button>
        </PressWrapper>
      </div>
    </div>
  );
}
