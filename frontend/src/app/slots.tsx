// Where each feature's cards and panels go. A feature fills its place by one
// line here; the root view and the dashboard draw what is listed.

import type { ComponentType } from 'react';
import { BackupCard } from '../features/backup/BackupCard';
import { CrashCard } from '../features/crash/CrashCard';
import { selectCrashCode } from '../features/crash/selectors';
import { ModsPanel } from '../features/mods/ModsPanel';
import { ModsResetButton } from '../features/mods/ModsResetButton';
import { ModsSubtitle } from '../features/mods/ModsSubtitle';
import { selectModsPill, selectModsSummary } from '../features/mods/selectors';
import { CabinetNavCard, MapNavCard, ModsNavCard, ScreenshotsNavCard } from '../features/navigation/NavigationCards';
import { ServerCommandsCard } from '../features/navigation/ServerCommandsCard';
import { PlayArea } from '../features/play/PlayArea';
import { ScreenshotsFolderButton, ScreenshotsView } from '../features/screenshots/ScreenshotsView';
import { selectLocalScreenshotCount } from '../features/screenshots/selectors';
import { SettingsPanel } from '../features/settings/SettingsPanel';
import { ProfileCard } from '../features/skins/ProfileCard';
import { ServerCard } from '../features/server/ServerCard';
import { ThemeButton } from '../features/theme/ThemeButton';
import { UpdateCard } from '../features/update/UpdateCard';
import { VersionCard } from '../features/update/VersionCard';

type Slot = ComponentType;

/** Above every stage of the main panel: the update offer card. */
export const ABOVE_STAGES: Slot[] = [UpdateCard];

/**
 * The dashboard's cards from the top, each rising in after its delay (s):
 * server card 0, profile card 0.04, play area 0.08, the four navigation
 * cards 0.12, 0.14, 0.15 and 0.17, server commands 0.18.
 */
export const DASHBOARD_CARDS: { key: string; delay: number; Card: Slot }[] = [
  { key: 'server', delay: 0, Card: ServerCard },
  { key: 'profile', delay: 0.04, Card: ProfileCard },
  { key: 'play', delay: 0.08, Card: PlayWithCrashCard },
  { key: 'nav-mods', delay: 0.12, Card: ModsNav },
  { key: 'nav-shots', delay: 0.14, Card: ScreenshotsNav },
  { key: 'nav-cabinet', delay: 0.15, Card: CabinetNavCard },
  { key: 'nav-map', delay: 0.17, Card: MapNavCard },
  { key: 'server-commands', delay: 0.18, Card: ServerCommandsCard },
];

// A feature reads another's fields only through that feature's selectors, handed in here.
function PlayWithCrashCard() {
  return <PlayArea CrashCard={CrashCard} selectCrashCode={selectCrashCode} />;
}

function ModsNav() {
  return <ModsNavCard selectSummary={selectModsSummary} selectPill={selectModsPill} />;
}

function ScreenshotsNav() {
  return <ScreenshotsNavCard selectCount={selectLocalScreenshotCount} />;
}

function SettingsWithCards() {
  return <SettingsPanel BackupCard={BackupCard} VersionCard={VersionCard} />;
}

export interface PanelSlot {
  title: string;
  /** A fixed text or a component that reads its own state. */
  subtitle: string | Slot;
  /** Header actions beside the title. */
  Actions?: Slot;
  Content?: Slot;
}

/** The secondary panels: the optional mods, the screenshots, the settings. */
export const PANELS: { mods: PanelSlot; screenshots: PanelSlot; settings: PanelSlot } = {
  mods: { title: 'Моды клиента', subtitle: ModsSubtitle, Actions: ModsResetButton, Content: ModsPanel },
  screenshots: { title: 'Скриншоты', subtitle: 'Снимки F2 и Галерея баз', Actions: ScreenshotsFolderButton, Content: ScreenshotsView },
  settings: { title: 'Настройки', subtitle: 'Clockthorne 1.7.10', Actions: ThemeButton, Content: SettingsWithCards },
};
