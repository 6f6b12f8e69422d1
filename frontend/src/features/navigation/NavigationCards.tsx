import { Icon20CubeBoxOutline, Icon20GlobeOutline, Icon20PictureOutline, Icon20UserOutline } from '@vkontakte/icons';
import { useController, useRootState } from '../../core/controller';
import { NavCard } from './NavCard';
import { NAV_TEXT, screenshotsSubtitle } from './logic';

export function ModsNavCard() {
  const ctl = useController();
  const summary = useRootState(ctl.mods.selectModsSummary);
  const pill = useRootState(ctl.mods.selectModsPill);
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

export function ScreenshotsNavCard() {
  const { openScreenshotsPanel } = useController().navigation;
  const count = useRootState((s) => s.localScreenshots.length);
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
