import { useRootState } from '../../core/controller';
import { serverCommands } from './logic';

/** Useful server commands; two of them depend on the player's tier. */
export function ServerCommandsCard() {
  const tier = useRootState((s) => s.session?.tier);
  return (
    <div className="bm-card">
      <div className="bm-section-title">Полезные команды сервера</div>
      <div className="bm-commands">
        {serverCommands(tier).map((c) => (
          <div key={c.code} className="bm-cmd">
            <span className="bm-cmd__code">{c.code}</span>
            <span className="bm-cmd__note">{c.note}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
