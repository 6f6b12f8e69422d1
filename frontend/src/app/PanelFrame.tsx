import { Icon20GearOutline, Icon24ChevronLeft } from '@vkontakte/icons';
import { IconButton } from '@vkontakte/vkui';
import type { ReactNode, UIEvent } from 'react';
import logoUrl from '../assets/logo.png';
import { useController, useRootState } from '../core/controller';
import type { PanelId } from '../core/records';
import { EventBarrier, PressWrapper } from '../shared/motion';

export function SettingsButton() {
  const { setActivePanel } = useController();
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label="Настройки" title="Настройки" onClick={() => setActivePanel('settings')}>
        <Icon20GearOutline />
      </IconButton>
    </PressWrapper>
  );
}

export function BackButton() {
  const { setActivePanel } = useController();
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label="Назад" title="Назад" onClick={() => setActivePanel('main')}>
        <Icon24ChevronLeft width={20} height={20} />
      </IconButton>
    </PressWrapper>
  );
}

export function BrandLogo() {
  return <img className="bm-brand__logo" src={logoUrl} alt="Brindlemoor" width={34} height={34} draggable={false} />;
}

type FrameProps = {
  panel: PanelId;
  lead: ReactNode;
  title: string;
  subtitle: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
};

/** A panel's layout: the header with brand block and actions over the scroll block with the column. */
export function PanelFrame({ panel, lead, title, subtitle, actions, children }: FrameProps) {
  const { setHeaderScrolled } = useController();
  const scrolled = useRootState((s) => s.headerScrolled[panel]);
  const onScroll = (e: UIEvent<HTMLDivElement>) => setHeaderScrolled(panel, e.currentTarget.scrollTop > 4);
  return (
    <EventBarrier>
      <div className="bm-panel-layout">
        <header className={scrolled ? 'bm-panel-header bm-panel-header--scrolled' : 'bm-panel-header'}>
          <div className="bm-header-inner">
            <div className="bm-topbar">
              <div className="bm-brand">
                {lead}
                <div className="bm-brand__text">
                  <div className="bm-brand__title">{title}</div>
                  <div className="bm-brand__sub">{subtitle}</div>
                </div>
              </div>
              <div className="bm-topbar__actions">{actions}</div>
            </div>
          </div>
        </header>
        <div className="bm-panel-scroll" onScroll={onScroll}>
          <div className="bm-column">{children}</div>
        </div>
      </div>
    </EventBarrier>
  );
}
