import type { ToastVariant } from '../types';

export const ERROR_TOAST_MS = 5500;
export const TOAST_MS = 3600;

export function toastDuration(variant: ToastVariant): number {
  return variant === 'error' ? ERROR_TOAST_MS : TOAST_MS;
}

/** A rejection of a command call as the text shown to the player. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error === undefined || error === null) return 'Unknown error';
  try {
    return JSON.stringify(error);
  } catch {
    return String(error);
  }
}
