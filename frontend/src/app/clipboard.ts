// Writes text to the clipboard. In the desktop window the host writes it: the
// web view refuses a page's clipboard write that does not come straight from a
// click, and a link that arrives after an upload comes long after the click.
// Elsewhere the asynchronous clipboard, else a selected hidden text field and
// the copy command. Rejects when nothing took the text, so the page never
// claims a copy that failed.

interface ClipboardChannel {
  postMessage(text: string): Promise<unknown>;
}

function hostChannel(): ClipboardChannel | undefined {
  const handlers = (window as { webkit?: { messageHandlers?: { clipboard?: ClipboardChannel } } }).webkit?.messageHandlers;
  return handlers?.clipboard;
}

export async function writeClipboard(text: string): Promise<void> {
  const host = hostChannel();
  if (host) {
    if ((await host.postMessage(text)) !== true) throw new Error('copy refused');
    return;
  }
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the copy command
    }
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.className = 'bm-clipboard-field';
  document.body.appendChild(field);
  try {
    field.select();
    if (!document.execCommand('copy')) throw new Error('copy refused');
  } finally {
    field.remove();
  }
}
