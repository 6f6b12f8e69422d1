import { Icon20ComputerOutline, Icon20FolderOutline, Icon20MoonOutline, Icon20SunOutline } from '@vkontakte/icons';
import { Button, FormItem, Input } from '@vkontakte/vkui';
import { useId, type ReactNode } from 'react';
import { useController, useRootState } from '../../core/controller';
import { themeChoice, themeOptions } from './choices';
import { apiBaseWarning, gameDirWarning } from './folders';
import { graphicsPresets, normalizePresetId } from './presets';
import { RamItem } from './RamItem';
import { Segment } from './Segment';
import { VisualPacks } from './VisualPacks';

/** A note under an input: the warning when there is one. */
function Warning({ text }: { text: string | null }) {
  return text ? <span className="bm-field-warn">{text}</span> : null;
}

function PresetItem() {
  const ctl = useController();
  const preset = useRootState((s) => normalizePresetId(s.settings.graphicsPreset));
  const busy = useRootState((s) => s.presetBusy);
  const desc = graphicsPresets.find((p) => p.id === preset)?.desc;
  return (
    <FormItem top="Пресет производительности" bottom={desc}>
      <Segment label="Пресет производительности" options={graphicsPresets} active={preset} disabled={busy} onSelect={(id) => void ctl.settings.selectPreset(id)} />
    </FormItem>
  );
}

function GameDirItem() {
  const ctl = useController();
  const gameDir = useRootState((s) => s.settings.gameDir);
  const id = useId();
  return (
    <FormItem top="Папка клиента" htmlFor={id} bottom={<Warning text={gameDirWarning(gameDir)} />}>
      <div className="bm-input-row">
        <Input id={id} value={gameDir} onChange={(e) => ctl.settings.updateSettings({ gameDir: e.target.value })} />
        <Button size="l" mode="secondary" className="bm-input-row__btn" before={<Icon20FolderOutline />} onClick={() => void ctl.skins.openGameDir()}>
          Открыть
        </Button>
      </div>
    </FormItem>
  );
}

function ApiBaseItem() {
  const ctl = useController();
  const url = useRootState((s) => s.settings.mcAuthUrl);
  const id = useId();
  return (
    <FormItem top="Сервер авторизации (mc-auth)" htmlFor={id} bottom={<Warning text={apiBaseWarning(url)} />}>
      <Input id={id} value={url} onChange={(e) => ctl.settings.updateSettings({ mcAuthUrl: e.target.value })} />
    </FormItem>
  );
}

const THEME_ICONS: Record<string, ReactNode> = {
  system: <Icon20ComputerOutline />,
  light: <Icon20SunOutline />,
  dark: <Icon20MoonOutline />,
};

function ThemeItem() {
  const ctl = useController();
  const theme = useRootState((s) => themeChoice(s.settings.theme));
  const options = themeOptions.map((o) => ({ ...o, icon: THEME_ICONS[o.id] }));
  return (
    <FormItem top="Тема оформления">
      <Segment label="Тема оформления" options={options} active={theme} onSelect={ctl.theme.changeTheme} />
    </FormItem>
  );
}

export function FormCard() {
  return (
    <div className="bm-card bm-card--form">
      <RamItem />
      <PresetItem />
      <FormItem top="Проверенные текстуры и шейдеры (1 клик)" bottom="Устанавливаются и включаются автоматически в options.txt и OptiFine">
        <VisualPacks />
      </FormItem>
      <GameDirItem />
      <ApiBaseItem />
      <ThemeItem />
    </div>
  );
}
