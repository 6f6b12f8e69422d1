// Re-encodes a picture for upload on the page: at most 1920 × 1080, WebP at
// quality 0.85 where the page can write WebP, else JPEG at 0.86.

import { TEXT, uploadSize } from './logic';

const WEBP = 'data:image/webp;base64,';
const JPEG = 'data:image/jpeg;base64,';

function loadImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(TEXT.unreadableImage));
    image.src = dataUrl;
  });
}

/** The Base64 text of the re-encoded picture; rejects with an Error naming the failure. */
export async function encodeForUpload(dataUrl: string): Promise<string> {
  const image = await loadImage(dataUrl);
  const { width, height } = uploadSize(image.naturalWidth || image.width, image.naturalHeight || image.height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(TEXT.noCanvas);
  context.drawImage(image, 0, 0, width, height);
  const webp = canvas.toDataURL('image/webp', 0.85);
  if (webp.startsWith(WEBP)) return webp.slice(WEBP.length);
  return canvas.toDataURL('image/jpeg', 0.86).slice(JPEG.length);
}
