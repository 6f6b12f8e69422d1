import { AdaptivityProvider, AppRoot, ConfigProvider, Panel, View } from '@vkontakte/vkui';
import { LazyMotion, domAnimation } from 'framer-motion';
import { useController, useRootState } from '../core/controller';
import type { PanelId } from '../core/records';
import { mainStage } from '../features/session/logic';
import { BootStage, DeniedStage, LoginStage, NicknameStage } from '../features/session/Stages';
import { ThemeButton } from '../features/theme/ThemeButton';
import { EntranceWrapper } from '../shared/motion';
import { ToastLayer } from './ToastLayer';
import { BackButton, BrandLogo, PanelFrame, SettingsButton } from './PanelFrame';
import { detectPlatform } from './platform';
import { ABOVE_STAGES, DASHBOARD_CARDS, PANELS, type PanelSlot } from './slots';

/** The signed-in player's cards. */
function Dashboard() {
  return (
    <div className="bm-dashboard">
      {DASHBOARD_CARDS.map(({ key, delay, Card }) => (
        <EntranceWrapper key={key} y={14} delay={delay}>
          <Card />
        </EntranceWrapper>
      ))}
    </div>
  );
}

function MainContent() {
  const stage = useRootState((s) => mainStage(s.booting, s.session));
  return (
    <>
      {ABOVE_STAGES.map((Slot, i) => (
        <Slot key={i} />
      ))}
      {stage === 'boot' && <BootStage key="boot" />}
      {stage === 'login' && <LoginStage key="login" />}
      {stage === 'denied' && <DeniedStage key="denied" />}
      {stage === 'nickname' && <NicknameStage key="nickname" />}
      {stage === 'dashboard' && <Dashboard key="dashboard" />}
    </>
  );
}

function SecondaryPanel({ id, slot }: { id: PanelId; slot: PanelSlot }) {
  const { subtitle: Subtitle, Actions, Content } = slot;
  return (
    <PanelFrame
      panel={id}
      lead={<BackButton />}
      title={slot.title}
      subtitle={typeof Subtitle === 'string' ? Subtitle : <Subtitle />}
      actions={Actions && <Actions />}
    >
      {Content && <Content />}
    </PanelFrame>
  );
}

export function RootView() {
  const ctl = useController();
  const applied = useRootState(ctl.theme.appliedTheme);
  const activePanel = useRootState((s) => s.activePanel);
  const platform = detectPlatform(ctl.platformText, typeof navigator === 'undefined' ? '' : navigator.userAgent);
  const history: PanelId[] = activePanel === 'main' ? ['main'] : ['main', activePanel];
  return (
    <ConfigProvider colorScheme={applied} platform="ios">
      <AdaptivityProvider>
        <AppRoot>
          <LazyMotion features={domAnimation} strict>
            <div className="bm-shell" data-platform={platform}>
              <div className="bm-shell__fill" />
              {platform === 'macos' && <div className="bm-drag-strip" data-drag-region="" />}
              <View activePanel={activePanel} history={history} onSwipeBack={() => ctl.setActivePanel('main')}>
                <Panel id="main" disableBackground>
                  <PanelFrame
                    panel="main"
                    lead={<BrandLogo />}
                    title="Brindlemoor Launcher"
                    subtitle="Clockthorne 1.7.10"
                    actions={
                      <>
                        <ThemeButton />
                        <SettingsButton />
                      </>
                    }
                  >
                    <MainContent />
                  </PanelFrame>
                </Panel>
                <Panel id="mods" disableBackground>
                  <SecondaryPanel id="mods" slot={PANELS.mods} />
                </Panel>
                <Panel id="screenshots" disableBackground>
                  <SecondaryPanel id="screenshots" slot={PANELS.screenshots} />
                </Panel>
                <Panel id="settings" disableBackground>
                  <SecondaryPanel id="settings" slot={PANELS.settings} />
                </Panel>
              </View>
              <ToastLayer />
            </div>
          </LazyMotion>
        </AppRoot>
      </AdaptivityProvider>
    </ConfigProvider>
  );
}
