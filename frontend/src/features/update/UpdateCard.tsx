import { Button } from '@vkontakte/vkui';
import { AnimatePresence, m } from 'framer-motion';
import { useController, useRootState } from '../../core/controller';
import { Collapse, EASE } from '../../shared/motion';
import { progressPercent, UPDATE_TEXT } from './logic';

const HIDDEN = { height: 0, opacity: 0, marginBottom: -12, scale: 0.975 };

/** The install's bar and percent, also drawn by the settings panel's version card. */
export function UpdateProgress() {
  const percent = useRootState((s) => progressPercent(s.updateProgress));
  return (
    <div className="bm-update-card__progress">
      <div className="bm-progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
        <div className="bm-progress-bar__fill" style={{ width: `${percent}%` }} />
      </div>
      <div className="bm-progress-label">
        <span className="bm-progress-label__phase">{UPDATE_TEXT.downloading}</span>
        <span className="bm-progress-label__percent">{percent}%</span>
      </div>
    </div>
  );
}

/** The offer at the top of the main panel, above every stage, while an update is available. */
export function UpdateCard() {
  const ctl = useController();
  const offer = useRootState((s) => s.availableUpdate);
  const installing = useRootState((s) => s.updateInstalling);
  const showProgress = useRootState((s) => s.updateProgress !== null);
  return (
    <AnimatePresence initial={false} mode="wait">
      {offer && (
        <m.div
          key={offer.version ?? ''}
          className="bm-update-motion"
          initial={HIDDEN}
          animate={{ height: 'auto', opacity: 1, marginBottom: 0, scale: 1 }}
          exit={HIDDEN}
          transition={{ duration: 0.36, ease: EASE }}
        >
          <div className="bm-card bm-update-card">
            <div className="bm-version-row">
              <div className="bm-update-card__body">
                <div className="bm-section-title">
                  {UPDATE_TEXT.cardTitle} {offer.version}
                </div>
                {offer.notes ? <div className="bm-update-notes">{offer.notes}</div> : null}
              </div>
              <Button size="m" className="bm-primary-btn bm-update-card__btn" loading={installing} onClick={ctl.update.installUpdate}>
                {UPDATE_TEXT.install}
              </Button>
            </div>
            <AnimatePresence initial={false}>
              {showProgress && (
                <Collapse key="progress" duration={0.24}>
                  <UpdateProgress />
                </Collapse>
              )}
            </AnimatePresence>
          </div>
        </m.div>
      )}
    </AnimatePresence>
  );
}
