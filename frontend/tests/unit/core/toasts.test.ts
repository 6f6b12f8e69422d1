import { describe, expect, it, vi } from 'vitest';
import { toastDuration } from '../../../src/core/toasts';
import { setup, useFakeTimers } from '../support/fakeCore';

useFakeTimers();

describe('toasts', () => {
  it('replaces the visible toast; the old timer cannot hide the new one', async () => {
    const { ctl, state } = setup();
    ctl.showToast('first', 'error');
    await vi.advanceTimersByTimeAsync(3000);
    ctl.showToast('second');
    await vi.advanceTimersByTimeAsync(3000); // past the first one's 5.5 s
    expect(state().toast?.message).toBe('second');
    await vi.advanceTimersByTimeAsync(600);
    expect(state().toast).toBeNull();
  });

  it('keeps an error for 5.5 s and hides on request', async () => {
    const { ctl, state } = setup();
    ctl.showToast('boom', 'error');
    await vi.advanceTimersByTimeAsync(5499);
    expect(state().toast).not.toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(state().toast).toBeNull();
    ctl.showToast('x', 'success');
    ctl.hideToast();
    expect(state().toast).toBeNull();
  });
});

describe('toast timing', () => {
  it.each([
    ['error', 5500],
    ['info', 3600],
    ['success', 3600],
  ] as const)('%s lasts %i ms', (variant, ms) => {
    expect(toastDuration(variant)).toBe(ms);
  });
});
