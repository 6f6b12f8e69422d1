import { Icon20ChevronRightOutline } from '@vkontakte/icons';
import type { ReactNode } from 'react';
import { PressWrapper } from '../../shared/motion';

type NavCardProps = {
  icon: ReactNode;
  /** The icon box's variant class, if any. */
  iconClass?: string;
  title: string;
  subtitle: string;
  pill?: string | number | null;
  onClick: () => void;
};

/** A dashboard card that leads somewhere: a panel or a page in the browser. */
export function NavCard({ icon, iconClass, title, subtitle, pill, onClick }: NavCardProps) {
  return (
    <PressWrapper scale={0.98}>
      <button type="button" className="bm-card bm-nav-card" onClick={onClick}>
        <span className="bm-nav-card__left">
          <span className={iconClass ? `bm-nav-card__icon ${iconClass}` : 'bm-nav-card__icon'}>{icon}</span>
          <span className="bm-nav-card__text">
            <span className="bm-nav-card__title">{title}</span>
            <span className="bm-nav-card__sub">{subtitle}</span>
          </span>
        </span>
        <span className="bm-nav-card__right">
          {pill !== null && pill !== undefined && <span className="bm-count-pill">{pill}</span>}
          <Icon20ChevronRightOutline />
        </span>
      </button>
    </PressWrapper>
  );
}
