import { useRootState } from '../../core/controller';
import { modsSubtitle } from './logic';

export function ModsSubtitle() {
  return <>{useRootState((s) => modsSubtitle(s.modCatalogue, s.settings.enabledOptionalMods))}</>;
}
