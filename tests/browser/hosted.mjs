// The stand-in for the hosted application: the pages it serves, and a real loopback server for
// hosts whose pages reach the network (tessary.exe through the forwarding runtime).
import http from 'node:http';

// Any path answers the stand-in page; the paths below add response headers.
export const HOSTED_PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Hosted stand-in</title>
<script>
  // The document's first script: records what the shell's scripts had already placed.
  window.firstScriptSaw = {
    internals: typeof window.__SHELL_INTERNALS__,
    invoke: typeof (window.__SHELL_INTERNALS__ || {}).invoke,
    ipc: typeof window.ipc,
  };
</script></head>
<body><p>Hosted application stand-in</p></body></html>`;

// A hosted application whose policy lets it reach its own origin only: its calls cannot use the
// ipc scheme and must take the message channel, as a real application's policy forces them to.
export const CSP_PATH = '/csp/';
export const CSP = "default-src 'self' 'unsafe-inline'; connect-src 'self'";

// Headers of the stand-in's answer for a path (a name to value object).
export function hostedHeaders(pathname) {
  const headers = { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' };
  if (pathname.startsWith(CSP_PATH)) headers['content-security-policy'] = CSP;
  return headers;
}

// Serves the stand-in on 127.0.0.1:port. Resolves with { server, port, requests }; `requests`
// lists "METHOD path" of every request it received.
export function serveHosted(port = 0) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.url}`);
    const { pathname } = new URL(request.url, 'http://stand-in');
    response.writeHead(200, hostedHeaders(pathname));
    response.end(HOSTED_PAGE);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.unref();
      resolve({ server, port: server.address().port, requests });
    });
  });
}

// A loopback server that records what reaches it and answers a page of its own: a stranger that
// must never stand behind the shell's local origin.
export function serveStranger() {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(`${request.method} ${request.headers.host} ${request.url}`);
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end('<!doctype html><title>stranger</title><p>not the shell</p>');
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      server.unref();
      resolve({ server, port: server.address().port, requests, close: () => server.close() });
    });
  });
}
