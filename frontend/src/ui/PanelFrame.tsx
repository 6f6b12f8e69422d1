import { Icon20ComputerOutline, Icon20GearOutline, Icon20MoonOutline, Icon20SunOutline, Icon24ChevronLeft } from '@vkontakte/icons';
import { IconButton } from '@vkontakte/vkui';
import type { ReactNode, UIEvent } from 'react';
import logoUrl from '../assets/logo.png';
import { normalizeTheme, themeButtonLabel } from '../logic/theme';
import type { PanelId } from '../types';
import { EventBarrier, PressWrapper } from './motion';
import { useRoot } from './root';

export function ThemeButton() {
  const { ctl, state } = useRoot();
  const choice = normalizeTheme(state.settings.theme);
  const label = themeButtonLabel(choice);
  const icon =
    choice === 'light' ? <Icon20SunOutline /> : choice === 'dark' ? <Icon20MoonOutline /> : <Icon20ComputerOutline />;
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label={label} title={label} onClick={ctl.cycleTheme}>
        {icon}
      </IconButton>
    </PressWrapper>
  );
}

export function SettingsButton() {
  const { ctl } = useRoot();
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label="Настройки" title="Настройки" onClick={() => ctl.setActivePanel('settings')}>
        <Icon20GearOutline />
      </IconButton>
    </PressWrapper>
  );
}

export function BackButton() {
  const { ctl } = useRoot();
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label="Назад" title="Назад" onClick={() => ctl.setActivePanel('main')}>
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
  subtitle: string;
  actions?: ReactNode;
  children?: ReactNode;
};

/** A panel's layout: the header with brand block and actions over the scroll block with the column. */
export function PanelFrame({ panel, lead, title, subtitle, actions, children }: FrameProps) {
  const { ctl, state } = useRoot();
  const onScroll = (e: UIEvent<HTMLDivElement>) => ctl.setHeaderScrolled(panel, e.currentTarget.scrollTop > 4);
  const scrolled = state.headerScrolled[panel];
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
