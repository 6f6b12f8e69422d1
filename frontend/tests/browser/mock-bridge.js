// Installed before the page's scripts: stands in for the native side of the
// bridge. Replies come from a table per command:
//   {value}           answer with a value
//   {error}           fail with an error text
//   {hold: true}      keep the call open until the test answers it
//   {echoArg: 'name'} answer with that argument
//   [a, b, ...]       answer in turn, the last one again and again
//   {byArg: 'name', table: {v: reply}}  the reply for that argument's value
(config) => {
  const mock = {
    calls: [],
    held: [],
    violations: [],
    replies: config.replies || {},
    clipboardFails: !!config.clipboardFails,
    now: () => performance.now(),
    deliver(message) {
      window.__bmReceive(JSON.stringify(message));
    },
    respond(id, ok, data) {
      const i = mock.held.findIndex((h) => h.id === id);
      if (i >= 0) mock.held.splice(i, 1);
      mock.deliver(ok ? { kind: 'reply', id, ok: true, value: data } : { kind: 'reply', id, ok: false, error: data });
    },
    respondHeld(cmd, ok, data) {
      const h = mock.held.find((x) => x.cmd === cmd);
      if (!h) throw new Error(`no held call of ${cmd}`);
      mock.respond(h.id, ok, data);
    },
    emit(event, payload) {
      mock.deliver({ kind: 'event', event, payload });
    },
    setReply(cmd, reply) {
      mock.replies[cmd] = reply;
    },
  };
  window.__mock = mock;
  document.addEventListener('securitypolicyviolation', (e) => {
    mock.violations.push(`${e.violatedDirective} ${e.blockedURI} ${e.sample || ''}`);
  });
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage(text) {
          const { id, cmd, args } = JSON.parse(text);
          mock.calls.push({ id, cmd, args, t: mock.now() });
          let reply = mock.replies[cmd];
          if (Array.isArray(reply)) reply = reply.length > 1 ? reply.shift() : reply[0];
          if (reply && reply.byArg) reply = reply.table[args[reply.byArg]];
          if (reply === undefined) reply = { value: null };
          if (reply.hold) {
            mock.held.push({ id, cmd, args });
            return;
          }
          setTimeout(() => {
            if (reply.error !== undefined) mock.respond(id, false, reply.error);
            else if (reply.echoArg) mock.respond(id, true, args[reply.echoArg]);
            else mock.respond(id, true, reply.value);
          }, reply.delayMs || 0);
        },
      },
    },
  };
  if (navigator.clipboard) {
    navigator.clipboard.writeText = (text) => {
      mock.calls.push({ id: 0, cmd: '(clipboard)', args: { text }, t: mock.now() });
      return mock.clipboardFails ? Promise.reject(new Error('denied')) : Promise.resolve();
    };
  }
  if (mock.clipboardFails) document.execCommand = () => false;
};
