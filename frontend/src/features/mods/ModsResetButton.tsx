import { Button } from '@vkontakte/vkui';
import { useController } from '../../core/controller';
import { PressWrapper } from '../../shared/motion';

/** "По умолчанию": back to the modpack's recommended set. */
export function ModsResetButton() {
  const { resetOptionalMods } = useController().mods;
  return (
    <PressWrapper className="bm-spring-wrap--inline">
      <Button size="s" mode="secondary" onClick={resetOptionalMods}>
        По умолчанию
      </Button>
    </PressWrapper>
  );
}
