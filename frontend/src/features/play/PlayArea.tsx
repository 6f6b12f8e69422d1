import { Icon20Play } from '@vkontakte/icons';
import { Button } from '@vkontakte/vkui';
import { AnimatePresence, m } from 'framer-motion';
import type { ComponentType } from 'react';
import { useController, useRootState } from '../../core/controller';
import type { RootState } from '../../core/rootState';
import { Collapse, EASE, PressWrapper } from '../../shared/motion';

type Props = { CrashCard: ComponentType; selectCrashCode: (s: RootState) => number | null };

/** The play button, the launch progress and, after a crash, the card the composition hands in with its reading. */
export function PlayArea({ CrashCard, selectCrashCode }: Props) {
  const ctl = useController();
  const gameRunning = useRootState((s) => s.gameRunning);
  const launchStarting = useRootState((s) => s.launchStarting);
  const launchProgress = useRootState((s) => s.launchProgress);
  const stoppingGame = useRootState((s) => s.stoppingGame);
  const crashCode = useRootState(selectCrashCode);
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
            onClick={ctl.play.playGame}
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
                <Button size="l" mode="secondary" appearance="negative" loading={stoppingGame} onClick={ctl.play.closeGame}>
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
        {crashCode !== null && !gameRunning && (
          <Collapse key={`crash-${crashCode}`} duration={0.24}>
            <CrashCard />
          </Collapse>
        )}
      </AnimatePresence>
    </div>
  );
}
