import { useRootState } from '../../core/controller';

/** The game's latest output; it never scrolls by itself, so a player reading it keeps the place. */
export function ConsoleCard() {
  const lines = useRootState((s) => s.consoleLines);
  return (
    <div className="bm-card">
      <div className="bm-section-title bm-console-title">Консоль клиента</div>
      <pre className="bm-logs">{lines.length > 0 ? lines.join('\n') : 'Логи появятся после запуска игры.'}</pre>
    </div>
  );
}
