import { isObject, type FeatureContext } from '../../core/context';
import { loadList } from '../../core/loadList';
import { encodeForUpload } from './encode';
import { galleryItemsOf, TEXT, uploadedLink } from './logic';

export function createScreenshotsActions(ctx: FeatureContext) {
  const { invoke, set, showToast, loud } = ctx;

  const loadLocalScreenshots = () => loadList(ctx, 'list_local_screenshots', 'localScreenshotsLoading', 'localScreenshots');

  async function loadGallery(): Promise<void> {
    set({ galleryLoading: true });
    try {
      const items = galleryItemsOf(await invoke('get_gallery'));
      if (items) set({ galleryItems: items });
    } catch {
      // silent: the last list stays
    } finally {
      set({ galleryLoading: false });
    }
  }

  /** Both lists again, neither awaited. */
  function refreshScreenshots(): void {
    void loadLocalScreenshots();
    void loadGallery();
  }

  /** The picture as a data URL, or null when it cannot be read. */
  async function readLocalScreenshot(filename: string): Promise<string | null> {
    try {
      const url = await invoke('read_local_screenshot', { filename });
      return typeof url === 'string' ? url : null;
    } catch {
      return null;
    }
  }

  async function writeLink(url: string | null): Promise<boolean> {
    if (url === null || !ctx.deps.clipboardWrite) return false;
    try {
      await ctx.deps.clipboardWrite(url);
      return true;
    } catch {
      return false;
    }
  }

  /**
   * Uploads a picture for its link or into the gallery and copies the link.
   * True when the upload succeeded; every failure is shown as a toast.
   */
  async function uploadScreenshot(dataUrl: string, caption: string, publish: boolean): Promise<boolean> {
    let imageBase64: string;
    try {
      imageBase64 = await encodeForUpload(dataUrl);
    } catch (error) {
      showToast(`Error: ${error instanceof Error ? error.message : String(error)}`, 'error');
      return false;
    }
    let answer: unknown;
    try {
      answer = await invoke('upload_screenshot', { imageBase64, caption: caption.trim(), publishToGallery: publish });
    } catch (error) {
      loud(error);
      return false;
    }
    // Only a copy that worked is announced as one.
    const copied = await writeLink(uploadedLink(answer));
    if (publish) {
      showToast(copied ? TEXT.publishedCopied : TEXT.published, 'success');
      refreshScreenshots();
    } else if (copied) {
      showToast(TEXT.linkCopied, 'success');
    } else {
      showToast(isObject(answer) && typeof answer.error === 'string' ? answer.error : TEXT.copyLinkFailed, 'error');
    }
    return true;
  }

  async function copyGalleryLink(url: string): Promise<void> {
    if (await writeLink(url === '' ? null : url)) showToast(TEXT.galleryLinkCopied, 'success');
    else showToast(TEXT.copyLinkFailed, 'error');
  }

  /** Deletes a gallery item; true when the core confirmed it. */
  async function deleteGalleryScreenshot(id: string): Promise<boolean> {
    try {
      await invoke('delete_gallery_screenshot', { id });
    } catch (error) {
      loud(error);
      return false;
    }
    showToast(TEXT.deleted, 'success');
    refreshScreenshots();
    return true;
  }

  async function openScreenshotsDir(): Promise<void> {
    await invoke('open_screenshots_dir').catch(() => {});
  }

  async function openGalleryImage(url: string): Promise<void> {
    await invoke('open_external_url', { url }).catch(loud);
  }

  return {
    loadLocalScreenshots,
    loadGallery,
    refreshScreenshots,
    readLocalScreenshot,
    uploadScreenshot,
    copyGalleryLink,
    deleteGalleryScreenshot,
    openScreenshotsDir,
    openGalleryImage,
  };
}

export type ScreenshotsActions = ReturnType<typeof createScreenshotsActions>;

declare module '../../core/controller' {
  interface Controller {
    screenshots: ScreenshotsActions;
  }
}
