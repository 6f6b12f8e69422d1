import { AdaptivityProvider, AppRoot, ConfigProvider, Panel, View } from '@vkontakte/vkui';
import { LazyMotion, domAnimation } from 'framer-motion';
import { detectPlatform, mainStage } from '../logic/stage';
import type { PanelId } from '../types';
import { EntranceWrapper } from './motion';
import { BackButton, BrandLogo, PanelFrame, SettingsButton, ThemeButton } from './PanelFrame';
import { PlayArea } from './PlayArea';
import { useRoot } from './root';
import { BootStage, DeniedStage, LoginStage, NicknameStage } from './stages';
import { ToastLayer } from './Toasts';

function modsSubtitle(catalogue: unknown[], enabled: string[] | null): string {
  if (catalogue.length === 0) return 'Опциональные моды';
  const mods = catalogue.filter((x): x is { id: string; defaultEnabled?: boolean } => typeof (x as { id?: unknown })?.id === 'string');
  const count = enabled === null ? mods.filter((x) => x.defaultEnabled === true).length : mods.filter((x) => enabled.includes(x.id)).length;
  return `Включено ${count} из ${catalogue.length}`;
}

/** The signed-in player's cards. The server, profile, navigation and commands cards plug in here. */
function Dashboard() {
  return (
    <div className="bm-dashboard">
      {/* server card: delay 0 */}
      {/* profile card: delay 0.04 */}
      <EntranceWrapper y={14} delay={0.08}>
        <PlayArea />
      </EntranceWrapper>
      {/* navigation cards: delays 0.12, 0.14, 0.15, 0.17; server commands: 0.18 */}
    </div>
  );
}

function MainContent() {
  const { state } = useRoot();
  const stage = mainStage(state.booting, state.session);
  return (
    <>
      {/* the update offer card stands here, above every stage */}
      {stage === 'boot' && <BootStage key="boot" />}
      {stage === 'login' && <LoginStage key="login" />}
      {stage === 'denied' && <DeniedStage key="denied" />}
      {stage === 'nickname' && <NicknameStage key="nickname" />}
      {stage === 'dashboard' && <Dashboard key="dashboard" />}
    </>
  );
}

export function App() {
  const { ctl, state } = useRoot();
  const applied = ctl.appliedTheme(state);
  const platform = detectPlatform(ctl.platformText, typeof navigator === 'undefined' ? '' : navigator.userAgent);
  const history: PanelId[] = state.activePanel === 'main' ? ['main'] : ['main', state.activePanel];
  return (
    <ConfigProvider colorScheme={applied} platform="ios">
      <AdaptivityProvider>
        <AppRoot>
          <LazyMotion features={domAnimation} strict>
            <div className="bm-shell" data-platform={platform}>
              <div className="bm-shell__fill" />
              {platform === 'macos' && <div className="bm-drag-strip" data-drag-region="" />}
              <View activePanel={state.activePanel} history={history} onSwipeBack={() => ctl.setActivePanel('main')}>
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
                  <PanelFrame
                    panel="mods"
                    lead={<BackButton />}
                    title="Моды клиента"
                    subtitle={modsSubtitle(state.modCatalogue, state.settings.enabledOptionalMods)}
                  >
                    {/* the optional-mods list plugs in here */}
                  </PanelFrame>
                </Panel>
                <Panel id="screenshots" disableBackground>
                  <PanelFrame panel="screenshots" lead={<BackButton />} title="Скриншоты" subtitle="Снимки F2 и Галерея баз">
                    {/* the screenshots and gallery lists plug in here */}
                  </PanelFrame>
                </Panel>
                <Panel id="settings" disableBackground>
                  <PanelFrame panel="settings" lead={<BackButton />} title="Настройки" subtitle="Clockthorne 1.7.10" actions={<ThemeButton />}>
                    {/* the settings cards plug in here */}
                  </PanelFrame>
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
