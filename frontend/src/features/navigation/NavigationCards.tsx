import { Icon20CubeBoxOutline, Icon20GlobeOutline, Icon20PictureOutline, Icon20UserOutline } from '@vkontakte/icons';
import { useController, useRootState } from '../../core/controller';
import type { RootState } from '../../core/rootState';
import { NavCard } from './NavCard';
import { NAV_TEXT, screenshotsSubtitle } from './logic';

type ModsReading = { selectSummary: (s: RootState) => string; selectPill: (s: RootState) => string | null };

/** The mods card; what it shows is the mods feature's reading, handed in by the composition. */
export function ModsNavCard({ selectSummary, selectPill }: ModsReading) {
  const ctl = useController();
  const summary = useRootState(selectSummary);
  const pill = useRootState(selectPill);
  return (
    <NavCard
      icon={<Icon20CubeBoxOutline />}
      title="Опциональные моды"
      subtitle={summary}
      pill={pill}
      onClick={ctl.navigation.openModsPanel}
    />
  );
}

/** The screenshots card; the count is the screenshots feature's reading, handed in by the composition. */
export function ScreenshotsNavCard({ selectCount }: { selectCount: (s: RootState) => number }) {
  const { openScreenshotsPanel } = useController().navigation;
  const count = useRootState(selectCount);
  return (
    <NavCard
      icon={<Icon20PictureOutline />}
      iconClass="bm-nav-card__icon--shots"
      title="Скриншоты и галерея"
      subtitle={screenshotsSubtitle(count)}
      pill={count > 0 ? count : null}
      onClick={openScreenshotsPanel}
    />
  );
}

export function CabinetNavCard() {
  const { openPlayerCabinet } = useController().navigation;
  return (
    <NavCard
      icon={<Icon20UserOutline />}
      iconClass="bm-nav-card__icon--cabinet"
      title="Личный кабинет"
      subtitle={NAV_TEXT.cabinet}
      onClick={openPlayerCabinet}
    />
  );
}

export function MapNavCard() {
  const { openWorldMap } = useController().navigation;
  return (
    <NavCard
      icon={<Icon20GlobeOutline />}
      iconClass="bm-nav-card__icon--map"
      title="Карта мира"
      subtitle={NAV_TEXT.map}
      onClick={openWorldMap}
    />
  );
}
