/**
 * The stored copy of a pasted picture: at most maxWidth pixels wide, never enlarged, WebP at
 * quality 0.9. Web views that cannot encode WebP themselves (WebKitGTK gives PNG) get the
 * picture encoded by libwebp built to WebAssembly, so the store never silently holds PNG.
 */

export const WEBP_QUALITY = 0.9;

/** The size a picture is drawn at: the width bounded, the proportions kept, whole pixels. */
export function scaledSize(width: number, height: number, maxWidth: number) {
  const factor = Math.min(1, maxWidth / width);
  return { width: Math.round(width * factor), height: Math.round(height * factor) };
}

/**
 * Whether the web view encodes WebP itself; asked once with a one-pixel canvas, so that a
 * view that cannot never spends a full-size PNG encode per picture finding out.
 */
let nativeWebp: boolean | undefined;
function encodesWebp(): boolean {
  if (nativeWebp === undefined) {
    const probe = document.createElement("canvas");
    probe.width = probe.height = 1;
    nativeWebp = probe.toDataURL("image/webp").startsWith("data:image/webp");
  }
  return nativeWebp;
}

async function encodeWebp(pixels: ImageData): Promise<string> {
  const { default: encode } = await import("@jsquash/webp/encode");
  const bytes = new Uint8Array(await encode(pixels, { quality: WEBP_QUALITY * 100 }));
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return `data:image/webp;base64,${btoa(binary)}`;
}

export async function scaleImageToDataUrl(image: Blob, maxWidth = 1600): Promise<string> {
  const bitmap = await createImageBitmap(image);
  let canvas: HTMLCanvasElement;
  try {
    const size = scaledSize(bitmap.width, bitmap.height, maxWidth);
    canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no 2D canvas");
    context.drawImage(bitmap, 0, 0, size.width, size.height);
  } finally {
    bitmap.close();
  }
  if (encodesWebp()) return canvas.toDataURL("image/webp", WEBP_QUALITY);
  const context = canvas.getContext("2d")!;
  return encodeWebp(context.getImageData(0, 0, canvas.width, canvas.height));
}
