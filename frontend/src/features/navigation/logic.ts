import { DEFAULT_MAP_URL } from '../../shared/mapTarget';

export const NAV_TEXT = {
  shotsSome: 'Снимки F2 · ссылка или публикация в 1 клик',
  shotsNone: 'Нажмите F2 в игре — снимки появятся здесь',
  cabinet: 'Статус, приваты, дома, почта и Telegram · вход в 1 клик',
  map: `Онлайн-карта Dynmap · ${DEFAULT_MAP_URL.replace(/^https?:\/\//, '').replace(/\/$/, '')}`,
} as const;

export function screenshotsSubtitle(count: number): string {
  return count > 0 ? NAV_TEXT.shotsSome : NAV_TEXT.shotsNone;
}

export interface ServerCommand {
  code: string;
  note: string;
}

/** The server's useful commands; premium and admin players have their own kit and more homes. */
export function serverCommands(tier: unknown): ServerCommand[] {
  const premium = tier === 'premium' || tier === 'admin';
  return [
    { code: '/rtp', note: 'Телепорт в дикий мир (раз в мин.)' },
    { code: '/kit start', note: 'Стартовый набор (1 раз)' },
    premium ? { code: '/kit premium', note: 'Premium-набор (раз в 7 дн.)' } : { code: '/tpa ник', note: 'Телепорт к игроку' },
    { code: '//chunk', note: 'Выделить чанк для привата' },
    { code: '/rg claim имя', note: 'Создать приват территории' },
    { code: '/sethome · /home', note: premium ? 'До 5 точек дома' : 'До 2 точек дома' },
    { code: '/spawn · /tps · /chunks', note: 'Спавн, TPS и радар чанков' },
  ];
}
