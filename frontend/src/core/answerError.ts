// Some commands pass the service's JSON on as their answer, and the service
// may report a failure inside a success: {"error": "..."} (the core answers
// exactly that for a success status whose body was not JSON). Such an answer
// is a failure with that text, never a success.

/** The non-empty `error` text an answer object carries, else null. */
export function answerError(answer: unknown): string | null {
  if (!answer || typeof answer !== 'object' || Array.isArray(answer)) return null;
  const error = (answer as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : null;
}

/** The answer itself, or a rejection with its `error` text. */
export async function unlessAnswerError<T>(answer: Promise<T>): Promise<T> {
  const value = await answer;
  const error = answerError(value);
  if (error !== null) throw error;
  return value;
}
