// Answers that arrive in any order: only the one asked for last counts.
export type Latest = {
  /** Starts a new request; every earlier ticket goes stale. */
  next(): number;
  isCurrent(ticket: number): boolean;
};

export function createLatest(): Latest {
  let current = 0;
  return {
    next: () => ++current,
    isCurrent: (ticket) => ticket === current,
  };
}

/** Runs `load` and hands its result to `apply` only while no newer run began. */
export function loadLatest<T>(latest: Latest, load: () => Promise<T>, apply: (value: T) => void, failed: () => void): void {
  const ticket = latest.next();
  load().then(
    (value) => {
      if (latest.isCurrent(ticket)) apply(value);
    },
    () => {
      if (latest.isCurrent(ticket)) failed();
    },
  );
}
