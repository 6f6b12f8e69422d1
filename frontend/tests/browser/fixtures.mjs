// Records the mocked core answers in the browser suites.
export const storedSettings = {
  gameDir: '/home/player/.brindlemoor',
  ramMb: 4096,
  mcAuthUrl: 'https://brindlemoor.example',
  theme: 'light',
  autoConnect: false,
  closeOnLaunch: true,
  discordRpc: true,
  notifyPlayerJoin: true,
  graphicsPreset: 'balanced',
  javaOverride: null,
  enabledOptionalMods: null,
};

export function launcherState(overrides = {}, settings = {}) {
  return {
    settings: { ...storedSettings, ...settings },
    hasTokens: true,
    appVersion: '1.0.16',
    systemRamMb: 16384,
    recommendedRamMb: 5120,
    ...overrides,
  };
}

export const playerSession = {
  allowed: true,
  userId: 4242,
  emailMasked: 'p***@example.org',
  needsNickname: false,
  nickname: 'Steve_CT',
  uuid: '0f0e0d0c-0b0a-0908-0706-050403020100',
  yggdrasilAccessToken: 'game-token',
  serverHost: 'play.brindlemoor.example',
  serverPort: 25565,
};

export const memoryCrash = {
  source: 'crash-reports/crash-2026-12-21_20.10.03-client.txt',
  title: 'Не хватило оперативной памяти (ОЗУ)',
  hint: 'Сейчас выделено 4096 МБ. Увеличьте выделение до 6 ГБ в настройках.',
  culprit: 'java.lang.OutOfMemoryError: Java heap space',
  actionKind: 'increase_ram',
  tail: '---- Minecraft Crash Report ----\n// Oops.\n\njava.lang.OutOfMemoryError: Java heap space\n\tat java.util.Arrays.copyOf(Arrays.java:3332)\n\tat net.minecraft.client.Minecraft.run(Minecraft.java:962)',
};

export const optionalMods = [
  { id: 'optifine', name: 'OptiFine', version: 'HD U E7', category: 'Графика', description: 'Больше FPS и поддержка шейдеров', defaultEnabled: true, conflictsWith: ['fastcraft'], files: ['mods/OptiFine.jar'] },
  { id: 'fastcraft', name: 'FastCraft', version: '1.25', category: 'Графика', description: '', defaultEnabled: false, conflictsWith: ['optifine'], files: ['mods/fastcraft.jar'] },
  { id: 'journeymap', name: 'JourneyMap', version: '5.1.4', category: 'Карты', description: 'Мини-карта и метки', defaultEnabled: true, conflictsWith: [], files: ['mods/journeymap.jar'] },
  { id: 'nei-addons', name: 'NEI Addons', version: '', category: '', description: '', defaultEnabled: false, conflictsWith: ['old-nei'], files: ['mods/nei-addons.jar'] },
];

export const localShots = [
  { filename: '2026-12-20_18.03.11.png', sizeBytes: 812345, modifiedAtMs: 1766253791000 },
  { filename: '2026-12-21_09.44.02.png', sizeBytes: 790012, modifiedAtMs: 1766310242000 },
];
