import { Icon20RefreshOutline } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import { useController, useRootState } from '../../core/controller';
import { PressWrapper } from '../../shared/motion';
import { disabledControls } from './busy';

export function DiagnosticsCard() {
  const ctl = useController();
  const busy = useRootState((s) => s.repairBusy);
  const disabled = useRootState((s) => disabledControls(s).repair);
  return (
    <div className="bm-card">
      <div className="bm-section-title">Диагностика и восстановление</div>
      <div className="bm-brand__sub bm-diag-note">
        Проверяет SHA-256 всех модов, перекачивает повреждённые файлы и очищает устаревшие кэши.
      </div>
      <div className="bm-diag-actions bm-diag-actions--wide">
        <PressWrapper>
          <Button size="m" mode="secondary" stretched before={<Icon20RefreshOutline />} loading={busy} disabled={disabled} onClick={() => void ctl.settings.runRepair()}>
            Починить клиент
          </Button>
        </PressWrapper>
        <PressWrapper>
          <Button size="m" mode="secondary" onClick={ctl.settings.openLatestLog}>
            Открыть лог
          </Button>
        </PressWrapper>
      </div>
    </div>
  );
}
