import { Icon20ComputerOutline, Icon20MoonOutline, Icon20SunOutline } from '@vkontakte/icons';
import { IconButton } from '@vkontakte/vkui';
import { useController, useRootState } from '../../core/controller';
import { PressWrapper } from '../../shared/motion';
import { normalizeTheme, themeButtonLabel } from './logic';

export function ThemeButton() {
  const { cycleTheme } = useController().theme;
  const choice = useRootState((s) => normalizeTheme(s.settings.theme));
  const label = themeButtonLabel(choice);
  const icon =
    choice === 'light' ? <Icon20SunOutline /> : choice === 'dark' ? <Icon20MoonOutline /> : <Icon20ComputerOutline />;
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <IconButton className="bm-icon-btn" label={label} title={label} onClick={cycleTheme}>
        {icon}
      </IconButton>
    </PressWrapper>
  );
}
