import { Icon20CopyOutline, Icon20ErrorCircleOutline, Icon20FolderOutline } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import { useController, useRootState } from '../../core/controller';
import { remedyLabel } from './logic';

export function CrashCard() {
  const ctl = useController();
  const report = useRootState((s) => s.crashReport);
  const remedy = useRootState((s) => (s.crashReport ? remedyLabel(s.crashReport, s.settings.ramMb, s.systemRamMb) : null));
  if (!report) return null;
  const title = report.title || `Игра завершилась с ошибкой (код ${report.code})`;
  return (
    <div className="bm-card bm-crash-card" role="alert">
      <div className="bm-crash-card__head">
        <div className="bm-crash-card__title">
          <Icon20ErrorCircleOutline className="bm-crash-card__icon" />
          <span>{title}</span>
        </div>
        <button type="button" className="bm-crash-card__close" aria-label="Скрыть отчёт" title="Скрыть отчёт" onClick={ctl.crash.dismissCrashReport}>
          ×
        </button>
      </div>
      <div className="bm-crash-card__meta">
        <span className="bm-crash-card__badge">Код {report.code}</span>
        {report.culprit && <span className="bm-crash-card__badge bm-crash-card__badge--culprit">{report.culprit}</span>}
        <span className="bm-crash-card__source" title={report.source}>
          {report.source}
        </span>
      </div>
      {report.hint && <div className="bm-crash-card__hint">{report.hint}</div>}
      {remedy && (
        <Button size="m" mode="primary" stretched className="bm-primary-btn bm-crash-card__remedy" onClick={ctl.crash.runCrashAction}>
          {remedy}
        </Button>
      )}
      {report.tail !== '' && <pre className="bm-crash-card__log">{report.tail}</pre>}
      <div className="bm-crash-card__actions">
        <Button size="m" mode="secondary" stretched before={<Icon20CopyOutline />} onClick={ctl.crash.copyCrashReport}>
          Скопировать лог для поддержки
        </Button>
        <Button size="m" mode="secondary" stretched before={<Icon20FolderOutline />} onClick={ctl.crash.openCrashFolder}>
          Открыть папку крашей
        </Button>
      </div>
    </div>
  );
}
