import { describe, expect, it } from 'vitest';
import { answerError, unlessAnswerError } from '../../../src/core/answerError';

describe('an answer that carries an error', () => {
  it.each([
    [{ error: 'Некорректный ответ сервера' }, 'Некорректный ответ сервера'],
    [{ error: '' }, null],
    [{ error: 5 }, null],
    [{ skinUrl: 'u' }, null],
    [['error'], null],
    [null, null],
    ['error', null],
  ])('%j', (answer, error) => {
    expect(answerError(answer)).toBe(error);
  });

  it('rejects with the text', async () => {
    await expect(unlessAnswerError(Promise.resolve({ error: 'x' }))).rejects.toBe('x');
    await expect(unlessAnswerError(Promise.resolve({ skinUrl: 'u' }))).resolves.toEqual({ skinUrl: 'u' });
    await expect(unlessAnswerError(Promise.reject('down'))).rejects.toBe('down');
  });
});
