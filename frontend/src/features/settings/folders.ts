// The warnings under the game folder and the web address.

export const FOLDER_TEXT = {
  empty: 'Папка не задана — игра, починка, паки и облачный бэкап не будут работать, пока вы её не укажете',
  apiWithoutToken: 'Вход и облачные функции здесь не заработают: ключи входа отправляются только по https:// или на адрес этого компьютера',
} as const;

/** The core refuses every file work in an empty game folder. */
export function gameDirWarning(gameDir: string): string | null {
  return gameDir === '' ? FOLDER_TEXT.empty : null;
}

/** The core sends the sign-in token only to https or to a loopback http address. */
export function carriesToken(url: string): boolean {
  // The page's URL parser forgives surrounding spaces; the core's does not.
  if (url !== url.trim()) return false;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === 'https:') return parsed.hostname !== '';
  if (parsed.protocol !== 'http:') return false;
  const host = parsed.hostname.toLowerCase();
  return host === 'localhost' || host === '[::1]' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

export function apiBaseWarning(url: string): string | null {
  return carriesToken(url) ? null : FOLDER_TEXT.apiWithoutToken;
}
