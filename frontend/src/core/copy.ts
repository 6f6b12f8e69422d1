import type { FeatureContext } from './context';

export const COPY_FAILED = 'Не удалось скопировать в буфер обмена';

/** Copies text and says so only when the clipboard took it. */
export async function copyText(ctx: FeatureContext, text: string, success: string): Promise<void> {
  const write = ctx.deps.clipboardWrite;
  if (!write) {
    ctx.showToast(COPY_FAILED, 'error');
    return;
  }
  try {
    await write(text);
    ctx.showToast(success, 'success');
  } catch {
    ctx.showToast(COPY_FAILED, 'error');
  }
}
