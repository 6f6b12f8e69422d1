import { Icon20CheckCircleFillGreen, Icon20ErrorCircleOutline, Icon20InfoCircleOutline } from '@vkontakte/icons';
import { AnimatePresence } from 'framer-motion';
import { useController, useRootState } from '../core/controller';
import { EntranceWrapper } from '../shared/motion';

export function ToastLayer() {
  const { hideToast } = useController();
  const toast = useRootState((s) => s.toast);
  return (
    <div className="bm-toast-layer">
      <AnimatePresence initial={false}>
        {toast && (
          // Keyed by variant and text-independent id: a replacing toast swaps in place.
          <EntranceWrapper key="toast" y={14} className="bm-toast-motion" exit={{ opacity: 0, y: 10, transition: { duration: 0.18 } }}>
            <button
              type="button"
              key={toast.id}
              className={`bm-toast bm-toast--${toast.variant}`}
              onClick={hideToast}
              role="status"
              aria-live="polite"
            >
              <span className="bm-toast__icon">
                {toast.variant === 'success' ? (
                  <Icon20CheckCircleFillGreen />
                ) : toast.variant === 'error' ? (
                  <Icon20ErrorCircleOutline />
                ) : (
                  <Icon20InfoCircleOutline />
                )}
              </span>
              <span className="bm-toast__text">{toast.message}</span>
            </button>
          </EntranceWrapper>
        )}
      </AnimatePresence>
    </div>
  );
}
