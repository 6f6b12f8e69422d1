import { invoke } from './bridge';

async function start(): Promise<void> {
  const root = document.getElementById('root');
  try {
    const state = await invoke<{ appVersion?: string }>('get_launcher_state');
    if (root) root.textContent = `Brindlemoor Launcher ${state.appVersion ?? ''}`;
  } catch (err) {
    if (root) root.textContent = String(err);
  }
  window.setTimeout(() => void invoke('show_main_window').catch(() => {}), 50);
}

void start();
