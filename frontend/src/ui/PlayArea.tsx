import { Icon20CopyOutline, Icon20ErrorCircleOutline, Icon20FolderOutline, Icon20Play } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import { AnimatePresence, m } from 'framer-motion';
import { remedyLabel } from '../logic/crash';
import { Collapse, PressWrapper } from './motion';
import { useRoot } from './root';

const EASE = [0.22, 1, 0.36, 1] as const;

export function PlayArea() {
  const { ctl, state } = useRoot();
  const { gameRunning, launchStarting, launchProgress, crashReport, stoppingGame } = state;
  const label = gameRunning ? 'Игра запущена' : launchStarting ? 'Подготовка...' : 'Играть';
  return (
    <div className="bm-play-area">
      <div className="bm-play-area__row">
        <PressWrapper className="bm-play-area__play">
          <Button
            size="l"
            stretched
            className="bm-primary-btn bm-play-btn"
            before={<Icon20Play />}
            loading={launchStarting}
            disabled={gameRunning}
            onClick={ctl.playGame}
          >
            {label}
          </Button>
        </PressWrapper>
        <AnimatePresence initial={false}>
          {gameRunning && (
            <m.div
              key="close"
              className="bm-play-area__close"
              initial={{ width: 0, opacity: 0, marginLeft: 0 }}
              animate={{ width: 'auto', opacity: 1, marginLeft: 8 }}
              exit={{ width: 0, opacity: 0, marginLeft: 0 }}
              transition={{ duration: 0.28, ease: EASE }}
            >
              <PressWrapper>
                <Button size="l" mode="secondary" appearance="negative" loading={stoppingGame} onClick={ctl.closeGame}>
                  Закрыть
                </Button>
              </PressWrapper>
            </m.div>
          )}
        </AnimatePresence>
      </div>
      <AnimatePresence initial={false}>
        {launchProgress && (
          <Collapse key="progress" duration={0.28}>
            <div className="bm-progress-wrap">
              <div className="bm-progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={launchProgress.percent}>
                {/* The style sheet eases the width; a second animation here would make it lag. */}
                <div className="bm-progress-bar__fill" style={{ width: `${launchProgress.percent}%` }} />
              </div>
              <div className="bm-progress-label">
                <span className="bm-progress-label__phase">{launchProgress.phase}</span>
                <span className="bm-progress-label__percent">{launchProgress.percent}%</span>
              </div>
            </div>
          </Collapse>
        )}
        {crashReport && !gameRunning && (
          <Collapse key={`crash-${crashReport.code}`} duration={0.24}>
            <CrashCard />
          </Collapse>
        )}
      </AnimatePresence>
    </div>
  );
}

function CrashCard() {
  const { ctl, state } = useRoot();
  const report = state.crashReport;
  if (!report) return null;
  const remedy = remedyLabel(report, state.settings.ramMb, state.systemRamMb);
  const title = report.title || `Игра завершилась с ошибкой (код ${report.code})`;
  return (
    <div className="bm-card bm-crash-card" role="alert">
      <div className="bm-crash-card__head">
        <div className="bm-crash-card__title">
          <Icon20ErrorCircleOutline className="bm-crash-card__icon" />
          <span>{title}</span>
        </div>
        <button type="button" className="bm-crash-card__close" aria-label="Скрыть отчёт" title="Скрыть отчёт" onClick={ctl.dismissCrashReport}>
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
        <Button size="m" mode="primary" stretched className="bm-primary-btn bm-crash-card__remedy" onClick={ctl.runCrashAction}>
          {remedy}
        </Button>
      )}
      {report.tail !== '' && <pre className="bm-crash-card__log">{report.tail}</pre>}
      <div className="bm-crash-card__actions">
        <Button size="m" mode="secondary" stretched before={<Icon20CopyOutline />} onClick={ctl.copyCrashReport}>
          Скопировать лог для поддержки
        </Button>
        <Button size="m" mode="secondary" stretched before={<Icon20FolderOutline />} onClick={ctl.openCrashFolder}>
          Открыть папку крашей
        </Button>
      </div>
    </div>
  );
}
