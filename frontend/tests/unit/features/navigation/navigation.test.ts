import { describe, expect, it } from 'vitest';
import { NAV_TEXT, screenshotsSubtitle, serverCommands } from '../../../../src/features/navigation/logic';
import { DEFAULT_MAP_URL, mapTarget } from '../../../../src/shared/mapTarget';
import { session, settle, setup, useFakeTimers } from '../../support/fakeCore';

useFakeTimers();

describe('server commands by tier', () => {
  it.each([
    ['player', '/tpa ник', 'Телепорт к игроку', 'До 2 точек дома'],
    [undefined, '/tpa ник', 'Телепорт к игроку', 'До 2 точек дома'],
    ['moderator', '/tpa ник', 'Телепорт к игроку', 'До 2 точек дома'],
    ['Premium', '/tpa ник', 'Телепорт к игроку', 'До 2 точек дома'],
    ['premium', '/kit premium', 'Premium-набор (раз в 7 дн.)', 'До 5 точек дома'],
    ['admin', '/kit premium', 'Premium-набор (раз в 7 дн.)', 'До 5 точек дома'],
  ])('tier %s', (tier, third, thirdNote, homes) => {
    const rows = serverCommands(tier);
    expect(rows.map((r) => r.code)).toEqual(['/rtp', '/kit start', third, '//chunk', '/rg claim имя', '/sethome · /home', '/spawn · /tps · /chunks']);
    expect(rows[2].note).toBe(thirdNote);
    expect(rows[5].note).toBe(homes);
  });
});

describe('navigation texts and targets', () => {
  it.each([
    ['no session or no mapUrl', undefined, DEFAULT_MAP_URL],
    ['mapUrl null', null, DEFAULT_MAP_URL],
    ['mapUrl empty', '', DEFAULT_MAP_URL],
    ['mapUrl not a text', 5, DEFAULT_MAP_URL],
    ['mapUrl given', 'https://map.example/#world', 'https://map.example/#world'],
  ])('map: %s', (_, mapUrl, url) => {
    expect(mapTarget(mapUrl)).toBe(url);
  });

  it('writes the default map without scheme and closing slash, and the screenshots subtitle by count', () => {
    expect(DEFAULT_MAP_URL).toBe('https://brindlemoor.example/map/');
    expect(NAV_TEXT.map).toBe('Онлайн-карта Dynmap · brindlemoor.example/map');
    expect(screenshotsSubtitle(0)).toBe('Нажмите F2 в игре — снимки появятся здесь');
    expect(screenshotsSubtitle(3)).toBe('Снимки F2 · ссылка или публикация в 1 клик');
  });
});

describe('navigation operations', () => {
  it('the mods card loads an empty catalogue and opens the panel at once', async () => {
    let answer!: (v: unknown) => void;
    const { ctl, core, state } = setup({ get_optional_mods: () => new Promise((r) => (answer = r)) });
    await ctl.start();
    answer(null); // the start-up load found nothing
    await settle();
    ctl.navigation.openModsPanel();
    expect(state().activePanel).toBe('mods');
    expect(state().modCatalogueLoading).toBe(true);
    expect(core.cmds().filter((c) => c === 'get_optional_mods')).toHaveLength(2);
    answer([{ id: 'optifine', name: 'OptiFine', version: '', category: '', description: '', defaultEnabled: true, conflictsWith: [], files: [] }]);
    await settle();
    ctl.setActivePanel('main');
    ctl.navigation.openModsPanel(); // a catalogue is there: no new load
    expect(core.cmds().filter((c) => c === 'get_optional_mods')).toHaveLength(2);
  });

  it('the screenshots card reloads the local list and opens the panel', async () => {
    const { ctl, core, state } = setup();
    await ctl.start();
    const before = core.cmds().filter((c) => c === 'list_local_screenshots').length;
    ctl.navigation.openScreenshotsPanel();
    expect(state().activePanel).toBe('screenshots');
    expect(core.cmds().filter((c) => c === 'list_local_screenshots')).toHaveLength(before + 1);
  });

  it('the cabinet and the map show a failure of their command', async () => {
    const { ctl, core, state } = setup({
      refresh_mc_session: { ...session, mapUrl: '' },
      open_player_cabinet: () => {
        throw 'Не удалось открыть личный кабинет: no handler';
      },
      open_external_url: () => {
        throw 'Не удалось открыть ссылку: no handler';
      },
    });
    await ctl.start();
    ctl.navigation.openPlayerCabinet();
    await settle();
    expect(state().toast).toMatchObject({ message: 'Не удалось открыть личный кабинет: no handler', variant: 'error' });
    ctl.navigation.openWorldMap();
    await settle();
    expect(core.argsOf('open_external_url')).toEqual([{ url: DEFAULT_MAP_URL }]);
    expect(state().toast).toMatchObject({ message: 'Не удалось открыть ссылку: no handler', variant: 'error' });
  });
});
